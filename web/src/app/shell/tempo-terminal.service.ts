import { inject, Injectable, OnDestroy, signal } from '@angular/core';
import { IpcService } from '../ipc/ipc.service';

export const LIMITE_OCIOSO_MS = 120_000;
export const TICK_MS = 5_000;
const MAXIMO_POR_TICK_MS = 10_000;
const ENVIO_MINIMO_S = 5;

/** Local calendar date as yyyy-MM-dd. */
export function diaLocal(agora: number): string {
  const d = new Date(agora);
  const dois = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${dois(d.getMonth() + 1)}-${dois(d.getDate())}`;
}

export function formatDuration(segundos: number): string {
  const m = Math.floor(segundos / 60);
  if (m < 1) return '<1 min';
  if (m < 60) return `${m} min`;
  return `${Math.floor(m / 60)}h ${String(m % 60).padStart(2, '0')}`;
}

/**
 * Counts the time the user works in a project's terminals: terminals on screen,
 * window focused, and some input within the last two minutes.
 */
@Injectable({ providedIn: 'root' })
export class TempoTerminalService implements OnDestroy {
  private readonly ipc = inject(IpcService);

  readonly tempo = signal<number[] | null>(null);
  private projeto: number | null = null;
  private terminais = false;
  private focada = typeof document !== 'undefined' ? document.hasFocus() : false;
  private ultimoGesto = Date.now();
  private ultimoTick = Date.now();
  private pendente = 0;
  private readonly encerrar: (() => void)[] = [];

  /** Listens on the window and starts the tick; runs once from the shell. */
  iniciar(): void {
    if (this.encerrar.length || typeof window === 'undefined') return;
    const gesto = () => this.registrarGesto();
    const opcoes = { capture: true, passive: true };
    for (const tipo of ['keydown', 'mousemove', 'mousedown', 'wheel']) {
      window.addEventListener(tipo, gesto, opcoes);
      this.encerrar.push(() => window.removeEventListener(tipo, gesto, opcoes));
    }
    const foco = () => this.janelaFocada(true);
    const desfoco = () => this.janelaFocada(false);
    window.addEventListener('focus', foco);
    window.addEventListener('blur', desfoco);
    const timer = setInterval(() => this.tick(), TICK_MS);
    this.encerrar.push(() => window.removeEventListener('focus', foco), () => window.removeEventListener('blur', desfoco),
      () => clearInterval(timer));
  }

  ngOnDestroy(): void {
    this.encerrar.splice(0).forEach((f) => f());
  }

  registrarGesto(): void {
    this.ultimoGesto = Date.now();
  }

  janelaFocada(focada: boolean): void {
    if (focada) {
      this.focada = true;
      this.registrarGesto();
    } else {
      this.tick();
      this.focada = false;
    }
  }

  tick(): void {
    const agora = Date.now();
    const passou = Math.min(agora - this.ultimoTick, MAXIMO_POR_TICK_MS);
    this.ultimoTick = agora;
    if (this.projeto !== null && this.terminais && this.focada && agora - this.ultimoGesto <= LIMITE_OCIOSO_MS && passou > 0) {
      this.pendente += passou / 1000;
    }
    if (this.pendente >= ENVIO_MINIMO_S) this.enviar();
  }

  contexto(projeto: number | null, terminaisNaTela: boolean): void {
    this.tick();
    if (projeto !== this.projeto) {
      this.enviar();
      this.projeto = projeto;
      this.tempo.set(null);
      if (projeto !== null) {
        this.ipc.tempoLer(projeto, diaLocal(Date.now())).then(
          (t) => { if (this.projeto === projeto) this.tempo.set(t); },
          () => undefined,
        );
      }
    }
    this.terminais = terminaisNaTela;
  }

  private enviar(): void {
    const projeto = this.projeto;
    const segundos = Math.round(this.pendente);
    if (projeto === null) {
      this.pendente = 0;
      return;
    }
    if (segundos < 1) return;
    this.pendente = 0;
    this.ipc.tempoRegistrar(projeto, diaLocal(Date.now()), segundos).then(
      (t) => { if (this.projeto === projeto) this.tempo.set(t); },
      () => { this.pendente += segundos; },
    );
  }
}

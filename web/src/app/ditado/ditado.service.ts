import { inject, Injectable, InjectionToken, signal } from '@angular/core';
import { AttachService } from '../anexos/attach.service';
import { AVISO_DITADO } from '../inicio/tokens';
import { inscricao } from '../ipc/inscricao';
import { IpcService } from '../ipc/ipc.service';
import type { EstadoModelo, EventoDitado, Motor } from '../ipc/tipos';
import { colagem } from '../terminais/colagem';
import type { DitadoDoTerminal } from '../terminais/colaboradores';
import { TerminalsService } from '../terminais/terminals.service';
import { cleanDictatedText, joinDictatedPiece } from './texto-ditado';
import { textoDitado as T } from './textos-ditado';

/** Where a recording writes: a field marked for dictation, or a pane. */
export type AlvoDitado =
  | { tipo: 'campo'; el: HTMLInputElement | HTMLTextAreaElement; projetoId: number | null }
  | { tipo: 'painel'; painel: string; projetoId: number | null };

type Sair = () => void;

/** The back end's three dictation events. */
export interface EntradasDitado {
  onEvento(cb: (e: EventoDitado) => void): Sair;
  onAtalho(cb: (acao: string) => void): Sair;
  onModelo(cb: (m: EstadoModelo) => void): Sair;
}

export const ENTRADAS_DITADO = new InjectionToken<EntradasDitado>('ENTRADAS_DITADO', {
  providedIn: 'root',
  factory: () => {
    const ipc = inject(IpcService);
    return {
      onEvento: (cb) => inscricao(ipc.onDitadoEvento(cb), 'ditado: escuta dos eventos indisponível'),
      onAtalho: (cb) => inscricao(ipc.onDitadoAtalho(cb), 'ditado: escuta do atalho indisponível'),
      onModelo: (cb) => inscricao(ipc.onDitadoModelo(cb), 'ditado: escuta do modelo indisponível'),
    };
  },
});

/** The page point a target's balloon hangs from: a pane's cursor, a field's bottom left corner; null when it left the page. */
export const POSICAO_ALVO = new InjectionToken<(alvo: AlvoDitado) => { x: number; y: number } | null>('POSICAO_ALVO', {
  providedIn: 'root',
  factory: () => {
    const terminais = inject(TerminalsService);
    return (alvo: AlvoDitado) => {
      if (alvo.tipo === 'painel') return terminais.posicaoDoCursor(alvo.painel);
      if (!alvo.el.isConnected) return null;
      const caixa = alvo.el.getBoundingClientRect();
      return { x: caixa.left, y: caixa.bottom };
    };
  },
});

export const ESPERA_ANEXO_MS = 1500;

function projetoDe(el: Element | null): number | null {
  const texto = el?.closest<HTMLElement>('[data-projeto-id]')?.dataset['projetoId'];
  const id = texto === undefined || texto === '' ? NaN : Number(texto);
  return Number.isFinite(id) ? id : null;
}

/** A field marked for dictation with the keyboard focus, else the attachments' focused pane, else nothing. */
export function escolherAlvo(painelFocado: string | null): AlvoDitado | null {
  const ativo = document.activeElement;
  if ((ativo instanceof HTMLTextAreaElement || ativo instanceof HTMLInputElement) && ativo.hasAttribute('data-ditado')) {
    return { tipo: 'campo', el: ativo, projetoId: projetoDe(ativo) };
  }
  if (painelFocado === null) return null;
  const el = document.querySelector(`[data-pane="${CSS.escape(painelFocado)}"]`);
  return { tipo: 'painel', painel: painelFocado, projetoId: projetoDe(el) };
}

/** Inserts at the caret without replacing a selection, puts the caret after it, and tells the field's screen. */
function escreverNoCampo(campo: HTMLInputElement | HTMLTextAreaElement, texto: string): void {
  if (!campo.isConnected) return;
  const valor = campo.value;
  const cursor = campo.selectionStart ?? valor.length;
  const peca = joinDictatedPiece(cursor > 0 ? valor[cursor - 1]! : null, texto);
  if (!peca) return;
  campo.value = valor.slice(0, cursor) + peca + valor.slice(cursor);
  campo.setSelectionRange(cursor + peca.length, cursor + peca.length);
  campo.dispatchEvent(new Event('input', { bubbles: true }));
}

/**
 * Dictation in this window: the back end recognises speech; this service
 * starts and stops recordings when the shortcut says so, picks where the text
 * goes and writes each finished segment there.
 */
@Injectable({ providedIn: 'root' })
export class DitadoService implements DitadoDoTerminal {
  private readonly ipc = inject(IpcService);
  private readonly entradas = inject(ENTRADAS_DITADO);
  private readonly aviso = inject(AVISO_DITADO);
  private readonly anexos = inject(AttachService);

  readonly gravando = signal(false);
  readonly provisorio = signal('');
  /** Kept after a recording ends. */
  readonly motor = signal<Motor | null>(null);
  readonly nivel = signal(0);
  readonly modelo = signal<EstadoModelo | null>(null);
  readonly alvo = signal<AlvoDitado | null>(null);

  private iniciando = false;
  private pararPendente = false;
  private escritoNestaGravacao: string | null = null;
  /** Counts the starts, so that a start answering late knows a newer one is under way. */
  private inicios = 0;
  private esperando: (() => void)[] = [];

  escutar(): Sair {
    const sairs = [
      this.entradas.onEvento((e) => this.onEvento(e)),
      this.entradas.onAtalho((acao) => void (acao === 'iniciar' ? this.iniciar() : this.parar())),
      this.entradas.onModelo((m) => this.modelo.set(m)),
    ];
    return () => sairs.forEach((s) => s());
  }

  async iniciar(): Promise<void> {
    if (this.gravando()) return;
    const alvo = escolherAlvo(this.anexos.focado());
    if (!alvo) {
      this.avisar(T('semPainel'));
      return;
    }
    this.alvo.set(alvo);
    this.gravando.set(true);
    this.provisorio.set('');
    this.escritoNestaGravacao = null;
    this.iniciando = true;
    this.pararPendente = false;
    const vez = ++this.inicios;
    let motor: Motor;
    try {
      motor = await this.ipc.ditadoIniciar(alvo.projetoId);
    } catch (e) {
      if (vez === this.inicios) {
        this.iniciando = false;
        this.encerrar();
      }
      this.avisar(String(e));
      return;
    }
    // Its recording ended ("fim") before this answer and a newer start took over: that one's state is not ours.
    if (vez !== this.inicios) return;
    this.motor.set(motor);
    this.iniciando = false;
    if (this.pararPendente) {
      this.pararPendente = false;
      await this.parar();
    }
  }

  /** Asks the back end to stop; the recording ends with its "fim". */
  async parar(): Promise<void> {
    if (!this.gravando()) return;
    if (this.iniciando) {
      this.pararPendente = true;
      return;
    }
    await this.ipc.ditadoParar().catch((e) => this.avisar(String(e)));
  }

  cancelarTrecho(): boolean {
    if (!this.gravando()) return false;
    this.provisorio.set('');
    this.ipc.ditadoCancelarTrecho().catch((e) => this.avisar(String(e)));
    return true;
  }

  /** Lets an attachment wait for the segment being spoken to be written, never longer than 1,500 ms. */
  antesDeAnexar(): Promise<void> {
    if (!this.gravando()) return Promise.resolve();
    return new Promise((resolve) => {
      const liberar = () => {
        clearTimeout(timer);
        this.esperando = this.esperando.filter((w) => w !== liberar);
        resolve();
      };
      const timer = setTimeout(liberar, ESPERA_ANEXO_MS);
      this.esperando.push(liberar);
      this.ipc.ditadoFecharTrecho().catch((e) => this.avisar(String(e)));
    });
  }

  onEvento(e: EventoDitado): void {
    switch (e.tipo) {
      case 'parcial':
        if (this.gravando()) this.provisorio.set(e.texto);
        return;
      case 'trecho':
        this.provisorio.set('');
        void this.escrever(e.texto);
        this.liberarEspera();
        return;
      case 'vazio':
        this.provisorio.set('');
        this.liberarEspera();
        return;
      case 'motor':
        this.motor.set(e.motor);
        if (e.aviso) this.avisar(e.aviso);
        return;
      case 'nivel':
        this.nivel.set(typeof e.rms === 'number' ? e.rms : 0);
        return;
      case 'erro':
        this.avisar(e.mensagem);
        return;
      case 'fim':
        this.encerrar();
        this.liberarEspera();
        return;
    }
  }

  private async escrever(bruto: string): Promise<void> {
    const texto = cleanDictatedText(bruto);
    const alvo = this.alvo();
    if (!alvo) return;
    if (alvo.tipo === 'campo') {
      escreverNoCampo(alvo.el, texto);
      return;
    }
    const peca = joinDictatedPiece(this.escritoNestaGravacao, texto);
    if (!peca) return;
    this.escritoNestaGravacao = peca;
    await this.ipc.ptyWrite(alvo.painel, colagem(peca)).catch(() => this.avisar(T('ptyFechado')));
  }

  private encerrar(): void {
    this.gravando.set(false);
    this.alvo.set(null);
    this.provisorio.set('');
    this.nivel.set(0);
    this.pararPendente = false;
    this.escritoNestaGravacao = null;
  }

  private liberarEspera(): void {
    for (const liberar of this.esperando.splice(0)) liberar();
  }

  private avisar(texto: string): void {
    console.warn('ditado:', texto);
    this.aviso(texto);
  }
}

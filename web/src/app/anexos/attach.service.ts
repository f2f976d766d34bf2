import { inject, Injectable, InjectionToken, Injector, signal } from '@angular/core';
import { AVISO_ANEXO } from '../inicio/tokens';
import { inscricao } from '../ipc/inscricao';
import { IpcService } from '../ipc/ipc.service';
import type { Anexo } from '../ipc/tipos';
import type { AnexosDoTerminal } from '../terminais/colaboradores';
import { colagem, semControles } from '../terminais/colagem';
import { textoAnexo as T } from './textos-anexos';

/** The last attachment written into a pane, while undo may still take it back. */
export interface UltimoAnexo { painel: string; anexos: Anexo[]; texto: string; digitouDepois: boolean; }
/** Attachments dropped on a mission request field, waiting for its form. */
export interface PedidoAnexo { projetoId: number; anexos: Anexo[]; }

type Sair = () => void;

/** Where attachments come from besides pastes: files dropped on the window, and the screenshot shortcut. */
export interface EntradasAnexo {
  onSoltar(cb: (caminhos: string[], x: number, y: number) => void): Sair;
  onAtalho(cb: () => void): Sair;
}

export const ENTRADAS_ANEXO = new InjectionToken<EntradasAnexo>('ENTRADAS_ANEXO', {
  providedIn: 'root',
  factory: () => {
    const ipc = inject(IpcService);
    return {
      onSoltar: (cb) => inscricao(ipc.onSoltarArquivos(cb), 'anexo: escuta de arquivos soltos indisponível'),
      onAtalho: (cb) => inscricao(ipc.onAtalhoUltimoPrint(cb), 'anexo: escuta do atalho indisponível'),
    };
  },
});

/** What attachments need of dictation: the speech that preceded an attachment is written before its reference. */
export interface DitadoDoAnexo {
  antesDeAnexar(): Promise<void>;
}

export const DITADO_DO_ANEXO = new InjectionToken<DitadoDoAnexo | null>('DITADO_DO_ANEXO', {
  providedIn: 'root',
  factory: () => null,
});

/** Turns a local file path into an address the web view loads it from. */
export const CONVERTER_CAMINHO_ANEXO = new InjectionToken<(caminho: string) => string>('CONVERTER_CAMINHO_ANEXO', {
  providedIn: 'root',
  factory: () => (caminho: string) => {
    const ponte = (window as { __MORVIK__?: { convertFileSrc(c: string): string } }).__MORVIK__;
    return ponte ? ponte.convertFileSrc(caminho) : caminho;
  },
});

/** The back end's "pane in no project" answer gets the UI's own words; any other text shows as it is. */
export function textoDoErroDeAnexo(erro: unknown): string {
  const texto = String(erro);
  return texto === 'painel_sem_projeto' ? T('painelSemProjeto') : texto;
}

/** The pane under a drop point (physical pixels), or a mission request field's project. */
export type AlvoDaSoltura = { pedido: number } | { painel: string } | null;

export function alvoNoPonto(x: number, y: number): AlvoDaSoltura {
  const razao = window.devicePixelRatio || 1;
  const el = document.elementFromPoint(x / razao, y / razao);
  const pedido = el?.closest<HTMLElement>('[data-anexo-alvo="pedido"][data-projeto-id]');
  const id = pedido ? Number(pedido.dataset['projetoId']) : NaN;
  if (pedido && Number.isFinite(id)) return { pedido: id };
  const painel = el?.closest<HTMLElement>('zd-terminal[data-pane]')?.dataset['pane'];
  return painel ? { painel } : null;
}

/**
 * Attaching files and screenshots to what is typed in a pane: the back end
 * copies them, and their references are typed as one bracketed paste; the
 * last one can be undone while nothing was typed after it.
 */
@Injectable({ providedIn: 'root' })
export class AttachService implements AnexosDoTerminal {
  private readonly ipc = inject(IpcService);
  private readonly entradas = inject(ENTRADAS_ANEXO);
  private readonly aviso = inject(AVISO_ANEXO);
  // Looked up when an attachment is written: the dictation service itself reads this service's focused pane.
  private readonly injetor = inject(Injector);

  readonly focado = signal<string | null>(null);
  readonly ultimo = signal<UltimoAnexo | null>(null);
  readonly pedidoAnexo = signal<PedidoAnexo | null>(null);

  escutar(): Sair {
    const sairs = [
      this.entradas.onSoltar((caminhos, x, y) => void this.soltar(caminhos, x, y)),
      this.entradas.onAtalho(() => void this.ultimoPrint()),
    ];
    return () => sairs.forEach((s) => s());
  }

  focar(pane: string): void {
    this.focado.set(pane);
  }

  avisar(texto: string): void {
    console.warn('anexo:', texto);
    this.aviso(texto);
  }

  async soltar(caminhos: string[], x: number, y: number): Promise<void> {
    const alvo = alvoNoPonto(x, y);
    if (alvo && 'pedido' in alvo) {
      try {
        const anexos = await this.ipc.missaoAnexar(alvo.pedido, caminhos);
        this.pedidoAnexo.set({ projetoId: alvo.pedido, anexos });
      } catch (e) {
        this.avisar(textoDoErroDeAnexo(e));
      }
      return;
    }
    const pane = alvo?.painel ?? this.focado();
    if (!pane) {
      this.avisar(T('soltarSobreTerminal'));
      return;
    }
    try {
      await this.anexar(pane, await this.ipc.anexarArquivos(pane, caminhos));
    } catch (e) {
      this.avisar(textoDoErroDeAnexo(e));
    }
  }

  async colar(pane: string): Promise<boolean> {
    let anexos: Anexo[];
    try {
      anexos = await this.ipc.anexoDaAreaDeTransferencia(pane);
    } catch (e) {
      if (String(e) === 'painel_sem_projeto') return false;
      this.avisar(textoDoErroDeAnexo(e));
      return true;
    }
    if (!anexos.length) return false;
    await this.anexar(pane, anexos);
    return true;
  }

  async ultimoPrint(): Promise<void> {
    const pane = this.focado();
    if (!pane) {
      this.avisar(T('clicarAntesDoPrint'));
      return;
    }
    try {
      await this.anexar(pane, await this.ipc.anexarUltimoPrint(pane));
    } catch (e) {
      this.avisar(textoDoErroDeAnexo(e));
    }
  }

  marcarDigitado(pane: string): void {
    const u = this.ultimo();
    if (u && u.painel === pane && !u.digitouDepois) this.ultimo.set({ ...u, digitouDepois: true });
  }

  async desfazer(): Promise<void> {
    const u = this.ultimo();
    if (!u) return;
    this.ultimo.set(null);
    for (const a of u.anexos) {
      try {
        await this.ipc.anexoDesfazer(a.caminho);
      } catch (e) {
        console.error('anexo: falha ao desfazer', a.caminho, e);
      }
    }
    if (u.digitouDepois) return;
    if (!u.anexos.every((a) => a.apagavel)) {
      this.avisar(T('marcador'));
      return;
    }
    await this.ipc.ptyWrite(u.painel, '\x7f'.repeat([...u.texto].length)).catch(() => undefined);
  }

  private async anexar(pane: string, anexos: Anexo[]): Promise<void> {
    if (!anexos.length) return;
    // Stripped here already, so an undo erases as many characters as the terminal got.
    const texto = semControles(anexos.map((a) => a.referencia).join(''));
    const registro: UltimoAnexo = { painel: pane, anexos, texto, digitouDepois: false };
    this.ultimo.set(registro);
    await this.injetor.get(DITADO_DO_ANEXO)?.antesDeAnexar();
    try {
      await this.ipc.ptyWrite(pane, colagem(texto));
    } catch {
      if (this.ultimo() === registro) this.ultimo.set(null);
      this.avisar(T('semPty'));
    }
  }
}

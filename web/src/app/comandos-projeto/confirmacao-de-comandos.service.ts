import { inject, Injectable, signal } from '@angular/core';
import { IpcService } from '../ipc/ipc.service';
import { TerminalsService } from '../terminais/terminals.service';
import type { ComandosPendentes, DigestosDosComandos, LayoutDoProjeto, PerguntaDeComandos } from '../ipc/tipos';
import { ToastService } from '../widgets/toast.service';
import { textoComandos as T } from './textos-comandos';

/** The question on screen: what its project asks to run, or why that could not be read. */
export interface PedidoDeComandos { pergunta: PerguntaDeComandos; pendentes: ComandosPendentes | null; erro: string | null; }

const NADA: DigestosDosComandos = { preparo: null, navegador: null, agentes: null, tipos: null, repositorio: null, comoOSeu: null };

/**
 * The back end keeps each project's question until an answer is kept; this
 * shows one at a time and reads them again at start, whenever the back end
 * says one changed and after every answer, so a reload or a failed answer
 * asks again. The question on screen stays there while it is open. One the
 * user closed unanswered stays pending, off the screen until reopened: what
 * waits for it keeps waiting.
 */
@Injectable({ providedIn: 'root' })
export class ConfirmacaoDeComandos {
  private readonly ipc = inject(IpcService);
  private readonly toasts = inject(ToastService);
  private readonly terminais = inject(TerminalsService);
  readonly pedido = signal<PedidoDeComandos | null>(null);
  /** The pending questions the user closed unanswered, in the back end's order. */
  readonly adiadas = signal<PerguntaDeComandos[]>([]);
  /** The project whose question takes the keyboard once it shows. */
  readonly focoPedido = signal<number | null>(null);
  /** The projects whose question the user closed; one drops out once the back end no longer asks it. */
  private readonly fechadas = new Set<number>();
  private leitura = 0;
  private respondendo = false;
  private readonly aoFechar = new Set<(projeto: number) => void>();

  /** Calls `fn` with the project each time its question is closed unanswered; answers the call that stops it. */
  quandoFechar(fn: (projeto: number) => void): () => void {
    this.aoFechar.add(fn);
    return () => this.aoFechar.delete(fn);
  }

  /** Listens for the back end's questions; answers once the ones already asked were read. */
  async escutar(): Promise<() => Promise<void>> {
    const sair = await this.ipc.onComandosDoProjeto(() => void this.ler());
    await this.ler();
    return sair;
  }

  /** Reads the questions again; `primeiro` is the project to show first unless one is on screen. */
  async ler(primeiro?: number): Promise<void> {
    // An answer on its way reads them again once it is kept.
    if (this.respondendo) return;
    const n = ++this.leitura;
    let perguntas: PerguntaDeComandos[];
    try {
      perguntas = await this.ipc.comandosDoProjetoPerguntas();
    } catch (e) {
      if (n === this.leitura) this.toasts.erro(T('falhaLer', { e: String(e) }));
      return;
    }
    if (n !== this.leitura) return;
    const abertas = new Set(perguntas.map((p) => p.projeto));
    for (const id of this.fechadas) if (!abertas.has(id)) this.fechadas.delete(id);
    this.adiadas.set(perguntas.filter((p) => this.fechadas.has(p.projeto)));
    const atual = this.pedido()?.pergunta.projeto ?? primeiro;
    const mostraveis = perguntas.filter((p) => !this.fechadas.has(p.projeto));
    const ordem = [...mostraveis.filter((p) => p.projeto === atual), ...mostraveis.filter((p) => p.projeto !== atual)];
    for (const pergunta of ordem) {
      let pedido: PedidoDeComandos;
      try {
        pedido = { pergunta, pendentes: await this.ipc.comandosDoProjetoLer(pergunta.projeto), erro: null };
      } catch (e) {
        pedido = { pergunta, pendentes: null, erro: String(e) };
      }
      if (n !== this.leitura) return;
      const digestos = pedido.pendentes?.digestos;
      if (digestos && Object.values(digestos).every((d) => d === null)) continue;
      this.pedido.set(pedido);
      return;
    }
    if (n === this.leitura) this.pedido.set(null);
  }

  /** Takes the question off the screen unanswered; the next project's, if any, shows. */
  async fechar(): Promise<void> {
    const p = this.pedido();
    if (!p) return;
    this.fechadas.add(p.pergunta.projeto);
    this.leitura++;
    this.pedido.set(null);
    this.adiadas.update((l) => [...l, p.pergunta]);
    for (const fn of this.aoFechar) fn(p.pergunta.projeto);
    await this.ler();
  }

  /**
   * Brings the keyboard into the question on screen or, with none there, into
   * the first one closed unanswered, shown again; false when none waits.
   */
  chamar(): boolean {
    const projeto = this.pedido()?.pergunta.projeto ?? this.adiadas()[0]?.projeto;
    if (projeto === undefined) return false;
    this.focoPedido.set(projeto);
    if (!this.pedido()) void this.reabrir(projeto);
    return true;
  }

  /** Whether the back end holds that project's question: on screen, or closed unanswered. */
  aguarda(projeto: number): boolean {
    return this.pedido()?.pergunta.projeto === projeto || this.adiadas().some((p) => p.projeto === projeto);
  }

  /** Shows again the question the user closed for that project. */
  async reabrir(projeto: number): Promise<void> {
    this.fechadas.delete(projeto);
    this.adiadas.update((l) => l.filter((p) => p.projeto !== projeto));
    await this.ler(projeto);
  }

  /**
   * Answers the question on screen. A pane that opened a terminal in place of
   * an agent now allowed starts it; the layouts the answer changed (a shell
   * in use kept, shown as one, the agent beside it) are answered for the
   * window to show.
   */
  async responder(sim: boolean): Promise<LayoutDoProjeto[]> {
    const p = this.pedido();
    if (!p || this.respondendo) return [];
    this.respondendo = true;
    this.leitura++;
    this.pedido.set(null);
    let layouts: LayoutDoProjeto[] = [];
    try {
      const feito = await this.ipc.comandosDoProjetoConfirmar(p.pergunta.projeto, p.pendentes?.digestos ?? NADA, sim && p.pendentes !== null);
      for (const pane of feito.reiniciar) this.terminais.restart(pane);
      layouts = feito.layouts;
    } catch (e) {
      this.toasts.erro(T('falhaResponder', { e: String(e) }));
    } finally {
      this.respondendo = false;
    }
    await this.ler();
    return layouts;
  }
}

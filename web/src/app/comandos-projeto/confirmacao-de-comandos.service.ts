import { inject, Injectable, signal } from '@angular/core';
import { IpcService } from '../ipc/ipc.service';
import { TerminalsService } from '../terminais/terminals.service';
import type { ComandosPendentes, DigestosDosComandos, LayoutDoProjeto, PerguntaDeComandos } from '../ipc/tipos';
import { ToastService } from '../widgets/toast.service';
import { textoComandos as T } from './textos-comandos';

/** The question on screen: what its project asks to run, or why that could not be read. */
export interface PedidoDeComandos { pergunta: PerguntaDeComandos; pendentes: ComandosPendentes | null; erro: string | null; }

const NADA: DigestosDosComandos = { preparo: null, navegador: null, agentes: null, tipos: null, repositorio: null };

/**
 * The back end keeps each project's question until an answer is kept; this
 * shows one at a time and reads them again at start, whenever the back end
 * says one changed and after every answer, so a reload or a failed answer
 * asks again. The question on screen stays there while it is open.
 */
@Injectable({ providedIn: 'root' })
export class ConfirmacaoDeComandos {
  private readonly ipc = inject(IpcService);
  private readonly toasts = inject(ToastService);
  private readonly terminais = inject(TerminalsService);
  readonly pedido = signal<PedidoDeComandos | null>(null);
  private leitura = 0;
  private respondendo = false;

  async escutar(): Promise<() => Promise<void>> {
    const sair = await this.ipc.onComandosDoProjeto(() => void this.ler());
    void this.ler();
    return sair;
  }

  async ler(): Promise<void> {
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
    const atual = this.pedido()?.pergunta.projeto;
    const ordem = [...perguntas.filter((p) => p.projeto === atual), ...perguntas.filter((p) => p.projeto !== atual)];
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

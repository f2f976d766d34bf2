import { computed, inject, Injectable, signal } from '@angular/core';
import { IpcService } from '../ipc/ipc.service';
import type { EstadoCompartilhamento, Node } from '../ipc/tipos';
import { TerminalsService } from '../terminais/terminals.service';
import { ToastService } from '../widgets/toast.service';
import { blocosDe, paineisDe } from './arvore';
import { EstadoAbas } from './estado-abas';
import { textoShell as T } from './textos-shell';

/** The main window's side of sharing: which project the sharing window shows, the hand-over to another, and its layout sent there. */
@Injectable()
export class EstadoCompartilharShell {
  private readonly ipc = inject(IpcService);
  private readonly toasts = inject(ToastService);
  private readonly abas = inject(EstadoAbas);
  private readonly terminais = inject(TerminalsService);

  readonly compartilhando = signal<number | null>(null);
  readonly compartilharPendente = signal<{ id: number; nome: string } | null>(null);
  private ultimoLayoutEnviado: Node | null | undefined = undefined;

  readonly layoutCompartilhado = computed(() => {
    const id = this.compartilhando();
    return id === null ? null : (this.abas.aba(id)?.layout ?? null);
  });

  compartilhar(id: number, nome: string): void {
    const atual = this.compartilhando();
    if (atual !== null && atual !== id) {
      this.compartilharPendente.set({ id, nome });
      return;
    }
    this.ipc.compartilharAbrir(id).catch((e) => this.abas.falha(e));
  }

  confirmarCompartilhar(): void {
    const p = this.compartilharPendente();
    this.compartilharPendente.set(null);
    if (p) this.ipc.compartilharAbrir(p.id).catch((e) => this.abas.falha(e));
  }

  /**
   * Sends the shared project's layout to the sharing window whenever it changes,
   * and hands its panes' sizes to that window: a pane that stops being mirrored
   * is fitted here again.
   */
  enviarLayoutSeMudou(): void {
    const layout = this.layoutCompartilhado();
    if (layout === this.ultimoLayoutEnviado) return;
    this.ultimoLayoutEnviado = layout;
    const antes = this.terminais.espelhados();
    // The sharing window shows only the first block.
    const agora = new Set(layout ? paineisDe(blocosDe(layout)[0] ?? layout).map((p) => p.id) : []);
    if (layout) this.ipc.enviarLayoutCompartilhado(layout).catch((e) => console.error('compartilhar: layout', e));
    this.terminais.espelhados.set(agora);
    for (const pane of antes) if (!agora.has(pane)) this.terminais.fit(pane);
  }

  resumoCompartilhar(lista: EstadoCompartilhamento[]): void {
    if (!lista.length) return;
    const primeiro = lista[0];
    this.toasts.mostrar(lista.length === 1 ? T('esperouUm') : T('esperaramN', { n: lista.length }), {
      descricao: lista.map((e) => `${e.agente} · ${e.projeto_nome}`).join(', '),
      acao: { rotulo: T('irParaProjetoAcao', { nome: primeiro.projeto_nome }), executar: () => void this.abas.ativar(primeiro.projeto) },
    });
  }
}

import { computed, inject, Injectable, signal } from '@angular/core';
import { IpcService } from '../ipc/ipc.service';
import type { AgentState, Node, Projeto } from '../ipc/tipos';
import { blocosDe, paineisDe } from '../shell/arvore';
import { SettingsService } from '../shell/settings.service';

/**
 * The sharing window's state: the shared project and its layout, kept in step
 * with the main window, the agent states of its panes only, and leaving.
 */
@Injectable()
export class EstadoCompartilhar {
  private readonly ipc = inject(IpcService);
  private readonly settings = inject(SettingsService);

  readonly projeto = signal<Projeto | null>(null);
  readonly layout = signal<Node | null>(null);
  readonly encerrado = signal<string | null>(null);
  readonly estados = signal<Record<string, AgentState>>({});
  readonly foco = signal<string | null>(null);
  readonly confirmando = signal(false);
  /** Only the first terminal block is shared. */
  readonly bloco = computed(() => {
    const l = this.layout();
    return l ? (blocosDe(l)[0] ?? null) : null;
  });
  readonly paineis = computed(() => new Set(this.layout() ? paineisDe(this.layout()!).map((p) => p.id) : []));

  /**
   * Subscribes, then loads; `textoEncerrado` is what a closed project shows.
   * Resolves to the functions that end the subscriptions that were made.
   */
  async iniciar(textoEncerrado: () => string): Promise<(() => void)[]> {
    const inscricoes = await Promise.all([
      this.escutar(this.ipc.onAgentState((pane, state) => this.aoEstado(pane, state)), 'compartilhar: escuta de estado indisponível'),
      this.escutar(this.ipc.onLayoutCompartilhado((l) => this.layout.set(l)), 'compartilhar: escuta de layout indisponível'),
      this.escutar(this.ipc.onProjetoEncerrado(() => this.encerrado.set(textoEncerrado())),
        'compartilhar: escuta de encerramento indisponível'),
    ]);
    // The user's language, when the back end lets this window read the settings.
    void this.settings.carregar();
    await this.carregar();
    return inscricoes.filter((s): s is () => void => s !== null);
  }

  sair(): Promise<void> {
    this.confirmando.set(false);
    return this.ipc.compartilharFechar().catch(() => console.error('compartilhar: falha ao sair'));
  }

  private aoEstado(pane: string, state: AgentState | null): void {
    if (!this.paineis().has(pane)) return;
    this.estados.update((e) => {
      const r = { ...e };
      if (state === null) delete r[pane];
      else r[pane] = state;
      return r;
    });
  }

  private async carregar(): Promise<void> {
    try {
      const { projeto, layout } = await this.ipc.compartilharPaineis();
      this.projeto.set(projeto);
      this.layout.set(layout);
      const todos = await this.ipc.agentStates();
      this.estados.set(Object.fromEntries(Object.entries(todos).filter(([pane]) => this.paineis().has(pane))));
    } catch (erro) {
      this.encerrado.set(String(erro));
    }
  }

  private escutar(inscricao: Promise<() => Promise<void>>, aviso: string): Promise<(() => void) | null> {
    return inscricao.then((sair) => () => void sair(), () => {
      console.warn(aviso);
      return null;
    });
  }
}

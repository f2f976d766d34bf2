import { inject, Injectable, signal } from '@angular/core';
import { IpcService } from '../ipc/ipc.service';
import { PilhaDeDialogos } from '../widgets/pilha-de-dialogos';
import type { AgentKind } from '../ipc/tipos';
import { paineisDe } from './arvore';
import { AtualizacaoService } from './atualizacao.service';
import { EstadoAbas } from './estado-abas';
import { EstadoPaineis } from './estado-paineis';

function semBarraFinal(caminho: string): string {
  return caminho.replace(/[\\/]+$/, '');
}

/** What opens over the window: the overview, the palette, the dialogs and the introduction. */
@Injectable()
export class EstadoCamadas {
  private readonly ipc = inject(IpcService);
  private readonly abas = inject(EstadoAbas);
  private readonly paineis = inject(EstadoPaineis);
  private readonly dialogos = inject(PilhaDeDialogos);

  readonly overview = signal(false);
  readonly paletteOpen = signal(false);
  readonly prefsOpen = signal(false);
  readonly uso = signal(false);
  /** The section the preferences open on ("limites"), or null for the top. */
  readonly prefsSecao = signal<string | null>(null);
  readonly atalhosAberto = signal(false);
  readonly diagnosticoAberto = signal(false);
  readonly introducaoAberta = signal(false);
  /** The update's confirmation, which its service closes when the offer goes. */
  readonly confirmarAtualizacao = inject(AtualizacaoService).confirmando;
  /** The introduction was reopened from the palette: ending it records nothing. */
  private reexib = false;
  /** A finish of the introduction is under way; a second one waits for nothing. */
  private ocupIntro = false;

  /**
   * A dialog on screen holds the keyboard and draws above every overlay: one
   * asked for meanwhile (a shortcut typed in a terminal behind the project
   * commands' question, a command of a palette already open) would open
   * under it, its field taking the keys unseen. It does not open.
   */
  private podeAbrir(): boolean {
    return this.dialogos.topo() === null;
  }

  abrirPalette(): void {
    if (!this.podeAbrir()) return;
    this.overview.set(false);
    this.paletteOpen.set(true);
  }

  /** Opens or closes the overview. */
  alternarOverview(): void {
    if (this.overview()) this.overview.set(false);
    else if (this.podeAbrir()) this.overview.set(true);
  }

  abrirOverview(): void {
    if (this.podeAbrir()) this.overview.set(true);
  }

  abrirAtalhos(): void {
    if (this.podeAbrir()) this.atalhosAberto.set(true);
  }

  abrirDiagnostico(): void {
    if (this.podeAbrir()) this.diagnosticoAberto.set(true);
  }

  abrirPrefs(secao: string | null = null): void {
    if (!this.podeAbrir()) return;
    this.paletteOpen.set(false);
    this.overview.set(false);
    this.prefsSecao.set(secao);
    this.prefsOpen.set(true);
  }

  abrirUso(): void {
    if (!this.podeAbrir()) return;
    this.paletteOpen.set(false);
    this.overview.set(false);
    this.uso.set(true);
  }

  fecharUso(): void {
    this.uso.set(false);
    this.devolverFoco();
  }

  fecharPrefs(): void {
    this.prefsOpen.set(false);
    this.prefsSecao.set(null);
    this.devolverFoco();
  }

  fecharOverview(): void {
    this.overview.set(false);
    this.devolverFoco();
  }

  fecharAtalhos(): void {
    this.atalhosAberto.set(false);
    this.devolverFoco();
  }

  /** Closing an overlay gives the keyboard back to the default pane's terminal. */
  devolverFoco(): void {
    const pane = this.painelDoTeclado();
    if (pane) this.paineis.focoNoTerminal.pedir(pane);
  }

  /** The terminal the keyboard goes back to: the shown project's default pane. */
  painelDoTeclado(): string | null {
    return this.abas.view() ? this.paineis.painelPadrao() : null;
  }

  /** Opens the introduction at start when the back end says it is due; when it cannot tell, it stays closed. */
  async lerIntroducao(): Promise<void> {
    const intro = await this.ipc.introducaoEstado().catch(() => null);
    if (intro?.mostrar) this.introducaoAberta.set(true);
  }

  reabrirIntroducao(): void {
    if (!this.podeAbrir()) return;
    if (!this.introducaoAberta()) this.reexib = true;
    this.introducaoAberta.set(true);
  }

  introducaoPular(): void {
    this.fecharIntroducao();
  }

  private fecharIntroducao(): void {
    this.introducaoAberta.set(false);
    if (this.reexib) {
      this.reexib = false;
      return;
    }
    this.ipc.introducaoConcluir().catch((e) => this.abas.falha(e));
  }

  /**
   * Opens the chosen folder; a project new to the window starts its first
   * pane with the chosen agent. That pane takes the keyboard, unless a dialog
   * holds it: an agent's first start there asks whether to trust the folder.
   */
  async introducaoConcluir(caminho: string, agente: AgentKind): Promise<void> {
    if (this.ocupIntro) return;
    this.ocupIntro = true;
    try {
      await this.paineis.abrirPainel(async () => {
        const alvo = semBarraFinal(caminho);
        const jaAberto = !!this.abas.workspace()?.tabs.some((t) => semBarraFinal(t.project.path) === alvo);
        if (!(await this.abas.abrirCaminho(caminho))) return null;
        const v = this.abas.view();
        if (!jaAberto && v) {
          const primeiro = paineisDe(v.layout)[0];
          if (primeiro && (primeiro.agent ?? null) !== agente) await this.paineis.trocarAgente(primeiro.id, agente);
        }
        this.fecharIntroducao();
        return this.dialogos.topo() ? null : this.painelDoTeclado();
      });
    } finally {
      this.ocupIntro = false;
    }
  }
}

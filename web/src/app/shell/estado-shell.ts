import { computed, inject, Injectable, Provider } from '@angular/core';
import { OPCOES_AGENTE } from '../ajudantes/agentes';
import { ConfirmacaoDeComandos } from '../comandos-projeto/confirmacao-de-comandos.service';
import { PLATAFORMA, RECURSOS } from '../inicio/tokens';
import { IpcService } from '../ipc/ipc.service';
import { LinkDoPrograma } from '../terminais/link-do-programa';
import { PilhaDeDialogos } from '../widgets/pilha-de-dialogos';
import { paineisDe } from './arvore';
import { missionAsksForYou } from './atencao';
import { comandosDaPaleta } from './comandos-da-paleta';
import { EstadoAbas } from './estado-abas';
import { EstadoCamadas } from './estado-camadas';
import { EstadoCompartilharShell } from './estado-compartilhar-shell';
import { EstadoMissoes } from './estado-missoes';
import { EstadoPaineis } from './estado-paineis';
import { FechamentoDaJanela } from './fechamento-janela';
import { PaletteCommand } from './paleta-busca';
import { SettingsService } from './settings.service';
import { textoShell as T } from './textos-shell';

export type Espera = { projectId: number; pane: string } | { mission: number };

/**
 * The main window's state where its parts meet: starting, closing a project,
 * going to what waits, and the palette. Each part keeps its own state and
 * actions in its service.
 */
@Injectable()
export class EstadoShell {
  private readonly ipc = inject(IpcService);
  private readonly settings = inject(SettingsService);
  readonly plataforma = inject(PLATAFORMA);
  readonly recursos = inject(RECURSOS);
  readonly abas = inject(EstadoAbas);
  readonly missoes = inject(EstadoMissoes);
  readonly paineis = inject(EstadoPaineis);
  readonly camadas = inject(EstadoCamadas);
  readonly compartilhar = inject(EstadoCompartilharShell);
  readonly comandos = inject(ConfirmacaoDeComandos);
  readonly fechamento = inject(FechamentoDaJanela);
  readonly links = inject(LinkDoPrograma);
  readonly dialogos = inject(PilhaDeDialogos);
  /** The panes and missions that wait for the user, in the order of the tabs. */
  readonly esperas = computed<Espera[]>(() => {
    const ws = this.abas.workspace();
    if (!ws) return [];
    const ordem = this.abas.ordem();
    const ids = ordem.length ? ordem.map((o) => o.id) : ws.tabs.map((t) => t.project.id);
    const lista: Espera[] = [];
    for (const id of ids) {
      const aba = ws.tabs.find((t) => t.project.id === id);
      if (!aba) continue;
      for (const p of paineisDe(aba.layout)) if (this.paineis.states()[p.id] === 'waiting') lista.push({ projectId: id, pane: p.id });
      if (this.recursos.maestro) {
        for (const m of this.missoes.missoes()) if (m.project_id === id && missionAsksForYou(m)) lista.push({ mission: m.id });
      }
    }
    return lista;
  });

  readonly paletteCommands = computed<PaletteCommand[]>(() => comandosDaPaleta({
    abas: this.abas.view() ? this.abas.workspace()!.tabs : null,
    ordem: this.abas.ordem().map((o) => o.id),
    haEspera: this.esperas().length > 0,
    missoes: this.missoes.missoes(),
    missao: this.missoes.missao(),
    tarefa: this.missoes.tarefaSelecionada(),
    podeMissao: this.missoes.podeMissao(),
    recursos: this.recursos,
    plataforma: this.plataforma,
  }));

  async iniciar(): Promise<void> {
    const carregandoSettings = this.settings.carregar();
    void this.ipc.missions().then((l) => this.missoes.juntarMissoes(l), (e) => this.abas.error.set(String(e)));
    try {
      const ws = await this.ipc.workspace();
      await carregandoSettings;
      this.abas.mostrar(ws);
      void this.abas.avisarSumidos();
      this.paineis.states.set(await this.ipc.agentStates());
    } catch (erro) {
      this.abas.error.set(T('erroAbrirProjetos', { erro: String(erro) }));
    }
    await this.camadas.lerIntroducao();
  }

  /** Closing cancels the project's running missions, so it asks first while one runs. */
  fechar(projectId: number): void {
    if (this.missoes.emCurso(projectId)) this.abas.projetoPendente.set(projectId);
    else void this.executarFecharProjeto(projectId);
  }

  confirmarFecharProjeto(): void {
    const id = this.abas.projetoPendente();
    this.abas.projetoPendente.set(null);
    if (id !== null) void this.executarFecharProjeto(id);
  }

  confirmarMergeAoFecharProjeto(): void {
    const id = this.abas.mergeAoFecharProjeto();
    this.abas.mergeAoFecharProjeto.set(null);
    if (id !== null) void this.executarFecharProjeto(id, true);
  }

  executarFecharProjeto(id: number, force = false): Promise<void> {
    return this.abas.fecharProjeto(id, force, (aba) => {
      this.paineis.esquecerProjeto(aba);
      this.missoes.esquecerProjeto(id);
    });
  }

  /** The "close-project" action: the shown mission when one is shown, else the active project. */
  fecharMostrada(): void {
    const m = this.missoes.missao();
    const v = this.abas.view();
    if (m) this.missoes.fecharMissao(m.id);
    else if (v) this.fechar(v.project.id);
  }

  /** Answers the project's commands question and shows the layouts the answer changed. */
  async responderComandos(sim: boolean): Promise<void> {
    const projeto = this.comandos.pedido()?.pergunta.projeto ?? null;
    for (const l of await this.comandos.responder(sim)) this.abas.setLayout(l.projeto, l.layout);
    // What the answer lifted goes at once: the project's notice and "New mission" are judged again.
    await Promise.all([this.abas.relerAvisos(), this.missoes.depoisDaResposta(projeto, sim)]);
  }

  async onOverviewOpen(projectId: number, pane?: string): Promise<void> {
    if (!(await this.abas.ativar(projectId))) return;
    if (pane) this.paineis.mostrarPainel(projectId, pane);
    this.camadas.overview.set(false);
    this.paineis.focus.set(pane ?? this.paineis.painelPadrao());
    const alvo = this.paineis.painelPadrao();
    if (alvo) this.paineis.focoNoTerminal.pedir(alvo);
  }

  async onOverviewMission(missao: number, tarefa?: number): Promise<void> {
    if (tarefa !== undefined) this.missoes.selecionarTarefa(missao, tarefa);
    await this.paineis.abrirPainel(async () => {
      if (!(await this.missoes.ativarMissao(missao))) return null;
      this.camadas.overview.set(false);
      const t = this.missoes.missoes().find((m) => m.id === missao)?.tarefas.find((x) => x.id === this.missoes.selecaoTarefa()[missao]);
      return t?.painel && t.vivo ? t.painel : null;
    });
  }

  irParaProximaEspera(): void {
    const lista = this.esperas();
    if (!lista.length) return;
    const mostrada = this.missoes.missaoAtivaId();
    const focado = this.paineis.focus();
    const atual = lista.findIndex((e) => ('pane' in e ? mostrada === null && e.pane === focado : e.mission === mostrada));
    const proxima = lista[(atual + 1) % lista.length];
    if ('pane' in proxima) void this.onOverviewOpen(proxima.projectId, proxima.pane);
    else void this.onOverviewMission(proxima.mission);
  }

  runCommand(id: string): void {
    const c = this.camadas;
    c.paletteOpen.set(false);
    const daAjuda: Record<string, () => void> = {
      'ajuda-atalhos': () => c.abrirAtalhos(),
      'ajuda-introducao': () => c.reabrirIntroducao(),
      'ajuda-diagnostico': () => c.abrirDiagnostico(),
    };
    if (daAjuda[id]) return daAjuda[id]();
    const v = this.abas.view();
    if (!v) return;
    const simples: Record<string, () => void> = {
      'open-project': () => void this.abas.pick(),
      'close-project': () => this.fecharMostrada(),
      'mission-new': () => void this.missoes.novaMissao(),
      'open-vscode': () => this.abas.abrirNoVscode(v.project.id),
      'rename-project': () => this.abas.renomear.pedir(v.project.id),
      'tab-move-left': () => this.abas.moverAtiva(-1),
      'tab-move-right': () => this.abas.moverAtiva(1),
      overview: () => c.abrirOverview(),
      'next-waiting': () => this.irParaProximaEspera(),
      preferences: () => c.abrirPrefs(),
      uso: () => c.abrirUso(),
      compartilhar: () => this.compartilhar.compartilhar(v.project.id, v.project.name),
      'split-row': () => void this.paineis.layoutAction('split-row'),
      'split-column': () => void this.paineis.layoutAction('split-column'),
      close: () => void this.paineis.layoutAction('close'),
    };
    if (simples[id]) return simples[id]();
    if (this.missoes.rodarComando(id)) return;
    if (id.startsWith('tab:')) {
      void this.abas.ativar(Number(id.slice(4)));
    } else if (id.startsWith('mission:')) {
      void this.missoes.ativarMissao(Number(id.slice(8)));
    } else if (id.startsWith('agent:') && !this.missoes.missao()) {
      const pane = this.paineis.painelPadrao();
      if (pane) this.paineis.onAgent(pane, OPCOES_AGENTE.find((o) => o.kind === id.slice(6))?.kind ?? null);
    }
  }
}

/** The window's state services, provided together where the window is. */
export const ESTADO_DA_JANELA: Provider[] = [
  EstadoAbas, EstadoMissoes, EstadoPaineis, EstadoCamadas, EstadoCompartilharShell, EstadoShell, FechamentoDaJanela,
];

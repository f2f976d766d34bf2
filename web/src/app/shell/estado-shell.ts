import { computed, inject, Injectable, signal } from '@angular/core';
import { nomeDoAgente, OPCOES_AGENTE } from '../ajudantes/agentes';
import { PLATAFORMA, RECURSOS } from '../inicio/tokens';
import { IpcService } from '../ipc/ipc.service';
import type { AgentState, EstadoCompartilhamento, MissionView, Node, PodeIniciar, TaskView, WorkspaceView } from '../ipc/tipos';
import type { OperacoesMissao } from '../missoes/operacoes';
import { outros } from '../missoes/rotulos';
import { TerminalsService } from '../terminais/terminals.service';
import { ToastService } from '../widgets/toast.service';
import { blocosDe, paineisDe, primeiroPainel } from './arvore';
import { Acao, shortcutLabel } from './atalhos';
import { Badge, missionAsksForYou, paneBadge, SEM_BADGE } from './atencao';
import { AtualizacaoService } from './atualizacao.service';
import { PaletteCommand } from './paleta-busca';
import { SettingsService } from './settings.service';
import { textoShell as T } from './textos-shell';

export interface TabOrderEntry { kind: 'project'; id: number; }
export interface TrocaPendente { pane: string; agent: string | null; titulo: string; mensagem: string; }
export type Espera = { projectId: number; pane: string } | { mission: number };

const LARGURA_LATERAL_RECOLHIDA = 1100;
// Closing cancels these missions, so it asks first; a planning mission only once its maestro runs.
const MISSAO_EM_CURSO = new Set(['executando', 'plano_pronto', 'consolidando']);
const MISSAO_CANCELAVEL = new Set(['executando', 'consolidando']);
// The back end's answer to a close that would leave a merge stopped on its conflicts open.
const MERGE_ABERTO = 'conflict';
const MISSAO_DA_BARRA = new Set(['executando', 'consolidando', 'consolidada']);
const TAREFA_SELECIONAVEL = new Set(['executando', 'concluida']);
const TENTAVEL = new Set(['falhou', 'preparo_falhou', 'bloqueada', 'conflito_nas_dependencias']);
const MARCAVEL = new Set(['trabalhando', 'esperando_voce', 'bloqueada', 'falhou', 'conflito_nas_dependencias']);

export function missaoEmCurso(m: MissionView): boolean {
  return MISSAO_EM_CURSO.has(m.estado) || (m.estado === 'planejando' && !!m.painel_maestro);
}

/** A mission's panes: its maestro, then each task's. */
export function paineisDaMissao(m: MissionView): string[] {
  return [m.painel_maestro, ...m.tarefas.map((t) => t.painel)].filter((p): p is string => !!p);
}

function semBarraFinal(caminho: string): string {
  return caminho.replace(/[\\/]+$/, '');
}

function chaveLateral(id: number): string {
  return `lateral:${id}`;
}

function lerArmazenamento(chave: string): string | null {
  try {
    return globalThis.localStorage?.getItem(chave) ?? null;
  } catch {
    return null;
  }
}

function gravarArmazenamento(chave: string, valor: string | null): void {
  try {
    if (valor === null) globalThis.localStorage?.removeItem(chave);
    else globalThis.localStorage?.setItem(chave, valor);
  } catch {
    // Storage errors are ignored: the collapsed state is a convenience.
  }
}

/**
 * The main window's state and the actions that change it. The shell component
 * renders it; children report intents and this turns them into commands.
 */
@Injectable()
export class EstadoShell {
  private readonly ipc = inject(IpcService);
  private readonly toasts = inject(ToastService);
  private readonly settings = inject(SettingsService);
  readonly terminais = inject(TerminalsService);
  readonly plataforma = inject(PLATAFORMA);
  readonly recursos = inject(RECURSOS);

  readonly workspace = signal<WorkspaceView | null>(null);
  readonly error = signal<string | null>(null);
  readonly focus = signal<string | null>(null);
  readonly states = signal<Record<string, AgentState>>({});
  readonly missoes = signal<MissionView[]>([]);
  readonly ordem = signal<TabOrderEntry[]>([]);
  readonly blocoPorProjeto = signal<Record<number, number>>({});
  readonly lateralEscolhida = signal<Record<number, boolean>>({});
  readonly overview = signal(false);
  readonly paletteOpen = signal(false);
  readonly prefsOpen = signal(false);
  readonly uso = signal(false);
  /** The section the preferences open on ("limites"), or null for the top. */
  readonly prefsSecao = signal<string | null>(null);
  readonly atalhosAberto = signal(false);
  readonly diagnosticoAberto = signal(false);
  readonly introducaoAberta = signal(false);
  /** The introduction was reopened from the palette: ending it records nothing. */
  private reexib = false;
  /** A finish of the introduction is under way; a second one waits for nothing. */
  private ocupIntro = false;
  readonly tabRenaming = signal(false);
  readonly trocaPendente = signal<TrocaPendente | null>(null);
  readonly projetoPendente = signal<number | null>(null);
  readonly compartilhando = signal<number | null>(null);
  readonly missaoAtivaPorProjeto = signal<Record<number, number | null>>({});
  readonly selecaoTarefa = signal<Record<number, number>>({});
  readonly podeMissao = signal<PodeIniciar | null>(null);
  readonly fechamentoPendente = signal<MissionView | null>(null);
  /** The mission whose close waits for the go-ahead to abort its merge. */
  readonly mergeAoFechar = signal<MissionView | null>(null);
  /** The project whose close waits for the go-ahead to abort its missions' merges. */
  readonly mergeAoFecharProjeto = signal<number | null>(null);
  readonly missaoConfirmando = signal(false);
  /** Missions closed in this run: a late update cannot bring them back. */
  private readonly fechadas = new Set<number>();
  /** The shown mission screen's operations, set by the shell component while one is on screen. */
  telaMissao: OperacoesMissao | null = null;
  readonly compartilharPendente = signal<{ id: number; nome: string } | null>(null);
  /** The update's confirmation, which its service closes when the offer goes. */
  readonly confirmarAtualizacao = inject(AtualizacaoService).confirmando;
  readonly larguraJanela = signal(typeof window !== 'undefined' ? window.innerWidth : Infinity);

  /** Set by the shell component: starts renaming a tab in the top bar. */
  iniciarRenomear: (id: number) => void = () => undefined;
  /** Set by the shell component: gives the keyboard focus to a pane's terminal. */
  focarTerminal: (pane: string) => void = () => undefined;

  private avisoAnterior: string | null = null;
  private ultimoLayoutEnviado: Node | null | undefined = undefined;

  readonly view = computed(() => {
    const ws = this.workspace();
    return ws?.tabs.find((t) => t.project.id === ws.active) ?? null;
  });
  readonly aviso = computed(() => {
    const v = this.view();
    return v ? (this.workspace()?.warnings[String(v.project.id)] ?? null) : null;
  });
  readonly projetoEmFoco = computed(() => this.view()?.project ?? null);
  /** Changes only when another project becomes active, not with each new layout of the same one. */
  readonly projetoAtivoId = computed(() => this.view()?.project.id ?? null);
  readonly missaoAtivaId = computed(() => {
    const v = this.view();
    const id = v ? this.missaoAtivaPorProjeto()[v.project.id] : null;
    return id != null && this.missoes().some((m) => m.id === id && m.project_id === v!.project.id) ? id : null;
  });
  readonly missao = computed(() => this.missoes().find((m) => m.id === this.missaoAtivaId()) ?? null);
  readonly missoesDoProjeto = computed(() => {
    const id = this.view()?.project.id;
    return this.missoes().filter((m) => m.project_id === id).sort((a, b) => a.id - b.id);
  });
  readonly missaoBarra = computed(() =>
    this.missoesDoProjeto().filter((m) => MISSAO_DA_BARRA.has(m.estado)).at(-1) ?? null);
  readonly tarefaSelecionada = computed<TaskView | null>(() => {
    const m = this.missao();
    if (!m || !TAREFA_SELECIONAVEL.has(m.estado)) return null;
    return m.tarefas.find((t) => t.id === this.selecaoTarefa()[m.id]) ?? null;
  });
  readonly seloTerminais = computed<Badge>(() => {
    const v = this.view();
    return v ? paneBadge(v.layout, this.states()) : SEM_BADGE;
  });
  readonly lateralRecolhida = computed(() => {
    const v = this.view();
    if (!v) return false;
    const escolhida = this.lateralEscolhida()[v.project.id];
    if (escolhida !== undefined) return escolhida;
    const guardada = lerArmazenamento(chaveLateral(v.project.id));
    if (guardada === '1') return true;
    if (guardada === '0') return false;
    return this.larguraJanela() < LARGURA_LATERAL_RECOLHIDA;
  });
  readonly paineis = computed(() => (this.view() ? paineisDe(this.view()!.layout) : []));
  readonly blocos = computed(() => (this.view() ? blocosDe(this.view()!.layout) : []));
  readonly blocoIdx = computed(() => {
    const v = this.view();
    if (!v) return 0;
    const guardado = this.blocoPorProjeto()[v.project.id] ?? 0;
    return Math.max(0, Math.min(guardado, this.blocos().length - 1));
  });
  readonly blocoNode = computed<Node | null>(() => this.blocos()[this.blocoIdx()] ?? this.view()?.layout ?? null);
  readonly selosBlocos = computed(() => this.blocos().map((b) => paneBadge(b, this.states())));
  readonly numeros = computed(() => {
    const no = this.blocoNode();
    const r: Record<string, number> = {};
    if (no) paineisDe(no).forEach((p, i) => (r[p.id] = i + 1));
    return r;
  });
  readonly abaChave = computed(() => {
    const id = this.missaoAtivaId();
    return id !== null ? `mission:${id}` : `project:${this.workspace()?.active ?? ''}`;
  });
  readonly paineisBarra = computed(() => {
    const m = this.missaoBarra();
    return [...this.paineis().map((p) => p.id), ...(m ? paineisDaMissao(m) : [])];
  });
  readonly layoutCompartilhado = computed(() => {
    const id = this.compartilhando();
    return id === null ? null : (this.workspace()?.tabs.find((t) => t.project.id === id)?.layout ?? null);
  });

  /** The default pane: the focused one, else the first of the shown block. */
  painelPadrao(): string | null {
    const no = this.blocoNode();
    return this.focus() ?? (no ? primeiroPainel(no) : null);
  }

  readonly esperas = computed<Espera[]>(() => {
    const ws = this.workspace();
    if (!ws) return [];
    const ids = this.ordem().length ? this.ordem().map((o) => o.id) : ws.tabs.map((t) => t.project.id);
    const lista: Espera[] = [];
    for (const id of ids) {
      const aba = ws.tabs.find((t) => t.project.id === id);
      if (!aba) continue;
      for (const p of paineisDe(aba.layout)) if (this.states()[p.id] === 'waiting') lista.push({ projectId: id, pane: p.id });
      if (this.recursos.maestro) {
        for (const m of this.missoes()) if (m.project_id === id && missionAsksForYou(m)) lista.push({ mission: m.id });
      }
    }
    return lista;
  });

  readonly paletteCommands = computed<PaletteCommand[]>(() => {
    const ws = this.workspace();
    const ativo = !!(ws && this.view());
    const dica = (acao: Acao | string) => shortcutLabel(acao, this.plataforma);
    const lista: PaletteCommand[] = [];
    const cmd = (id: string, label: string, group: string, hint?: string, keywords?: string) =>
      lista.push({ id, label, group, ...(hint ? { hint } : {}), ...(keywords ? { keywords } : {}) });
    const semMissao = !this.missao();
    if (ativo) {
      if (this.esperas().length) cmd('next-waiting', T('proximaEspera'), T('grupoEsperando'), dica('next-waiting'));
      if (semMissao) {
        cmd('split-row', T('dividirAoLado'), T('grupoPainel'), dica('split-row'), T('kwDividir'));
        cmd('split-column', T('dividirAbaixo'), T('grupoPainel'), dica('split-column'), T('kwDividir'));
        cmd('close', T('fecharPainel'), T('grupoPainel'), dica('close'), T('kwFechar'));
      }
      cmd('open-project', T('abrirProjeto'), T('grupoProjetos'), dica('open-project'), T('kwAbrirProjeto'));
      cmd('close-project', T('fecharProjeto'), T('grupoProjetos'), dica('close-project'));
      cmd('open-vscode', T('abrirVscode'), T('grupoProjetos'));
      cmd('rename-project', T('renomearProjeto'), T('grupoProjetos'));
      cmd('tab-move-left', T('moverEsquerda'), T('grupoProjetos'), dica('tab-move-left'));
      cmd('tab-move-right', T('moverDireita'), T('grupoProjetos'), dica('tab-move-right'));
      cmd('overview', T('painelGeral'), T('grupoProjetos'), dica('overview'), T('kwPainelGeral'));
      if (this.recursos.uso) cmd('uso', T('usoCusto'), T('grupoProjetos'), undefined, T('kwUso'));
      cmd('compartilhar', T('compartilhar'), T('grupoProjetos'));
      const posicao = this.ordem().map((o) => o.id);
      for (const aba of ws!.tabs) {
        const i = posicao.indexOf(aba.project.id);
        cmd(`tab:${aba.project.id}`, T('irParaProjeto', { nome: aba.project.name }), T('grupoProjetos'),
          i >= 0 && i < 9 ? dica(`tab-${i + 1}`) : undefined);
      }
      if (this.recursos.maestro) lista.push(...this.comandosDeMissao());
      if (semMissao) {
        for (const o of OPCOES_AGENTE) {
          cmd(`agent:${o.kind ?? ''}`, T('painelAgente', { agente: o.label }), T('grupoPainelFoco'), undefined, T('kwAgente'));
        }
      }
      cmd('preferences', T('preferencias'), T('grupoApp'), dica('preferences'), T('kwPreferencias'));
    }
    cmd('ajuda-atalhos', T('atalhosEstados'), T('grupoAjuda'), undefined, T('kwAtalhos'));
    cmd('ajuda-introducao', T('introducao'), T('grupoAjuda'));
    cmd('ajuda-diagnostico', T('diagnostico'), T('grupoAjuda'), undefined, T('kwDiagnostico'));
    return lista;
  });

  /** Palette rows of the missions, the shown mission and its selected task. */
  private comandosDeMissao(): PaletteCommand[] {
    const lista: PaletteCommand[] = [];
    const cmd = (id: string, label: string, group: string) => lista.push({ id, label, group });
    if (this.podeMissao()?.ok !== false) cmd('mission-new', T('novaMissao'), T('grupoMissoes'));
    for (const m of this.missoes()) cmd(`mission:${m.id}`, T('irParaMissao', { id: m.id, projeto: m.project_name }), T('grupoMissoes'));
    const m = this.missao();
    if (m) {
      const g = T('grupoMissao', { id: m.id });
      const todasDecididas = m.tarefas.every((t) => t.estado === 'aprovada' || t.estado === 'descartada');
      if (m.estado === 'executando' && todasDecididas && m.tarefas.some((t) => t.estado === 'aprovada')) {
        cmd('mission-consolidate', T('consolidar'), g);
      } else if (m.estado === 'consolidada') {
        cmd('mission-diff', T('verConsolidacao'), g);
        cmd('mission-merge-final', T('levarPara', { base: m.base_branch || T('branchBase') }), g);
      } else if (m.estado === 'conflito_integracao' || m.estado === 'conflito_final') {
        cmd('mission-conflict-continue', T('continuarMerge'), g);
        cmd('mission-conflict-abort', T('abortarMerge'), g);
      } else if (m.estado === 'cancelada' || (m.estado === 'concluida' && !m.limpeza)) {
        cmd('mission-cleanup', T('limparMissao'), g);
      }
    }
    const t = this.tarefaSelecionada();
    if (t) {
      const g = T('grupoTarefa', { id: t.id });
      if (TENTAVEL.has(t.estado)) {
        cmd('task-retry', T('tarefaTentar', { id: t.id }), g);
        for (const a of outros(t.agente)) cmd(`task-retry:${a.kind}`, T('tarefaTentarCom', { id: t.id, agente: a.label }), g);
      }
      if (MARCAVEL.has(t.estado)) cmd('task-ready', T('tarefaMarcarPronta', { id: t.id }), g);
      if (t.estado === 'em_revisao' && t.aceite?.trim()) cmd('task-acceptance', T('tarefaAceite', { id: t.id }), g);
      if (t.estado === 'em_revisao') {
        cmd('task-approve', T('tarefaAprovar', { id: t.id }), g);
        cmd('task-changes', T('tarefaAjuste', { id: t.id }), g);
      }
      if (t.estado === 'em_revisao' || t.estado === 'aprovada') cmd('task-diff', T('tarefaDiff', { id: t.id }), g);
      if (t.worktree) cmd('task-vscode', T('tarefaVscode', { id: t.id }), g);
    }
    return lista;
  }

  // ---- start ----

  async iniciar(): Promise<void> {
    const carregandoSettings = this.settings.carregar();
    void this.ipc.missions().then((l) => this.juntarMissoes(l), (e) => this.error.set(String(e)));
    try {
      const ws = await this.ipc.workspace();
      await carregandoSettings;
      this.mostrar(ws);
      this.states.set(await this.ipc.agentStates());
    } catch (erro) {
      this.error.set(T('erroAbrirProjetos', { erro: String(erro) }));
    }
    const intro = await this.ipc.introducaoEstado().catch(() => null);
    if (intro?.mostrar) this.introducaoAberta.set(true);
  }

  // ---- introduction ----

  reabrirIntroducao(): void {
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
    this.ipc.introducaoConcluir().catch((e) => this.falha(e));
  }

  /** Opens the chosen folder; a project new to the window starts its first pane with the chosen agent. */
  async introducaoConcluir(caminho: string, agente: string): Promise<void> {
    if (this.ocupIntro) return;
    this.ocupIntro = true;
    try {
      const alvo = semBarraFinal(caminho);
      const jaAberto = !!this.workspace()?.tabs.some((t) => semBarraFinal(t.project.path) === alvo);
      if (!(await this.abrirCaminho(caminho))) return;
      const v = this.view();
      if (!jaAberto && v) {
        const primeiro = paineisDe(v.layout)[0];
        if (primeiro && (primeiro.agent ?? null) !== agente) await this.trocarAgente(primeiro.id, agente);
      }
      this.fecharIntroducao();
    } finally {
      this.ocupIntro = false;
    }
  }

  aoEstadoDoAgente(pane: string, state: AgentState | null): void {
    this.states.update((s) => {
      const r = { ...s };
      if (state === null) delete r[pane];
      else r[pane] = state;
      return r;
    });
  }

  /** The loaded list joins what events brought meanwhile, which stays as it arrived. */
  private juntarMissoes(carregadas: MissionView[]): void {
    this.missoes.update((l) => [...carregadas.filter((m) => !l.some((x) => x.id === m.id) && !this.fechadas.has(m.id)), ...l]
      .sort((a, b) => a.id - b.id));
  }

  upsertMissao(m: MissionView): void {
    if (this.fechadas.has(m.id)) return;
    if (m.estado === 'cancelada') {
      this.tirarMissoes([m.id]);
      return;
    }
    const anterior = this.missoes().find((x) => x.id === m.id);
    if (anterior && anterior.seq > m.seq) return;
    const agora = new Set(paineisDaMissao(m));
    for (const p of anterior ? paineisDaMissao(anterior) : []) if (!agora.has(p)) this.terminais.dispose(p);
    for (const t of m.tarefas) if (t.painel && !t.vivo) this.terminais.dispose(t.painel);
    this.missoes.update((l) => (anterior ? l.map((x) => (x.id === m.id ? m : x)) : [...l, m]));
  }

  tirarMissoes(ids: number[]): void {
    for (const id of ids) this.fechadas.add(id);
    const saem = this.missoes().filter((m) => ids.includes(m.id));
    if (!saem.length) return;
    this.missoes.update((l) => l.filter((m) => !ids.includes(m.id)));
    this.missaoAtivaPorProjeto.update((mapa) =>
      Object.fromEntries(Object.entries(mapa).map(([k, v]) => [k, v !== null && ids.includes(v) ? null : v])));
    for (const m of saem) for (const p of paineisDaMissao(m)) this.terminais.dispose(p);
  }

  async lerPodeMissao(): Promise<void> {
    this.podeMissao.set(null);
    const id = this.view()?.project.id;
    if (id === undefined || !this.recursos.maestro) return;
    try {
      const pode = await this.ipc.missionCanStart(id);
      if (this.view()?.project.id === id) this.podeMissao.set(pode);
    } catch {
      // The chip simply stays enabled; mission_new reports any real problem.
    }
  }

  async novaMissao(): Promise<void> {
    const v = this.view();
    if (!v) return;
    try {
      const m = await this.ipc.missionNew(v.project.id);
      this.upsertMissao(m);
      this.missaoAtivaPorProjeto.update((mapa) => ({ ...mapa, [m.project_id]: m.id }));
    } catch (erro) {
      this.falha(erro);
    }
  }

  fecharMissao(id: number): void {
    const m = this.missoes().find((x) => x.id === id);
    if (!m) return;
    if (missaoEmCurso(m)) this.fechamentoPendente.set(m);
    else void this.executarFechamento(m);
  }

  /** Cancelling stops agents; closing drops a plan that never ran. */
  textosFechamento(m: MissionView): { titulo: string; mensagem: string } {
    return MISSAO_CANCELAVEL.has(m.estado)
      ? { titulo: T('cancelarMissaoTitulo', { id: m.id }), mensagem: T('cancelarMissaoMsg') }
      : { titulo: T('fecharMissaoTitulo', { id: m.id }), mensagem: T('fecharMissaoMsg') };
  }

  confirmarFechamento(): void {
    const m = this.fechamentoPendente();
    this.fechamentoPendente.set(null);
    if (m) void this.executarFechamento(m);
  }

  async executarFechamento(m: MissionView, force = false): Promise<void> {
    this.fechadas.add(m.id);
    try {
      await this.ipc.missionCloseTab(m.id, force);
      this.tirarMissoes([m.id]);
    } catch (erro) {
      this.fechadas.delete(m.id);
      if (String(erro) === MERGE_ABERTO && !force) this.mergeAoFechar.set(m);
      else this.falha(erro);
    }
  }

  /** A landing's abort leaves the mission consolidated; an integration's lets it be cancelled. */
  textosMergeAoFechar(m: MissionView): { titulo: string; mensagem: string } {
    return {
      titulo: T('mergeAoFecharTitulo', { id: m.id }),
      mensagem: T(m.estado === 'conflito_final' ? 'mergeAoFecharFinalMsg' : 'mergeAoFecharMsg'),
    };
  }

  confirmarMergeAoFechar(): void {
    const m = this.mergeAoFechar();
    this.mergeAoFechar.set(null);
    if (m) void this.executarFechamento(m, true);
  }

  async ativarMissao(id: number): Promise<boolean> {
    const m = this.missoes().find((x) => x.id === id);
    if (!m || !(await this.ativar(m.project_id))) return false;
    this.missaoAtivaPorProjeto.update((mapa) => ({ ...mapa, [m.project_id]: id }));
    return true;
  }

  selecionarNaLateral(id: number | null): void {
    const v = this.view();
    if (v) this.missaoAtivaPorProjeto.update((mapa) => ({ ...mapa, [v.project.id]: id }));
  }

  selecionarTarefa(missao: number, tarefa: number | null): void {
    if (tarefa !== null) this.selecaoTarefa.update((mapa) => ({ ...mapa, [missao]: tarefa }));
  }

  async onOverviewMission(missao: number, tarefa?: number): Promise<void> {
    if (tarefa !== undefined) this.selecionarTarefa(missao, tarefa);
    if (!(await this.ativarMissao(missao))) return;
    this.overview.set(false);
    const t = this.missoes().find((m) => m.id === missao)?.tarefas.find((x) => x.id === this.selecaoTarefa()[missao]);
    // The mission screen draws the pane on the next render.
    if (t?.painel && t.vivo) setTimeout(() => this.focarTerminal(t.painel!));
  }

  // ---- workspace ----

  mostrar(ws: WorkspaceView): void {
    if (ws.active !== this.view()?.project.id) this.focus.set(null);
    this.workspace.set(ws);
    this.error.set(null);
    this.depoisDeMudar();
  }

  /** Keeps the tab order in step with the open projects and toasts a new warning. */
  private depoisDeMudar(): void {
    const ws = this.workspace();
    const abertos = ws?.tabs.map((t) => t.project.id) ?? [];
    const atual = this.ordem();
    const mantidos = atual.filter((o) => abertos.includes(o.id));
    const novos = abertos.filter((id) => !mantidos.some((o) => o.id === id)).map((id) => ({ kind: 'project' as const, id }));
    if (mantidos.length !== atual.length || novos.length) this.ordem.set([...mantidos, ...novos]);

    const aviso = this.aviso();
    if (aviso && aviso !== this.avisoAnterior) this.toasts.aviso(aviso);
    this.avisoAnterior = aviso;
  }

  falha(erro: unknown): void {
    this.toasts.erro(String(erro));
    this.error.set(null);
  }

  async ativar(id: number): Promise<boolean> {
    if (this.workspace()?.active === id) return true;
    try {
      this.mostrar(await this.ipc.activateProject(id));
      return true;
    } catch (erro) {
      this.falha(erro);
      return false;
    }
  }

  async pick(): Promise<void> {
    const caminho = await this.ipc.pickFolder().catch((erro) => {
      this.falha(erro);
      return null;
    });
    if (caminho) await this.abrirCaminho(caminho);
  }

  async abrirCaminho(path: string): Promise<boolean> {
    try {
      this.mostrar(await this.ipc.openProject(path));
      return true;
    } catch (erro) {
      this.falha(erro);
      return false;
    }
  }

  fechar(projectId: number): void {
    if (this.missoes().some((m) => m.project_id === projectId && missaoEmCurso(m))) {
      this.projetoPendente.set(projectId);
    } else {
      void this.executarFecharProjeto(projectId);
    }
  }

  confirmarFecharProjeto(): void {
    const id = this.projetoPendente();
    this.projetoPendente.set(null);
    if (id !== null) void this.executarFecharProjeto(id);
  }

  confirmarMergeAoFecharProjeto(): void {
    const id = this.mergeAoFecharProjeto();
    this.mergeAoFecharProjeto.set(null);
    if (id !== null) void this.executarFecharProjeto(id, true);
  }

  async executarFecharProjeto(id: number, force = false): Promise<void> {
    const aba = this.workspace()?.tabs.find((t) => t.project.id === id);
    if (!aba) return;
    try {
      const ws = await this.ipc.closeProject(id, force);
      this.esquecerProjeto(aba);
      this.mostrar(ws);
    } catch (erro) {
      // Refused before anything closed: the project stays as it is until the go-ahead.
      if (String(erro) === MERGE_ABERTO && !force) {
        this.mergeAoFecharProjeto.set(id);
        return;
      }
      this.falha(erro);
      // The back end closes the project in memory before the step that failed, so its tab may be gone.
      const ws = await this.ipc.workspace().catch(() => null);
      if (!ws) return;
      if (!ws.tabs.some((t) => t.project.id === id)) this.esquecerProjeto(aba);
      this.mostrar(ws);
    }
  }

  private esquecerProjeto(aba: WorkspaceView['tabs'][number]): void {
    const id = aba.project.id;
    for (const p of paineisDe(aba.layout)) this.terminais.dispose(p.id);
    this.tirarMissoes(this.missoes().filter((m) => m.project_id === id && m.estado !== 'concluida').map((m) => m.id));
    this.missaoAtivaPorProjeto.update(({ [id]: _, ...resto }) => resto);
    this.lateralEscolhida.update(({ [id]: _, ...resto }) => resto);
    this.blocoPorProjeto.update(({ [id]: _, ...resto }) => resto);
    gravarArmazenamento(chaveLateral(id), null);
  }

  async reordenar(lista: TabOrderEntry[]): Promise<void> {
    const anterior = this.ordem();
    if (lista.length === anterior.length && lista.every((o, i) => o.id === anterior[i].id)) return;
    this.ordem.set(lista);
    try {
      this.mostrar(await this.ipc.tabsReorder(lista.map((o) => o.id)));
    } catch (erro) {
      this.ordem.set(anterior);
      this.falha(erro);
    }
  }

  moverAtiva(delta: -1 | 1): void {
    const ativo = this.workspace()?.active;
    const lista = [...this.ordem()];
    const i = lista.findIndex((o) => o.id === ativo);
    const j = i + delta;
    if (i < 0 || j < 0 || j >= lista.length) return;
    [lista[i], lista[j]] = [lista[j], lista[i]];
    void this.reordenar(lista);
  }

  abrirNaPasta(id: number): void {
    this.ipc.openInFinder(id).catch((e) => this.falha(e));
  }

  abrirNoVscode(id: number): void {
    this.ipc.openInVscode(id).catch((e) => this.falha(e));
  }

  // ---- panes ----

  setLayout(projectId: number, node: Node): void {
    const ws = this.workspace();
    if (!ws) return;
    this.workspace.set({ ...ws, tabs: ws.tabs.map((t) => (t.project.id === projectId ? { ...t, layout: node } : t)) });
  }

  async layoutAction(acao: 'split-row' | 'split-column' | 'close'): Promise<void> {
    if (this.missao()) return;
    const v = this.view();
    const alvo = this.painelPadrao();
    if (!v || !alvo) return;
    try {
      const node = acao === 'close'
        ? await this.ipc.close(alvo)
        : await this.ipc.split(alvo, acao === 'split-row' ? 'row' : 'column');
      this.setLayout(v.project.id, node);
      if (acao === 'close') this.terminais.dispose(alvo);
      if (acao === 'close' && this.workspace()?.active === v.project.id) {
        const blocos = blocosDe(node);
        this.focus.set(primeiroPainel(blocos[Math.min(this.blocoIdx(), blocos.length - 1)]));
      }
    } catch (erro) {
      console.error('layout', erro);
    }
  }

  fecharPainel(pane: string): void {
    this.focus.set(pane);
    void this.layoutAction('close');
  }

  async onRatio(path: number[], ratio: number): Promise<void> {
    const v = this.view();
    if (!v) return;
    const caminho = v.layout.type === 'blocos' ? [this.blocoIdx(), ...path] : path;
    try {
      this.setLayout(v.project.id, await this.ipc.setRatio(caminho, ratio));
    } catch (erro) {
      console.error('layout', erro);
    }
  }

  onAgent(pane: string, agent: string | null): void {
    const atual = this.paineis().find((p) => p.id === pane);
    if (!atual || (atual.agent ?? null) === agent) return;
    const estado = this.states()[pane];
    if (atual.agent && estado && estado !== 'exited') {
      // The dialog names the pane as its header shows it: its number in the shown block.
      const n = this.numeros()[pane] ?? this.paineis().findIndex((p) => p.id === pane) + 1;
      this.trocaPendente.set({
        pane, agent,
        titulo: T('trocarAgenteTitulo', { n }),
        mensagem: T('trocarAgenteMsg', { atual: nomeDoAgente(atual.agent), novo: nomeDoAgente(agent) }),
      });
    } else {
      void this.trocarAgente(pane, agent);
    }
  }

  async trocarAgente(pane: string, agent: string | null): Promise<void> {
    const v = this.view();
    if (!v) return;
    const anterior = structuredClone(v.layout);
    try {
      this.setLayout(v.project.id, await this.ipc.setAgent(pane, agent));
      this.terminais.restart(pane);
    } catch (erro) {
      this.falha(erro);
      this.setLayout(v.project.id, anterior);
    }
  }

  confirmarTroca(): void {
    const t = this.trocaPendente();
    this.trocaPendente.set(null);
    if (t) void this.trocarAgente(t.pane, t.agent);
  }

  cancelarTroca(): void {
    const t = this.trocaPendente();
    this.trocaPendente.set(null);
    if (t) this.focarTerminal(t.pane);
  }

  async novoTerminal(): Promise<void> {
    const v = this.view();
    const alvo = this.painelPadrao();
    if (!v || !alvo) return;
    const antes = new Set(this.paineis().map((p) => p.id));
    try {
      const node = await this.ipc.novoBloco(alvo);
      this.setLayout(v.project.id, node);
      this.selecionarNaLateral(null);
      const blocos = blocosDe(node);
      const i = blocos.findIndex((b) => paineisDe(b).some((p) => !antes.has(p.id)));
      if (i >= 0) {
        this.blocoPorProjeto.update((m) => ({ ...m, [v.project.id]: i }));
        this.focus.set(primeiroPainel(blocos[i]));
      }
    } catch (erro) {
      this.falha(erro);
    }
  }

  selecionarBloco(i: number): void {
    const v = this.view();
    if (!v) return;
    this.selecionarNaLateral(null);
    this.blocoPorProjeto.update((m) => ({ ...m, [v.project.id]: i }));
    const bloco = this.blocos()[this.blocoIdx()];
    if (bloco && !paineisDe(bloco).some((p) => p.id === this.focus())) this.focus.set(primeiroPainel(bloco));
  }

  alternarLateral(): void {
    const v = this.view();
    if (!v) return;
    const recolhida = !this.lateralRecolhida();
    this.lateralEscolhida.update((m) => ({ ...m, [v.project.id]: recolhida }));
    gravarArmazenamento(chaveLateral(v.project.id), recolhida ? '1' : '0');
  }

  focarPainel(n: number): void {
    const pane = Object.entries(this.numeros()).find(([, num]) => num === n)?.[0];
    if (!pane) return;
    this.focus.set(pane);
    this.focarTerminal(pane);
  }

  // ---- overlays and navigation ----

  abrirPalette(): void {
    this.overview.set(false);
    this.paletteOpen.set(true);
  }

  abrirPrefs(secao: string | null = null): void {
    this.paletteOpen.set(false);
    this.overview.set(false);
    this.prefsSecao.set(secao);
    this.prefsOpen.set(true);
  }

  abrirUso(): void {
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

  /** Closing an overlay gives the keyboard back to the default pane's terminal. */
  devolverFoco(): void {
    const pane = this.view() ? this.painelPadrao() : null;
    if (pane) this.focarTerminal(pane);
  }

  async onOverviewOpen(projectId: number, pane?: string): Promise<void> {
    if (!(await this.ativar(projectId))) return;
    if (pane) this.mostrarPainel(projectId, pane);
    this.overview.set(false);
    this.focus.set(pane ?? this.painelPadrao());
    const alvo = this.painelPadrao();
    if (alvo) this.focarTerminal(alvo);
  }

  /** The project's terminals with the block that holds the pane, so the pane the focus goes to is one the user sees. */
  private mostrarPainel(projectId: number, pane: string): void {
    this.missaoAtivaPorProjeto.update((mapa) => ({ ...mapa, [projectId]: null }));
    const aba = this.workspace()?.tabs.find((t) => t.project.id === projectId);
    const bloco = aba ? blocosDe(aba.layout).findIndex((b) => paineisDe(b).some((p) => p.id === pane)) : -1;
    if (bloco >= 0) this.blocoPorProjeto.update((mapa) => ({ ...mapa, [projectId]: bloco }));
  }

  irParaProximaEspera(): void {
    const lista = this.esperas();
    if (!lista.length) return;
    const mostrada = this.missaoAtivaId();
    const atual = lista.findIndex((e) => ('pane' in e ? mostrada === null && e.pane === this.focus() : e.mission === mostrada));
    const proxima = lista[(atual + 1) % lista.length];
    if ('pane' in proxima) void this.onOverviewOpen(proxima.projectId, proxima.pane);
    else void this.onOverviewMission(proxima.mission);
  }

  // ---- sharing ----

  compartilhar(id: number, nome: string): void {
    const atual = this.compartilhando();
    if (atual !== null && atual !== id) {
      this.compartilharPendente.set({ id, nome });
      return;
    }
    this.ipc.compartilharAbrir(id).catch((e) => this.falha(e));
  }

  confirmarCompartilhar(): void {
    const p = this.compartilharPendente();
    this.compartilharPendente.set(null);
    if (p) this.ipc.compartilharAbrir(p.id).catch((e) => this.falha(e));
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
      acao: { rotulo: T('irParaProjetoAcao', { nome: primeiro.projeto_nome }), executar: () => void this.ativar(primeiro.projeto) },
    });
  }

  /** The "close-project" action: the shown mission when one is shown, else the active project. */
  fecharMostrada(): void {
    const m = this.missao();
    if (m) this.fecharMissao(m.id);
    else if (this.view()) this.fechar(this.view()!.project.id);
  }

  private rodarComandoDeMissao(id: string): boolean {
    const tela = this.telaMissao;
    const t = this.tarefaSelecionada();
    const daMissao: Record<string, (o: OperacoesMissao) => void> = {
      'mission-consolidate': (o) => o.consolidar(),
      'mission-diff': (o) => o.verConjunto(),
      'mission-merge-final': (o) => o.levar(),
      'mission-conflict-continue': (o) => o.continuarMerge(),
      'mission-conflict-abort': (o) => o.abortarMerge(),
      'mission-cleanup': (o) => o.limpar(),
    };
    const daTarefa: Record<string, (o: OperacoesMissao, tarefa: number) => void> = {
      'task-retry': (o, x) => o.tentar(x),
      'task-ready': (o, x) => o.marcarPronta(x),
      'task-vscode': (o, x) => o.abrirVscode(x),
      'task-acceptance': (o, x) => o.rodarAceite(x),
      'task-approve': (o) => o.aprovar(),
      'task-changes': (o) => o.pedirAjuste(),
      'task-diff': (o) => o.verDiff(),
    };
    if (daMissao[id]) {
      if (tela) daMissao[id](tela);
      return true;
    }
    if (daTarefa[id] || id.startsWith('task-retry:')) {
      if (!tela || !t) return true;
      if (id.startsWith('task-retry:')) tela.tentar(t.id, id.slice('task-retry:'.length));
      else daTarefa[id](tela, t.id);
      return true;
    }
    return false;
  }

  // ---- palette ----

  runCommand(id: string): void {
    this.paletteOpen.set(false);
    if (id === 'ajuda-atalhos') {
      this.atalhosAberto.set(true);
      return;
    }
    if (id === 'ajuda-introducao') {
      this.reabrirIntroducao();
      return;
    }
    if (id === 'ajuda-diagnostico') {
      this.diagnosticoAberto.set(true);
      return;
    }
    const v = this.view();
    if (!v) return;
    const simples: Record<string, () => void> = {
      'open-project': () => void this.pick(),
      'close-project': () => this.fecharMostrada(),
      'mission-new': () => void this.novaMissao(),
      'open-vscode': () => this.abrirNoVscode(v.project.id),
      'rename-project': () => this.iniciarRenomear(v.project.id),
      'tab-move-left': () => this.moverAtiva(-1),
      'tab-move-right': () => this.moverAtiva(1),
      overview: () => this.overview.set(true),
      'next-waiting': () => this.irParaProximaEspera(),
      preferences: () => this.abrirPrefs(),
      uso: () => this.abrirUso(),
      compartilhar: () => this.compartilhar(v.project.id, v.project.name),
      'split-row': () => void this.layoutAction('split-row'),
      'split-column': () => void this.layoutAction('split-column'),
      close: () => void this.layoutAction('close'),
    };
    if (simples[id]) return simples[id]();
    if (this.rodarComandoDeMissao(id)) return;
    if (id.startsWith('tab:')) {
      void this.ativar(Number(id.slice(4)));
    } else if (id.startsWith('mission:')) {
      void this.ativarMissao(Number(id.slice(8)));
    } else if (id.startsWith('agent:') && !this.missao()) {
      const pane = this.painelPadrao();
      if (pane) this.onAgent(pane, id.slice(6) || null);
    }
  }
}

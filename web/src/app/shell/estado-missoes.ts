import { computed, DestroyRef, inject, Injectable, signal } from '@angular/core';
import { ConfirmacaoDeComandos } from '../comandos-projeto/confirmacao-de-comandos.service';
import { RECURSOS } from '../inicio/tokens';
import { IpcService } from '../ipc/ipc.service';
import type { MissionView, PodeIniciar, TaskView } from '../ipc/tipos';
import { TerminalsService } from '../terminais/terminals.service';
import { EstadoAbas, MERGE_ABERTO } from './estado-abas';
import { PedidoAMissao, pedidoDoComando } from './pedido-a-missao';
import { Pedidos } from './pedido';
import { textoShell as T } from './textos-shell';

// Closing cancels these missions, so it asks first; a planning mission only once its maestro runs.
const MISSAO_EM_CURSO = new Set(['executando', 'plano_pronto', 'consolidando']);
const MISSAO_CANCELAVEL = new Set(['executando', 'consolidando']);
const MISSAO_DA_BARRA = new Set(['executando', 'consolidando', 'consolidada']);
const TAREFA_SELECIONAVEL = new Set(['executando', 'concluida']);
// The back end closes the maestro's terminal when the plan starts, and keeps naming its pane.
const MAESTRO_RODANDO = new Set(['planejando', 'plano_pronto']);

export interface AvisoMissao { projectId: number; motivo: string; remedio: string | null }

export function missaoEmCurso(m: MissionView): boolean {
  return MISSAO_EM_CURSO.has(m.estado) || (m.estado === 'planejando' && !!m.painel_maestro);
}

/** A mission's panes: its maestro while it plans, then each task's. */
export function paineisDaMissao(m: MissionView): string[] {
  const maestro = MAESTRO_RODANDO.has(m.estado) ? m.painel_maestro : null;
  return [maestro, ...m.tarefas.map((t) => t.painel)].filter((p): p is string => !!p);
}

/** The window's missions: which are open, which one each project shows, and its selected task. */
@Injectable()
export class EstadoMissoes {
  private readonly ipc = inject(IpcService);
  private readonly abas = inject(EstadoAbas);
  private readonly terminais = inject(TerminalsService);
  private readonly recursos = inject(RECURSOS);

  readonly missoes = signal<MissionView[]>([]);
  readonly missaoAtivaPorProjeto = signal<Record<number, number | null>>({});
  readonly selecaoTarefa = signal<Record<number, number>>({});
  readonly podeMissao = signal<PodeIniciar | null>(null);
  /** The shown project's git refuses to run until its question is answered "Allow". */
  readonly gitEsperaResposta = computed(() => {
    const pode = this.podeMissao();
    return pode?.ok === false && !!pode.pergunta;
  });
  /** Why New mission did not start in a project and what to do, shown beside the button until dismissed. */
  readonly avisoMissao = signal<AvisoMissao | null>(null);
  readonly fechamentoPendente = signal<MissionView | null>(null);
  /** The mission whose close waits for the go-ahead to abort its merge. */
  readonly mergeAoFechar = signal<MissionView | null>(null);
  readonly missaoConfirmando = signal(false);
  /** Asks the shown mission screen to act: a palette command, or Escape on its question. */
  readonly naTela = new Pedidos<PedidoAMissao>();
  /** Missions closed in this run: a late update cannot bring them back. */
  private readonly fechadas = new Set<number>();
  private readonly confirmacao = inject(ConfirmacaoDeComandos);
  /**
   * The project whose "New mission" waits for the answer to its question, to
   * go on there once it is allowed; closing the question unanswered drops it.
   */
  private novaAposResposta: number | null = null;

  constructor() {
    const parar = this.confirmacao.quandoFechar((projeto) => {
      if (projeto === this.novaAposResposta) this.novaAposResposta = null;
    });
    inject(DestroyRef).onDestroy(parar);
  }

  readonly missaoAtivaId = computed(() => {
    const v = this.abas.view();
    const id = v ? this.missaoAtivaPorProjeto()[v.project.id] : null;
    return id != null && this.missoes().some((m) => m.id === id && m.project_id === v!.project.id) ? id : null;
  });
  readonly avisoDoProjeto = computed(() => {
    const a = this.avisoMissao();
    return a && a.projectId === this.abas.view()?.project.id ? a : null;
  });
  readonly missao = computed(() => this.missoes().find((m) => m.id === this.missaoAtivaId()) ?? null);
  readonly missoesDoProjeto = computed(() => {
    const id = this.abas.view()?.project.id;
    return this.missoes().filter((m) => m.project_id === id).sort((a, b) => a.id - b.id);
  });
  readonly missaoBarra = computed(() =>
    this.missoesDoProjeto().filter((m) => MISSAO_DA_BARRA.has(m.estado)).at(-1) ?? null);
  readonly tarefaSelecionada = computed<TaskView | null>(() => {
    const m = this.missao();
    if (!m || !TAREFA_SELECIONAVEL.has(m.estado)) return null;
    return m.tarefas.find((t) => t.id === this.selecaoTarefa()[m.id]) ?? null;
  });
  readonly abaChave = computed(() => {
    const id = this.missaoAtivaId();
    return id !== null ? `mission:${id}` : `project:${this.abas.workspace()?.active ?? ''}`;
  });

  /** The loaded list joins what events brought meanwhile, which stays as it arrived. */
  juntarMissoes(carregadas: MissionView[]): void {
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

  /** A closed project takes its unfinished missions with it. */
  esquecerProjeto(id: number): void {
    this.tirarMissoes(this.missoes().filter((m) => m.project_id === id && m.estado !== 'concluida').map((m) => m.id));
    this.missaoAtivaPorProjeto.update(({ [id]: _, ...resto }) => resto);
  }

  emCurso(projectId: number): boolean {
    return this.missoes().some((m) => m.project_id === projectId && missaoEmCurso(m));
  }

  /** Whether cancelling the project's running missions leaves branches or worktrees of theirs behind. */
  deixaRamos(projectId: number): boolean {
    return this.missoes().some((m) => m.project_id === projectId && missaoEmCurso(m)
      && (!!m.integracao || m.tarefas.some((t) => !!t.branch || !!t.worktree)));
  }

  async lerPodeMissao(): Promise<void> {
    this.podeMissao.set(null);
    const id = this.abas.view()?.project.id;
    if (id !== undefined) await this.perguntarPodeMissao(id);
  }

  private async perguntarPodeMissao(id: number): Promise<PodeIniciar | null> {
    if (!this.recursos.maestro) return null;
    try {
      const pode = await this.ipc.missionCanStart(id);
      if (this.abas.view()?.project.id === id) this.podeMissao.set(pode);
      return pode;
    } catch {
      // The chip simply stays enabled; mission_new reports any real problem.
      return null;
    }
  }

  /** Asks afresh, since the user may have made the missing commit meanwhile. */
  async novaMissao(): Promise<void> {
    const v = this.abas.view();
    if (v) await this.novaMissaoEm(v.project.id);
  }

  private async novaMissaoEm(projectId: number): Promise<void> {
    const pode = await this.perguntarPodeMissao(projectId);
    if (pode?.ok === false && pode.pergunta) {
      // The back end holds the question that lifts the refusal: it comes up, and the mission follows "Allow".
      this.fecharAvisoMissao();
      this.novaAposResposta = projectId;
      await this.confirmacao.reabrir(projectId);
      return;
    }
    if (pode?.ok === false) {
      this.avisoMissao.set({ projectId, motivo: pode.motivo ?? '', remedio: pode.remedio });
      return;
    }
    this.fecharAvisoMissao();
    try {
      const m = await this.ipc.missionNew(projectId);
      this.upsertMissao(m);
      this.missaoAtivaPorProjeto.update((mapa) => ({ ...mapa, [m.project_id]: m.id }));
    } catch (erro) {
      this.avisoMissao.set({ projectId, motivo: String(erro), remedio: null });
    }
  }

  /**
   * Once the project's question is answered: a "New mission" that waited for it
   * goes on when it was allowed, and the button is judged again either way.
   */
  async depoisDaResposta(projeto: number | null, sim: boolean): Promise<void> {
    const seguir = sim && projeto !== null && this.novaAposResposta === projeto;
    if (projeto === this.novaAposResposta) this.novaAposResposta = null;
    if (seguir) return this.novaMissaoEm(projeto);
    await this.lerPodeMissao();
  }

  fecharAvisoMissao(): void {
    this.avisoMissao.set(null);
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
      else this.abas.falha(erro);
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
    if (!m || !(await this.abas.ativar(m.project_id))) return false;
    this.missaoAtivaPorProjeto.update((mapa) => ({ ...mapa, [m.project_id]: id }));
    return true;
  }

  selecionarNaLateral(id: number | null): void {
    const v = this.abas.view();
    if (v) this.missaoAtivaPorProjeto.update((mapa) => ({ ...mapa, [v.project.id]: id }));
  }

  selecionarTarefa(missao: number, tarefa: number | null): void {
    if (tarefa !== null) this.selecaoTarefa.update((mapa) => ({ ...mapa, [missao]: tarefa }));
  }

  /** Hands a palette command to the mission screen; false when the command is not one of the screen's. */
  rodarComando(id: string): boolean {
    const pedido = pedidoDoComando(id, this.tarefaSelecionada()?.id ?? null);
    if (pedido === undefined) return false;
    if (pedido) this.naTela.pedir(pedido);
    return true;
  }
}

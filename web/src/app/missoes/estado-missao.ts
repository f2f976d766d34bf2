import { computed, Signal, signal, WritableSignal } from '@angular/core';
import type { IpcService } from '../ipc/ipc.service';
import type { AgentKind, MissionView, TaskView } from '../ipc/tipos';
import { missionAsksForYou } from '../shell/atencao';
import { rotuloEstadoMissao } from './rotulos';

export const EXECUCAO = new Set([
  'executando', 'consolidando', 'conflito_integracao', 'consolidada', 'consolidacao_incompleta', 'voltando', 'levando',
  'conflito_final', 'limpando', 'concluida',
]);
export const CONSOLIDACAO = new Set(['consolidando', 'consolidada', 'consolidacao_incompleta']);
export const RELOGIO_RECURSOS_MS = 30_000;
const RESUMO_MAX = 80;

/** The task shown when none is chosen: one waiting for the user, else in review, else working, else the first. */
export function tarefaPadrao(tarefas: TaskView[]): TaskView | null {
  for (const estado of ['esperando_voce', 'em_revisao', 'trabalhando']) {
    const t = tarefas.find((x) => x.estado === estado);
    if (t) return t;
  }
  return tarefas[0] ?? null;
}

export function resumirPedido(pedido: string): string {
  const uma = pedido.replace(/\s+/g, ' ').trim();
  return uma.length > RESUMO_MAX ? `${uma.slice(0, RESUMO_MAX - 1)}…` : uma;
}

/** The outputs every mission screen shares with its host. */
export interface Contrato {
  changed(m: MissionView): void;
  failed(texto: string): void;
}

export interface AnfitriaoMissao extends Contrato {
  /** Drops a pane's terminal view and attaches a fresh one in the same place. */
  reiniciarPainel(pane: string): void;
}

/** What the mission screen decides from one `MissionView`, and its task actions and cost line. */
export class EstadoMissao {
  readonly custoPorTarefa = signal<Record<number, number>>({});
  readonly custoTotal = signal<number | null>(null);
  readonly custoParcial = signal(false);
  readonly avisando = signal(false);
  readonly falhasAviso = signal(0);
  readonly agora = signal(Math.floor(Date.now() / 1000));
  readonly conjunto = signal(true);

  private custoSeq = 0;
  private custoChave: string | null = null;
  private chaveConsolidacao: string | null = null;

  constructor(
    private readonly ipc: IpcService,
    readonly missao: Signal<MissionView>,
    readonly selectedTask: WritableSignal<number | null>,
    private readonly host: AnfitriaoMissao,
  ) {}

  readonly nova = computed(() => this.missao().estado === 'planejando' && !this.missao().painel_maestro);
  /** A plan that failed leaves the request to be planned again, its error beside it. */
  readonly planoFalhou = computed(() => this.nova() && !!this.missao().erro);
  readonly estado = computed(() => rotuloEstadoMissao(this.missao().estado));
  readonly pedeVoce = computed(() => missionAsksForYou(this.missao()));
  readonly resumo = computed(() => resumirPedido(this.missao().pedido));
  readonly execucao = computed(() => EXECUCAO.has(this.missao().estado) && !this.missao().estado.startsWith('conflito_'));
  readonly comBarra = computed(() => EXECUCAO.has(this.missao().estado) || this.missao().estado === 'cancelada');
  readonly naConsolidacao = computed(() => CONSOLIDACAO.has(this.missao().estado));
  readonly selecionada = computed(() => {
    const tarefas = this.missao().tarefas;
    return tarefas.find((t) => t.id === this.selectedTask()) ?? tarefaPadrao(tarefas);
  });
  readonly comBranch = computed(() => {
    const apagados = new Set(this.missao().limpeza?.branches_apagados ?? []);
    return this.missao().tarefas.filter((t) => t.branch && !apagados.has(t.branch));
  });
  readonly recursoEmUso = computed(() => (this.missao().recursos ?? []).some((r) => r.usando));
  readonly comConflito = computed(() => {
    const m = this.missao();
    return !!m.conflito && (m.estado === 'conflito_integracao' || m.estado === 'conflito_final');
  });
  readonly mostraConsolidacao = computed(() => this.naConsolidacao() && this.conjunto());

  // ---- reactions ----

  /** Entering or leaving the consolidation states, or another mission, shows the consolidation view again. */
  aoMudarConsolidacao(): void {
    const chave = `${this.missao().id}:${this.naConsolidacao()}`;
    if (chave === this.chaveConsolidacao) return;
    this.chaveConsolidacao = chave;
    this.conjunto.set(true);
  }

  /** Lets the shell learn the default choice. */
  anunciarSelecao(): void {
    const t = this.selecionada();
    if (this.execucao() && t && t.id !== this.selectedTask()) this.selectedTask.set(t.id);
  }

  /** Reloads the costs when the mission's or a task's state changed, and only then. */
  aoMudarCustos(): void {
    const m = this.missao();
    if (!this.execucao()) {
      this.custoSeq++;
      this.custoChave = null;
      this.limparCustos();
      return;
    }
    const chave = JSON.stringify([m.id, m.estado, m.tarefas.map((t) => [t.id, t.estado])]);
    if (chave === this.custoChave) return;
    this.custoChave = chave;
    void this.carregarCustos(m.id, (m.criada_em ?? 0) * 1000);
  }

  async carregarCustos(id: number, de: number): Promise<void> {
    const s = ++this.custoSeq;
    try {
      // The ledger otherwise lags by a whole refresh: a task that just ended would still cost nothing.
      await this.ipc.usoIngerir().catch((e) => console.warn('uso: falha ao ler o uso dos agentes', e));
      if (s !== this.custoSeq) return;
      const r = await this.ipc.usoRelatorio({ de, ate: Date.now(), projeto: null, missao: id, provedor: null, agrupar: 'tarefa' });
      if (s !== this.custoSeq) return;
      const porTarefa: Record<number, number> = {};
      for (const linha of r.linhas) {
        const [missao, tarefa] = linha.chave.split('/');
        if (Number(missao) === id && tarefa !== undefined) porTarefa[Number(tarefa)] = linha.equivalente_usd;
      }
      this.custoPorTarefa.set(porTarefa);
      this.custoTotal.set(r.total.equivalente_usd);
      this.custoParcial.set(r.total.sem_preco);
    } catch (e) {
      if (s !== this.custoSeq) return;
      console.warn('uso: falha ao carregar o custo da missão', e);
      this.limparCustos();
    }
  }

  private limparCustos(): void {
    this.custoPorTarefa.set({});
    this.custoTotal.set(null);
    this.custoParcial.set(false);
  }

  // ---- task actions ----

  async acao(comando: Promise<MissionView>): Promise<boolean> {
    try {
      this.host.changed(await comando);
      return true;
    } catch (e) {
      this.host.failed(String(e));
      return false;
    }
  }

  async tentar(tarefa: number, agente: AgentKind | null = null): Promise<void> {
    if (await this.acao(this.ipc.taskRetry(this.missao().id, tarefa, agente))) this.reiniciar(tarefa);
  }

  async rodarAceite(tarefa: number): Promise<void> {
    if (await this.acao(this.ipc.taskRunAcceptance(this.missao().id, tarefa))) this.reiniciar(tarefa);
  }

  private reiniciar(tarefa: number): void {
    const painel = this.missao().tarefas.find((t) => t.id === tarefa)?.painel;
    if (painel) this.host.reiniciarPainel(painel);
  }

  marcarPronta(tarefa: number): Promise<boolean> {
    return this.acao(this.ipc.taskMarkReady(this.missao().id, tarefa));
  }

  seguirUso(tarefa: number): Promise<boolean> {
    return this.acao(this.ipc.missionSeguirUso(this.missao().id, tarefa));
  }

  trocarAgente(tarefa: number, agente: AgentKind): Promise<boolean> {
    return this.acao(this.ipc.missionTrocarAgente(this.missao().id, tarefa, agente));
  }

  abrirVscode(tarefa: number): void {
    const worktree = this.missao().tarefas.find((t) => t.id === tarefa)?.worktree;
    if (worktree) this.ipc.openInVscodePath(worktree, null, null).catch((e) => this.host.failed(String(e)));
  }

  escolherTarefa(id: number): void {
    this.selectedTask.set(id);
    this.conjunto.set(false);
  }

  async avisar(texto: string): Promise<void> {
    this.avisando.set(true);
    try {
      if (!(await this.acao(this.ipc.missionAvisar(this.missao().id, texto)))) this.falhasAviso.update((n) => n + 1);
    } finally {
      this.avisando.set(false);
    }
  }
}

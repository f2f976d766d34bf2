import type {
  AgentKind, DiffSummary, FileDiff, MaestroConfigView, MissionView, RecursoView, TaskView,
} from '../app/ipc/tipos';
import type { TransporteFalso } from './transporte-falso';

export type Args = Record<string, unknown>;

/** A task record with every key the back end sends, in its order. */
export function tarefa({ id, ...campos }: Partial<TaskView> & { id: number }): TaskView {
  return {
    id, ordem: id, titulo: `Tarefa ${id}`, descricao: '', agente: 'claude', depende_de: [],
    area: [], aceite: null, estado: 'aguardando', branch: null, worktree: null, painel: null, resumo: null, motivo: null,
    commits: [], vivo: false, base_tarefa: null, aceite_resultado: null, aceite_codigo: null, ajustes: [],
    ajustes_automaticos: 0, aviso: null, pausa_uso: null, uso_liberado: false, conflito_dependencias: false, anexos: [],
    tipo: null, modelo: null, esforco: null, recursos: [], esperando_recurso: null, nota: null, nota_em: null,
    ...campos,
  } as TaskView;
}

/** A mission record with its 24 keys in the back end's order; absent values are null, never missing. */
export function missao(campos: Partial<MissionView> = {}): MissionView {
  return {
    seq: 1, id: 7, project_id: 1, project_name: 'proj1', pedido: '', estado: 'planejando', agente_maestro: 'claude',
    painel_maestro: null, erro: null, aviso: null, tarefas: [], base_branch: 'main', integracao: null, conflito: null,
    merge_commit: null, limpeza: null, criada_em: 1_700_000_000, anexos: [], aceite_final: null, consolidacao: null,
    painel_consolidacao: null, consolidacao_viva: false, recursos: [], avisos_gerais: [],
    ...campos,
  };
}

export function recurso(campos: Partial<RecursoView> & { nome: string }): RecursoView {
  return { descricao: '', simultaneas: 1, usando: null, fila: [], ...campos };
}

export const CONFIG_MAESTRO: MaestroConfigView = {
  global: {
    agente: { agente: 'claude', modelo: null, esforco: null },
    tipos: [
      { nome: 'backend', descricao: 'Servidor', agente: 'codex', modelo: 'gpt-5', esforco: 'high' },
      { nome: 'ui', descricao: 'Telas', agente: 'claude', modelo: null, esforco: null },
    ],
  },
  projeto: { tipos: [{ nome: 'UI', descricao: 'Telas do projeto', agente: 'opencode', modelo: null, esforco: null }], modelo: null, esforco: null },
  maestro_projeto: null,
  problemas_projeto: [],
  catalogo: { claude: [{ id: 'claude-opus-4', rotulo: 'Opus 4' }], codex: [{ id: 'gpt-5', rotulo: 'GPT-5' }] },
  aceita_esforco: { claude: true, codex: true, antigravity: false, opencode: false },
  catalogo_lido_em: 1_700_000_000,
};

export const DIFF_TAREFA: DiffSummary = {
  base: 'a1b2c3d', head: 'e4f5a6b', adds: 3, dels: 1,
  arquivos: [
    { path: 'src/app.ts', old_path: null, status: 'modified', adds: 2, dels: 1 },
    { path: 'novo.txt', old_path: 'velho.txt', status: 'renamed', adds: 1, dels: 0 },
    { path: 'logo.png', old_path: null, status: 'added', adds: null, dels: null },
  ],
};

export const DIFF_ARQUIVO: FileDiff = {
  path: 'src/app.ts', truncado: false, binario: false,
  texto: [
    'diff --git a/src/app.ts b/src/app.ts', 'index 1111111..2222222 100644', '--- a/src/app.ts', '+++ b/src/app.ts',
    '@@ -10,3 +12,4 @@ export function main() {', ' const x = 1;', '-let a = 1;', '+let b = 1;', '+let c = 2;', ' return x;', '',
  ].join('\n'),
};

/** The refusals the screens recognise, as the back end words them in each language. */
export const RECUSAS = {
  sujo: 'dirty',
  aprovar: { pt: 'aceite falhou; confirme para aprovar mesmo assim', en: 'verification failed; confirm to approve anyway' },
  descartar: { pt: 'descartar também as tarefas 3, 4?', en: 'discard tasks 3, 4 too?' },
  aceiteFinal: { pt: 'defina o aceite final antes de consolidar', en: 'set the final acceptance before consolidating' },
  naoAprovavel: { pt: 'esta tarefa não pode ser aprovada agora', en: 'this task cannot be approved right now' },
  falta: {
    pt: 'aprove ou descarte todas as tarefas antes de consolidar (falta: 2)',
    en: 'approve or discard every task before consolidating (remaining: 2)',
  },
  levarSujo: { pt: 'há mudanças não commitadas na pasta do projeto', en: 'there are uncommitted changes in the project folder' },
  planoVazio: { pt: 'o plano não tem nenhuma tarefa', en: 'the plan has no tasks' },
} as const;

/**
 * A mission's whole life played by the scripted back end: every mission command
 * answers the next `MissionView` and pushes it as `mission-changed`, like the
 * real one. The steps the agents take by themselves (the plan arriving, tasks
 * finishing) are methods the test calls.
 */
export class VidaDeMissao {
  m: MissionView;
  sujo = true;

  constructor(private readonly t: TransporteFalso, campos: Partial<MissionView> = {}) {
    this.m = missao(campos);
    const r = t.respostas;
    r['missions'] = () => [this.m];
    r['mission_can_start'] = { ok: true, motivo: null, remedio: null, pergunta: false };
    r['uso_ingerir'] = { novos: 0, arquivos: 0, erros: [] };
    r['mission_new'] = () => this.mudar({ estado: 'planejando' });
    r['mission_plan'] = (a: Args) => {
      if (!String(a['pedido']).trim()) throw 'escreva o pedido';
      return this.mudar({ pedido: String(a['pedido']), agente_maestro: a['agente'] as AgentKind, painel_maestro: `zd-${this.m.id}-maestro` });
    };
    r['mission_save_plan'] = (a: Args) => {
      if (this.m.estado !== 'plano_pronto') throw 'o plano só pode ser editado com o plano pronto';
      const tarefas = (a['tasks'] as TaskView[]).map((x) => tarefa({ ...x, titulo: x.titulo.trim(), descricao: x.descricao.trim() }));
      if (!tarefas.length) throw RECUSAS.planoVazio.pt;
      const aceite = a['aceiteFinal'] as string | null;
      return this.mudar({ tarefas, ...(aceite !== null ? { aceite_final: aceite } : {}) });
    };
    r['mission_replan'] = () => this.mudar({ estado: 'planejando' });
    r['mission_execute'] = (a: Args) => {
      if (!a['force'] && this.sujo) throw RECUSAS.sujo;
      return this.mudar({
        estado: 'executando',
        tarefas: this.m.tarefas.map((x) => ({ ...x, estado: 'trabalhando', painel: `zd-${this.m.id}-t${x.id}`, vivo: true,
          branch: `zd-${this.m.id}-${x.id}`, worktree: `/tmp/wt/${x.id}` })),
      });
    };
    r['task_approve'] = (a: Args) => {
      const x = this.tarefa(Number(a['task']));
      if (x.estado !== 'em_revisao') throw RECUSAS.naoAprovavel.pt;
      if (x.aceite_resultado === 'falhou' && !a['force']) throw RECUSAS.aprovar.pt;
      return this.mudarTarefa(x.id, { estado: 'aprovada' });
    };
    r['task_unapprove'] = (a: Args) => this.mudarTarefa(Number(a['task']), { estado: 'em_revisao' });
    r['task_request_changes'] = (a: Args) =>
      this.mudarTarefa(Number(a['task']), { estado: 'trabalhando', ajustes: [String(a['comentario'])] });
    r['task_discard'] = (a: Args) => this.mudarTarefa(Number(a['task']), { estado: 'descartada' });
    r['task_retry'] = (a: Args) => this.mudarTarefa(Number(a['task']), { estado: 'trabalhando', vivo: true });
    r['task_mark_ready'] = (a: Args) => this.mudarTarefa(Number(a['task']), { estado: 'em_revisao', vivo: false });
    r['task_run_acceptance'] = (a: Args) => this.mudarTarefa(Number(a['task']), { estado: 'testando', vivo: true });
    r['missao_tarefa_aceite'] = (a: Args) => this.mudarTarefa(Number(a['task']), { aceite: String(a['aceite']) });
    r['task_diff'] = DIFF_TAREFA;
    r['task_diff_file'] = (a: Args) => ({ ...DIFF_ARQUIVO, path: String(a['path']) });
    r['mission_diff'] = DIFF_TAREFA;
    r['mission_diff_file'] = (a: Args) => ({ ...DIFF_ARQUIVO, path: String(a['path']) });
    r['missao_aceite_final'] = (a: Args) => this.mudar({ aceite_final: String(a['aceite']) });
    r['missao_consolidar'] = () => {
      if (!this.m.aceite_final?.trim()) throw RECUSAS.aceiteFinal.pt;
      return this.mudar({
        estado: 'consolidando', painel_consolidacao: `zd-${this.m.id}-consolidacao`, consolidacao_viva: true,
        integracao: { branch: `zd-${this.m.id}-integracao`, worktree: `/tmp/wt/integracao-${this.m.id}`, commit: null, base_ref: null },
      });
    };
    r['missao_branches_destino'] = ['main', 'dev'];
    r['missao_destino_levar'] = (a: Args) => this.mudar({ base_branch: String(a['branch']) });
    r['missao_destino_novo'] = (a: Args) => this.mudar({ base_branch: String(a['nome']) });
    r['mission_back_to_review'] = () => this.mudar({ estado: 'executando', consolidacao: null });
    r['missao_consolidacao_ajuste'] = () => this.mudar({ consolidacao_viva: true });
    r['missao_rodar_aceite_final'] = () => this.mudar({ consolidacao_viva: true });
    r['mission_merge_final'] = () => {
      if (this.sujo) throw RECUSAS.levarSujo.pt;
      return this.mudar({
        estado: 'concluida', merge_commit: '0123456789abcdef0123456789abcdef01234567',
        tarefas: this.m.tarefas.map((x) => (x.estado === 'aprovada' ? { ...x, estado: 'integrada' } : x)),
      });
    };
    r['mission_cleanup'] = () => this.mudar({
      limpeza: {
        removidos: this.m.tarefas.map((x) => x.worktree ?? '').filter(Boolean), mantidos: [],
        branches_apagados: this.m.tarefas.map((x) => x.branch ?? '').filter(Boolean),
      },
    });
    r['mission_remove_worktree'] = (a: Record<string, unknown>) => {
      const l = this.m.limpeza!;
      return this.mudar({
        limpeza: { ...l, mantidos: l.mantidos.filter((k) => k.caminho !== a['caminho']), removidos: [...l.removidos, String(a['caminho'])] },
      });
    };
    r['mission_close_tab'] = (a: Record<string, unknown>) => {
      if (['conflito_integracao', 'conflito_final'].includes(this.m.estado)) {
        if (!a['force']) throw 'conflict';
        this.mudar({ estado: this.m.estado === 'conflito_final' ? 'consolidada' : 'cancelada', conflito: null });
        return null;
      }
      if (['planejando', 'plano_pronto', 'executando', 'consolidando'].includes(this.m.estado)) this.mudar({ estado: 'cancelada' });
      return null;
    };
    r['maestro_config_ler'] = CONFIG_MAESTRO;
    r['uso_relatorio'] = { linhas: [], total: linhaUso('', 0), cotacao: 5 };
  }

  tarefa(id: number): TaskView {
    const x = this.m.tarefas.find((t) => t.id === id);
    if (!x) throw 'tarefa não encontrada';
    return x;
  }

  /** The maestro wrote its plan. */
  planoPronto(tarefas: TaskView[] = [tarefa({ id: 1, titulo: 'Ler o arquivo' }), tarefa({ id: 2, titulo: 'Escrever o teste', depende_de: [1] })]): MissionView {
    return this.mudar({ estado: 'plano_pronto', tarefas });
  }

  /** A task's agent finished and its acceptance ran with the given exit code (null: no acceptance). */
  terminou(id: number, codigo: number | null): MissionView {
    return this.mudarTarefa(id, {
      estado: 'em_revisao', vivo: false, commits: [`abc${id}def tarefa ${id}`],
      aceite_resultado: codigo === null ? 'sem_teste' : codigo === 0 ? 'passou' : 'falhou', aceite_codigo: codigo,
    });
  }

  /** The consolidation agent finished and the final acceptance exited with the code. */
  consolidou(codigo: number): MissionView {
    return this.mudar({
      estado: 'consolidada', consolidacao_viva: false,
      consolidacao: { resumo: 'juntei tudo', motivo: null, aceite_codigo: codigo, aceite_sem_saida: false, sem_agente: false, aceite_rodou: true },
    });
  }

  mudar(campos: Partial<MissionView>): MissionView {
    this.m = { ...this.m, ...campos, seq: this.m.seq + 1 };
    this.t.emitir('mission-changed', this.m);
    return this.m;
  }

  mudarTarefa(id: number, campos: Partial<TaskView>): MissionView {
    this.tarefa(id);
    return this.mudar({ tarefas: this.m.tarefas.map((x) => (x.id === id ? { ...x, ...campos } : x)) });
  }
}

export function linhaUso(chave: string, usd: number, semPreco = false) {
  return {
    rotulo: chave, chave, tokens: { entrada: 0, saida: 0, cache_lido: 0, cache_escrito: 0 },
    equivalente_usd: usd, exato_usd: 0, rateio_usd: 0, sem_preco: semPreco,
  };
}

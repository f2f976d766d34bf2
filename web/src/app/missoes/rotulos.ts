import { formatarHora } from '../i18n/formatar';
import type { PausaUso, RecursoView, TaskView } from '../ipc/tipos';
import { textoMissao as T } from './textos-missao';

export const AGENTES_MISSAO = [
  { kind: 'claude', label: 'Claude Code' },
  { kind: 'codex', label: 'Codex' },
  { kind: 'antigravity', label: 'Antigravity' },
  { kind: 'opencode', label: 'OpenCode' },
] as const;

/** The agent's display name; an unknown kind shows as it came. */
export function rotuloAgente(kind: string): string {
  return AGENTES_MISSAO.find((a) => a.kind === kind)?.label ?? kind;
}

const CHAVE_MISSAO: Record<string, string> = {
  planejando: 'mPlanejando', plano_pronto: 'mPlanoPronto', executando: 'mExecutando', consolidando: 'mConsolidando',
  conflito_integracao: 'mConflitoIntegracao', consolidada: 'mConsolidada', consolidacao_incompleta: 'mConsolidacaoIncompleta',
  voltando: 'mVoltando', levando: 'mLevando', conflito_final: 'mConflitoFinal', limpando: 'mLimpando',
  concluida: 'mConcluida', cancelada: 'mCancelada',
};

const CHAVE_TAREFA: Record<string, string> = {
  aguardando: 'tAguardando', na_fila: 'tNaFila', preparando: 'tPreparando', trabalhando: 'tTrabalhando',
  esperando_voce: 'tEsperandoVoce', pronta: 'tPronta', bloqueada: 'tBloqueada', falhou: 'tFalhou',
  preparo_falhou: 'tPreparoFalhou', conflito_nas_dependencias: 'tConflitoDependencias', testando: 'tTestando',
  em_revisao: 'tEmRevisao', aprovada: 'tAprovada', descartada: 'tDescartada', integrada: 'tIntegrada',
  pausada_por_uso: 'tPausadaPorUso',
};

const CUMPRIDA = new Set(['pronta', 'testando', 'em_revisao', 'aprovada', 'integrada']);
const MAX_AJUSTES_AUTOMATICOS = 3;

export function rotuloEstadoMissao(estado: string): string {
  return CHAVE_MISSAO[estado] ? T(CHAVE_MISSAO[estado]) : estado;
}

export function rotuloEstadoTarefa(estado: string): string {
  return CHAVE_TAREFA[estado] ? T(CHAVE_TAREFA[estado]) : estado;
}

export function dependenciaCumprida(estado: string): boolean {
  return CUMPRIDA.has(estado);
}

export function textoEstadoTarefa(tarefa: TaskView, tarefas: TaskView[]): string {
  if (tarefa.estado === 'aguardando') {
    const abertas = tarefa.depende_de.filter((d) => {
      const dep = tarefas.find((t) => t.id === d);
      return !dep || !dependenciaCumprida(dep.estado);
    });
    return abertas.length ? T('esperandoIds', { ids: abertas.join(', ') }) : rotuloEstadoTarefa('aguardando');
  }
  if (tarefa.estado === 'trabalhando' && tarefa.conflito_dependencias) return T('resolvendoConflito');
  if (tarefa.estado === 'trabalhando' && tarefa.ajustes_automaticos) {
    return T('ajusteAutomatico', { n: tarefa.ajustes_automaticos, max: MAX_AJUSTES_AUTOMATICOS });
  }
  if (tarefa.aguarda_confirmacao) return T('aguardandoConfirmacao');
  if (tarefa.motivo) return T('estadoComMotivo', { estado: rotuloEstadoTarefa(tarefa.estado), motivo: tarefa.motivo });
  return rotuloEstadoTarefa(tarefa.estado);
}

export interface ContextoRecursos { recursos: RecursoView[]; missao: number | null; agora: number; }

function daTarefa(entrada: { missao: number; tarefa: number }, tarefa: TaskView, missao: number | null): boolean {
  return entrada.tarefa === tarefa.id && (missao === null || entrada.missao === missao);
}

export function textoRecursoTarefa(tarefa: TaskView, texto: string, ctx: ContextoRecursos): string {
  if (tarefa.esperando_recurso) return T('esperandoRecurso', { nome: tarefa.esperando_recurso });
  const segurando = ctx.recursos.find((r) => r.usando && daTarefa(r.usando, tarefa, ctx.missao));
  if (segurando?.usando) {
    return T('usandoRecurso', { estado: texto, nome: segurando.nome, tempo: duracaoTexto(ctx.agora - segurando.usando.desde) });
  }
  for (const r of ctx.recursos) {
    const i = r.fila.findIndex((f) => daTarefa(f, tarefa, ctx.missao));
    if (i >= 0) return T('naFilaDoRecurso', { estado: texto, nome: r.nome, posicao: i + 1 });
  }
  return '';
}

export function rotuloTarefa(tarefa: TaskView, tarefas: TaskView[], ctx?: ContextoRecursos): string {
  const texto = textoEstadoTarefa(tarefa, tarefas);
  return (ctx && textoRecursoTarefa(tarefa, texto, ctx)) || texto;
}

export function duracaoTexto(segundos: number): string {
  const m = Math.floor(Math.max(0, segundos) / 60);
  if (m < 1) return T('tempoMenosMin');
  if (m < 60) return T('tempoMin', { n: m });
  return T('tempoHoraMin', { h: Math.floor(m / 60), m: String(m % 60).padStart(2, '0') });
}

export function quemUsa(missao: number, tarefa: number, atual: number | null): string {
  const curto = tarefa === 0 ? T('consolidacaoCurta') : `#${tarefa}`;
  return atual === null || atual === missao ? curto : T('outraMissao', { missao, tarefa: curto });
}

export function seloAceite(tarefa: TaskView): string {
  switch (tarefa.aceite_resultado) {
    case 'passou': return T('aceitePassou');
    case 'falhou':
      return tarefa.aceite_codigo != null ? T('aceiteFalhouCodigo', { codigo: tarefa.aceite_codigo }) : T('aceiteFalhou');
    case 'sem_teste': return T('semTeste');
    case 'interrompido': return T('aceiteInterrompido');
    default: return '';
  }
}

export function textoPausa(pausa: PausaUso): string {
  const params = {
    nome: rotuloAgente(pausa.provedor),
    pct: Math.round(pausa.pct),
    estimado: pausa.origem === 'estimado' ? T('estimado') : '',
  };
  return T(pausa.janela === '5h' ? 'pausaCinco' : 'pausaSemanal', params);
}

export function horaReinicio(segundos: number): string {
  return formatarHora(segundos * 1000);
}

export interface AcoesTarefa { aceite: boolean; tentar: boolean; pronta: boolean; vscode: boolean; }

const PODE_TENTAR = new Set(['falhou', 'preparo_falhou', 'bloqueada', 'conflito_nas_dependencias', 'trabalhando', 'esperando_voce']);
const PODE_PRONTA = new Set(['trabalhando', 'esperando_voce', 'bloqueada', 'falhou', 'conflito_nas_dependencias']);

export function acoes(tarefa: TaskView): AcoesTarefa {
  return {
    aceite: tarefa.estado === 'em_revisao' && !!tarefa.aceite?.trim(),
    tentar: PODE_TENTAR.has(tarefa.estado),
    pronta: PODE_PRONTA.has(tarefa.estado),
    vscode: !!tarefa.worktree,
  };
}

export function outros(agente: string): { kind: string; label: string }[] {
  return AGENTES_MISSAO.filter((a) => a.kind !== agente);
}

import type { AgentState, MissionView, Node, TaskView } from '../ipc/tipos';
import { paineisDe } from './arvore';

export interface Badge { working: number; waiting: boolean; }
export const SEM_BADGE: Badge = { working: 0, waiting: false };

export function paneBadge(layout: Node, states: Record<string, AgentState | undefined>): Badge {
  const paineis = paineisDe(layout);
  return {
    working: paineis.filter((p) => states[p.id] === 'working').length,
    waiting: paineis.some((p) => states[p.id] === 'waiting'),
  };
}

export function taskAsksForYou(t: TaskView): boolean {
  return (
    t.estado === 'esperando_voce' ||
    t.estado === 'em_revisao' ||
    t.estado === 'pausada_por_uso' ||
    (t.estado === 'conflito_nas_dependencias' && !t.conflito_dependencias)
  );
}

const ESTADOS_QUE_PEDEM = new Set(['plano_pronto', 'consolidada', 'consolidacao_incompleta', 'conflito_integracao', 'conflito_final']);

export function missionStateAsksForYou(m: MissionView): boolean {
  return ESTADOS_QUE_PEDEM.has(m.estado);
}

export function missionAsksForYou(m: MissionView): boolean {
  if (m.estado === 'concluida' || m.estado === 'cancelada') return false;
  return missionStateAsksForYou(m) || m.tarefas.some(taskAsksForYou);
}

export function missionBadge(m: MissionView): Badge {
  return { working: m.tarefas.filter((t) => t.estado === 'trabalhando').length, waiting: missionAsksForYou(m) };
}

export function somarBadges(...badges: Badge[]): Badge {
  return badges.reduce((a, b) => ({ working: a.working + b.working, waiting: a.waiting || b.waiting }), SEM_BADGE);
}

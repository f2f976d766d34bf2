import type { AgentKind, AgentState } from '../ipc/tipos';
import { textoComum } from '../i18n/textos-comuns';

export interface OpcaoAgente { kind: AgentKind | null; label: string; }

/** Every agent picker lists them in this order; null is a plain shell. */
export const OPCOES_AGENTE: readonly OpcaoAgente[] = [
  { kind: null, label: 'Shell' },
  { kind: 'claude', label: 'Claude Code' },
  { kind: 'codex', label: 'Codex' },
  { kind: 'antigravity', label: 'Antigravity' },
  { kind: 'opencode', label: 'OpenCode' },
];

/** Display name of a pane's agent; an unknown or missing kind is the shell. */
export function nomeDoAgente(kind: string | null | undefined): string {
  return OPCOES_AGENTE.find((o) => o.kind === (kind || null))?.label ?? 'Shell';
}

const CHAVE_ESTADO: Record<AgentState, string> = {
  starting: 'estadoIniciando',
  working: 'estadoTrabalhando',
  waiting: 'estadoEsperando',
  idle: 'estadoPronto',
  exited: 'estadoEncerrado',
};

export function rotuloEstadoAgente(estado?: string | null): string | undefined {
  if (!estado) return '';
  const chave = CHAVE_ESTADO[estado as AgentState];
  return chave ? textoComum(chave) : undefined;
}

import type { OperacoesMissao } from '../missoes/operacoes';

type Operacao = keyof OperacoesMissao;

/** One call on the shown mission screen, as data, so the state can ask it without holding the screen. */
export type PedidoAMissao = { [K in Operacao]: { op: K; args: Parameters<OperacoesMissao[K]> } }[Operacao];

export function cumprirNaTela(tela: OperacoesMissao, p: PedidoAMissao): void {
  (tela[p.op] as (...args: unknown[]) => void).apply(tela, p.args);
}

const DA_MISSAO: Record<string, PedidoAMissao> = {
  'mission-consolidate': { op: 'consolidar', args: [] },
  'mission-diff': { op: 'verConjunto', args: [] },
  'mission-merge-final': { op: 'levar', args: [] },
  'mission-conflict-continue': { op: 'continuarMerge', args: [] },
  'mission-conflict-abort': { op: 'abortarMerge', args: [] },
  'mission-cleanup': { op: 'limpar', args: [] },
};

const DA_TAREFA: Record<string, (tarefa: number) => PedidoAMissao> = {
  'task-retry': (x) => ({ op: 'tentar', args: [x] }),
  'task-ready': (x) => ({ op: 'marcarPronta', args: [x] }),
  'task-vscode': (x) => ({ op: 'abrirVscode', args: [x] }),
  'task-acceptance': (x) => ({ op: 'rodarAceite', args: [x] }),
  'task-approve': () => ({ op: 'aprovar', args: [] }),
  'task-changes': () => ({ op: 'pedirAjuste', args: [] }),
  'task-diff': () => ({ op: 'verDiff', args: [] }),
};

const TENTAR_COM = 'task-retry:';

/**
 * What a palette command asks of the mission screen: undefined when the
 * command is not the screen's, null when it is but there is no task to act on.
 */
export function pedidoDoComando(id: string, tarefa: number | null): PedidoAMissao | null | undefined {
  if (DA_MISSAO[id]) return DA_MISSAO[id];
  if (!DA_TAREFA[id] && !id.startsWith(TENTAR_COM)) return undefined;
  if (tarefa === null) return null;
  return id.startsWith(TENTAR_COM) ? { op: 'tentar', args: [tarefa, id.slice(TENTAR_COM.length)] } : DA_TAREFA[id](tarefa);
}

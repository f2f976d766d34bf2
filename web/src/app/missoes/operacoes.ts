/** What the shell asks of the shown mission screen, for its palette commands and Escape. */
export interface OperacoesMissao {
  tentar(tarefa: number, agente?: string | null): void;
  marcarPronta(tarefa: number): void;
  abrirVscode(tarefa: number): void;
  rodarAceite(tarefa: number): void;
  aprovar(): void;
  pedirAjuste(): void;
  verDiff(): void;
  verConjunto(): void;
  consolidar(): void;
  levar(): void;
  limpar(): void;
  continuarMerge(): void;
  abortarMerge(): void;
  fecharConfirmacoes(): void;
}

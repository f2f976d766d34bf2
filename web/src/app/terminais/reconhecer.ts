// Recognises what the terminal widget sends by itself and filters the copy and paste keys.

const ATRIBUTOS = /^\x1b\[[?>][\d;]*c$/; // device attributes
const POSICAO_ESTENDIDA = /^\x1b\[\?\d+;\d+(;\d+)?R$/; // extended cursor position
const RELATORIOS = [
  /^\x1b\[[IO]$/, // focus in / out
  /^\x1b\[<\d+;\d+;\d+[Mm]$/, // SGR mouse
  /^\x1b\[M[\s\S]{3}$/, // legacy mouse: three raw characters
  ATRIBUTOS,
  POSICAO_ESTENDIDA,
];
const RESPOSTAS = [ATRIBUTOS, POSICAO_ESTENDIDA, /^\x1b\[\d+;\d+R$/];

/** True when the whole input is the widget's answer to a query the program sent. */
export function isTerminalReply(data: string): boolean {
  return RESPOSTAS.some((r) => r.test(data));
}

/** True when the whole input is a report the widget produced, not something the user typed. */
export function isAutomaticReport(data: string): boolean {
  return RELATORIOS.some((r) => r.test(data));
}

export interface TeclaDoFiltro {
  type: string;
  key: string;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  preventDefault(): void;
}

export interface SelecaoDoTerminal {
  hasSelection(): boolean;
  getSelection(): string;
}

/**
 * Builds the widget's key filter for Ctrl+Shift+C / Ctrl+Shift+V: answers whether
 * the widget may handle the event. Paste is left to the web view's own paste
 * action, which arrives as a paste event; plain Ctrl+C still reaches the program.
 */
export function copyPasteKey(term: SelecaoDoTerminal, copiar: (texto: string) => Promise<void>) {
  return (e: TeclaDoFiltro): boolean => {
    if (!e.ctrlKey || !e.shiftKey || e.altKey || e.metaKey) return true;
    const k = e.key.toLowerCase();
    if (k !== 'c' && k !== 'v') return true;
    if (k === 'c' && e.type === 'keydown') {
      const texto = term.hasSelection() ? term.getSelection() : '';
      if (texto) copiar(texto).catch(() => console.error('copiar falhou'));
      e.preventDefault();
    }
    return false;
  };
}

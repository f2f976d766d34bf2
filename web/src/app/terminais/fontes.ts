import type { ITerminalOptions } from '@xterm/xterm';
import type { Settings } from '../ipc/tipos';

export type FonteDoTerminal = Pick<Settings, 'terminalFont' | 'terminalWeight' | 'terminalSize'>;

/** The chosen font first, then monospace fallbacks for glyphs it lacks. */
export function monoFontFamily(fonte: string): string {
  return `"${fonte}", ui-monospace, Menlo, monospace`;
}

export function setFont(opcoes: ITerminalOptions, s: FonteDoTerminal): void {
  opcoes.fontFamily = monoFontFamily(s.terminalFont);
  opcoes.fontWeight = s.terminalWeight as ITerminalOptions['fontWeight'];
  opcoes.fontSize = s.terminalSize;
}

/** A size one step away (within 10..20) that makes the widget measure its cell again. */
export function tamanhoVizinho(tamanho: number): number {
  return tamanho === 20 ? 19 : tamanho + 1;
}

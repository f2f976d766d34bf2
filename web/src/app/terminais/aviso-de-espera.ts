import { semControles } from './colagem';

/**
 * Why a pane's start waits (a slow login profile), written where the widget's
 * cursor is. It is no program's output, so it goes again before the start's
 * history or error is written: the cursor goes back where it was and what the
 * line covered is erased.
 */
export function avisoDeEspera(texto: string): string {
  return `\x1b7\x1b[2m${semControles(texto)}\x1b[0m`;
}

export const TIRAR_AVISO_DE_ESPERA = '\x1b8\x1b[J';

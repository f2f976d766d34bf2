// ESC, the C0 controls other than TAB, LF and CR, and the C1 controls.
const CONTROLES = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\u0080-\u009F]/g;

/**
 * What a terminal may receive of a text typed or pasted on someone's behalf:
 * every control it would act on removed, the rest kept as it is. Without ESC
 * no sequence can start, so a paste marker cannot survive in the text nor
 * form again out of what is left around one. The back end strips its typed
 * texts by the same rule.
 */
export function semControles(texto: string): string {
  return texto.replace(CONTROLES, '');
}

/** Text wrapped as a bracketed paste, so the program in the terminal takes it as pasted and does not run it. */
export function colagem(texto: string): string {
  return `\x1b[200~${semControles(texto)}\x1b[201~`;
}

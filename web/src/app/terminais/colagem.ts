/** Text wrapped as a bracketed paste, so the program in the terminal takes it as pasted and does not run it. */
export function colagem(texto: string): string {
  return `\x1b[200~${texto}\x1b[201~`;
}

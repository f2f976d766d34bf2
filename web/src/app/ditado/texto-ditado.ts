import type { EstadoModelo } from '../ipc/tipos';

// Control characters other than tab: line feeds and escapes must not reach a terminal as keys. The C1 block goes
// too: a program echoing U+009B or U+009D back would have the terminal run it as the start of a control sequence.
const CONTROLES = /[\x00-\x08\x0a-\x1f\x7f-\x9f]+/g;
const BRANCOS = / {2,}/g;

/** Every run of control characters (tab kept, C1 included) becomes one blank, then every run of blanks one blank. */
export function cleanDictatedText(texto: string): string {
  return texto.replace(CONTROLES, ' ').replace(BRANCOS, ' ');
}

/**
 * The text trimmed, with one blank in front when it follows something that
 * does not end in white space; empty when nothing is left.
 */
export function joinDictatedPiece(anterior: string | null, texto: string): string {
  const peca = texto.trim();
  if (!peca) return '';
  return anterior && !/\s$/u.test(anterior) ? ` ${peca}` : peca;
}

/** The download's whole percentage while the model downloads, else null; 0 while the total is unknown. */
export function percentualDoModelo(modelo: EstadoModelo | null): number | null {
  const b = modelo?.baixando;
  if (!b) return null;
  const [feitos, total] = b;
  return total > 0 ? Math.round((feitos / total) * 100) : 0;
}

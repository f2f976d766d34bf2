/** A piece of a shown text: as written, or one character shown by its code point ("U+202E"). */
export interface Trecho { texto: string; marcado: boolean; }

/**
 * Characters that read otherwise than they run: controls, format characters
 * (bidi overrides, isolates and marks, zero-width ones), separators and spaces
 * other than the plain one (bash does not split words on them), whatever
 * Unicode says is drawn as nothing (fillers, variation selectors, tags),
 * the blank braille pattern, and lone surrogates.
 */
const ENGANOSOS = /[\p{Cc}\p{Cf}\p{Cs}\p{Zl}\p{Zp}\p{Zs}\p{Default_Ignorable_Code_Point}\u2800]/u;

const codigo = (c: string) => `U+${c.codePointAt(0)!.toString(16).toUpperCase().padStart(4, '0')}`;

/**
 * Splits `texto` so that each such character stands alone by its code, and
 * never reaches the page itself (an override left in would reorder what is
 * shown). The plain space stays as it is; with `quebras` so do tab and line
 * feed, for a text shown with its lines, where they are what they seem.
 */
export function marcarInvisiveis(texto: string, quebras = false): Trecho[] {
  const trechos: Trecho[] = [];
  let simples = '';
  for (const c of texto) {
    const visivel = c === ' ' || (quebras && (c === '\n' || c === '\t')) || !ENGANOSOS.test(c);
    if (visivel) {
      simples += c;
      continue;
    }
    if (simples) trechos.push({ texto: simples, marcado: false });
    simples = '';
    trechos.push({ texto: codigo(c), marcado: true });
  }
  if (simples) trechos.push({ texto: simples, marcado: false });
  return trechos;
}

export const temInvisiveis = (texto: string, quebras = false) => marcarInvisiveis(texto, quebras).some((t) => t.marcado);

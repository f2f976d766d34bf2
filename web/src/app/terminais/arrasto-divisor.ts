export interface Caixa { left: number; top: number; width: number; height: number; }

export const RATIO_MIN = 0.1;
export const RATIO_MAX = 0.9;

/** Where the pointer puts a split's divider, as side a's share, held to 0.1 .. 0.9. */
export function ratioDoPonteiro(caixa: Caixa, linha: boolean, x: number, y: number): number {
  const bruto = linha ? (x - caixa.left) / caixa.width : (y - caixa.top) / caixa.height;
  if (!Number.isFinite(bruto)) return RATIO_MIN;
  return Math.min(RATIO_MAX, Math.max(RATIO_MIN, bruto));
}

/**
 * A dragged ratio stands until the host hands a tree with another ratio for the
 * split: a refused ratio command leaves the divider where it was dropped.
 */
export interface Arrastado { ratio: number; ratioDaArvore: number; }

export function ratioMostrado(ratioDaArvore: number, arrastado: Arrastado | null): number {
  return arrastado && arrastado.ratioDaArvore === ratioDaArvore ? arrastado.ratio : ratioDaArvore;
}

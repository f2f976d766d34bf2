export const LIMIAR_ARRASTO_PX = 5;
export const BORDA_ROLAGEM_PX = 24;
export const PASSO_ROLAGEM_PX = 12;

export interface Alvo { i: number; antes: boolean; }
export interface CaixaAba { left: number; right: number; }

/** Where a tab dropped at x lands: before the first tab whose middle lies right of x, else after. */
export function alvoDoArrasto(x: number, caixas: CaixaAba[]): Alvo {
  for (let i = 0; i < caixas.length; i++) {
    const { left, right } = caixas[i];
    if (x < (left + right) / 2) return { i, antes: true };
    if (x < right) return { i, antes: false };
  }
  return { i: Math.max(caixas.length - 1, 0), antes: false };
}

/** The dragged tab's new index, or null when the drop leaves it in place. */
export function novoIndice(arrastado: number, alvo: Alvo): number | null {
  let destino = alvo.i + (alvo.antes ? 0 : 1);
  if (destino > arrastado) destino -= 1;
  return destino === arrastado ? null : destino;
}

export function mover<T>(lista: T[], de: number, para: number): T[] {
  const r = [...lista];
  const [item] = r.splice(de, 1);
  r.splice(para, 0, item);
  return r;
}

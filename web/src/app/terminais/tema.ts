import type { ITheme } from '@xterm/xterm';

// The widget paints with concrete colours, while the page's palette is written
// with variables and colour mixes: each entry is resolved once, through the
// page's own style engine and a one-pixel canvas.
const mistura = (cor: string, outra: string, pct: number) => `color-mix(in oklch, ${cor} ${pct}%, ${outra})`;
const vivo = (cor: string) => mistura(cor, 'var(--color-ink)', 75);

const BASE = {
  red: 'var(--state-exited)',
  green: 'var(--state-idle)',
  yellow: 'var(--state-waiting)',
  blue: 'var(--accent-text)',
  magenta: mistura('var(--state-exited)', 'var(--primary)', 50),
  cyan: 'var(--state-working)',
};

export const TEMA_DO_TERMINAL: Record<keyof ITheme & string, string> = {
  background: 'var(--color-term)',
  foreground: 'var(--color-ink)',
  cursor: 'var(--color-ink)',
  cursorAccent: 'var(--color-term)',
  selectionBackground: 'var(--accent)',
  black: 'var(--color-surface-2)',
  ...BASE,
  white: 'var(--color-ink-2)',
  brightBlack: 'var(--color-ink-3)',
  brightWhite: 'var(--color-ink)',
  brightRed: vivo(BASE.red),
  brightGreen: vivo(BASE.green),
  brightYellow: vivo(BASE.yellow),
  brightBlue: vivo(BASE.blue),
  brightMagenta: vivo(BASE.magenta),
  brightCyan: vivo(BASE.cyan),
} as Record<keyof ITheme & string, string>;

export function escreverCor(r: number, g: number, b: number, a: number): string {
  return a === 255 ? `rgb(${r}, ${g}, ${b})` : `rgba(${r}, ${g}, ${b}, ${(a / 255).toFixed(3)})`;
}

export type Pintor = ((cor: string) => [number, number, number, number]) | null;

/** A 1 x 1 canvas that reads back the pixel a colour paints; null without a 2D context. */
export function criarPintor(): Pintor {
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = 1;
  let ctx: CanvasRenderingContext2D | null = null;
  try {
    ctx = canvas.getContext('2d', { willReadFrequently: true });
  } catch {
    ctx = null;
  }
  if (!ctx) return null;
  return (cor) => {
    ctx.clearRect(0, 0, 1, 1);
    ctx.fillStyle = cor;
    ctx.fillRect(0, 0, 1, 1);
    const [r, g, b, a] = ctx.getImageData(0, 0, 1, 1).data;
    return [r, g, b, a];
  };
}

export function resolveCssColor(expressao: string, pintor: Pintor): string {
  const el = document.createElement('span');
  el.style.display = 'none';
  el.style.color = expressao;
  document.body.append(el);
  const computada = getComputedStyle(el).color || expressao;
  el.remove();
  if (!pintor) return computada;
  const [r, g, b, a] = pintor(computada);
  return escreverCor(r, g, b, a);
}

export function terminalTheme(): ITheme {
  const pintor = criarPintor();
  const tema: Record<string, string> = {};
  for (const [chave, expressao] of Object.entries(TEMA_DO_TERMINAL)) tema[chave] = resolveCssColor(expressao, pintor);
  return tema as ITheme;
}

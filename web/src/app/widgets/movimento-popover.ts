/** The motion of popovers and menus: a short fade and scale, sliding in from where their trigger is. */
export const DURACAO_POPOVER_MS = 150;
export const CURVA_POPOVER = 'cubic-bezier(.4, 0, .2, 1)';
const DESLIZE_PX = 8;
const ESCALA = 0.95;

/** Where the trigger lies relative to the popover. */
export type LadoDoGatilho = 'baixo' | 'cima' | 'esquerda' | 'direita';

const DESLOCAMENTO: Record<LadoDoGatilho, string> = {
  baixo: `translateY(${DESLIZE_PX}px)`, cima: `translateY(-${DESLIZE_PX}px)`,
  esquerda: `translateX(-${DESLIZE_PX}px)`, direita: `translateX(${DESLIZE_PX}px)`,
};

export function quadrosDeAbertura(lado: LadoDoGatilho): Keyframe[] {
  return [
    { opacity: 0, transform: `${DESLOCAMENTO[lado]} scale(${ESCALA})` },
    { opacity: 1, transform: 'none' },
  ];
}

export const QUADROS_DE_FECHAMENTO: Keyframe[] = [
  { opacity: 1, transform: 'none' },
  { opacity: 0, transform: `scale(${ESCALA})` },
];

const opcoes: KeyframeAnimationOptions = { duration: DURACAO_POPOVER_MS, easing: CURVA_POPOVER };

export function animarAbertura(el: HTMLElement, lado: LadoDoGatilho): void {
  el.animate?.(quadrosDeAbertura(lado), opcoes);
}

/**
 * Plays the closing motion once and then calls `depois`; later requests while
 * it plays are ignored, so a popover closes only once.
 */
export class FechamentoPopover {
  private fechando = false;

  fechar(el: HTMLElement | undefined, depois: () => void): void {
    if (this.fechando) return;
    this.fechando = true;
    const animacao = el?.animate?.(QUADROS_DE_FECHAMENTO, { ...opcoes, fill: 'forwards' });
    if (!animacao) return depois();
    // A cancelled motion (the element left the page) still closes.
    animacao.finished.then(depois, depois);
  }
}

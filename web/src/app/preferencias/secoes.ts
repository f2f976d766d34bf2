import { signal } from '@angular/core';

/** Headings that the section navigation lists carry this attribute, embedded components' ones included. */
export const ATRIBUTO_SECAO = 'data-secao';

function cabecalhos(raiz: ParentNode): HTMLElement[] {
  return [...raiz.querySelectorAll<HTMLElement>(`[${ATRIBUTO_SECAO}]`)];
}

/**
 * The dialog's section navigation: the heading texts in document order,
 * re-read after every render and replaced only when they changed, so the
 * buttons are not redrawn on each pass.
 */
export class NavegacaoSecoes {
  readonly titulos = signal<string[]>([]);

  ler(raiz: ParentNode): void {
    // The text as written, not as drawn: the headings are shown in capitals.
    const textos = cabecalhos(raiz).map((h) => (h.textContent ?? '').trim());
    if (textos.join('|') !== this.titulos().join('|')) this.titulos.set(textos);
  }

  /** Brings heading `i` to the top and gives it the focus without scrolling a second time. */
  ir(raiz: ParentNode, i: number): void {
    const alvo = cabecalhos(raiz)[i];
    if (!alvo) return;
    alvo.tabIndex = -1;
    alvo.scrollIntoView({ block: 'start' });
    alvo.focus({ preventScroll: true });
  }
}

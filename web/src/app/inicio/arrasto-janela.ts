import { invoke, SERVICO } from '../ipc/ponte';

/** Elements with this attribute move the window when pressed; a double click maximises. */
export const ATRIBUTO_ARRASTO = 'data-morvik-drag-region';

const INTERATIVOS = 'button, a, input, select, textarea, [role=tab]';

/**
 * The window has no native frame, so the page starts the move itself. A press
 * counts only when the nearest drag region is closer than any control.
 */
export function instalarArrastoDaJanela(doc: Document = document): void {
  doc.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || !(e.target instanceof Element)) return;
    const regiao = e.target.closest(`[${ATRIBUTO_ARRASTO}]`);
    if (!regiao || e.target.closest(`[${ATRIBUTO_ARRASTO}], ${INTERATIVOS}`) !== regiao) return;
    e.preventDefault();
    const chamada = e.detail === 2 ? SERVICO.alternarMaximizarPeloArrasto : SERVICO.iniciarArrasto;
    invoke(chamada).catch(() => undefined);
  });
}

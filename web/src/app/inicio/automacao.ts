import type { TerminalsService } from '../terminais/terminals.service';

/**
 * Under WebDriver only: lets end-to-end tests read what a pane's terminal
 * shows and its size, which a GPU-drawn widget keeps out of the page's text.
 */
export function exporParaAutomacao(terminais: TerminalsService): void {
  if (typeof navigator === 'undefined' || !navigator.webdriver) return;
  Object.assign(globalThis, {
    __morvikTerminais: Object.freeze({
      tela: (pane: string) => terminais.tela(pane),
      visivel: (pane: string) => terminais.visivel(pane),
      tamanho: (pane: string) => terminais.tamanho(pane),
    }),
  });
}

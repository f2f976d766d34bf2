import { InjectionToken } from '@angular/core';
import { FitAddon } from '@xterm/addon-fit';
import { WebglAddon } from '@xterm/addon-webgl';
import { WebLinksAddon } from '@xterm/addon-web-links';
import { IBufferRange, ILink, Terminal } from '@xterm/xterm';
import type { LinkDeCaminho } from './caminhos';
import { terminalTheme } from './tema';

export interface TerminalLinks {
  onUrl(url: string): void;
  /** A link the program printed with a text of its own (OSC 8). */
  onMarkedLink(url: string, texto: string): void;
  pathLinks(linha: string): Promise<LinkDeCaminho[]>;
}

export interface TerminalBundle {
  readonly term: Terminal;
  fit(): void;
  attachGpu(): void;
  detachGpu(): void;
  setupLinks(links: TerminalLinks): void;
  /** Links the program prints are shown but open nothing, not even through the widget's own handler. */
  blockLinks(): void;
}

/** Each call makes a new terminal widget with its add-ons. */
export const TERMINAL_FACTORY = new InjectionToken<() => TerminalBundle>('TERMINAL_FACTORY', {
  providedIn: 'root',
  factory: () => criarTerminalBundle,
});

/** The reply to the extended cursor-position request: row and column of the visible screen, from 1. */
export function respostaPosicaoEstendida(term: Terminal): string {
  const b = term.buffer.active;
  return `\x1b[?${b.cursorY + 1};${b.cursorX + 1};1R`;
}

/** What the screen shows over a range of cells, as the widget gives a link's. */
function textoEm(term: Terminal, r: IBufferRange): string {
  let texto = '';
  for (let y = r.start.y; y <= r.end.y; y++) {
    const linha = term.buffer.active.getLine(y - 1);
    texto += linha?.translateToString(true, y === r.start.y ? r.start.x - 1 : 0, y === r.end.y ? r.end.x : undefined) ?? '';
  }
  return texto;
}

export function criarTerminalBundle(): TerminalBundle {
  const term = new Terminal({ lineHeight: 1.25, cursorBlink: true, allowProposedApi: false, theme: terminalTheme() });
  // The widget answers the plain request itself; the "?" form is answered here,
  // as input that is not user typing, and travels to the program like a key.
  term.parser.registerCsiHandler({ prefix: '?', final: 'n' }, (params) => {
    if (params[0] !== 6) return false;
    term.input(respostaPosicaoEstendida(term), false);
    return true;
  });
  const ajuste = new FitAddon();
  term.loadAddon(ajuste);
  let gpu: WebglAddon | undefined;

  return {
    term,
    fit: () => ajuste.fit(),
    attachGpu() {
      if (gpu) return;
      let novo: WebglAddon | undefined;
      try {
        novo = new WebglAddon();
        term.loadAddon(novo);
      } catch {
        // No WebGL2 here: the default renderer draws instead.
        try { novo?.dispose(); } catch { /* half-made add-on */ }
        return;
      }
      const este = novo;
      este.onContextLoss(() => {
        este.dispose();
        if (gpu === este) gpu = undefined;
      });
      gpu = este;
    },
    detachGpu() {
      const atual = gpu;
      gpu = undefined;
      atual?.dispose();
    },
    blockLinks() {
      term.options.linkHandler = { activate: () => undefined };
    },
    setupLinks(links) {
      term.options.linkHandler = { activate: (_e, uri, range) => links.onMarkedLink(uri, textoEm(term, range)) };
      term.loadAddon(new WebLinksAddon((_e, uri) => links.onUrl(uri)));
      term.registerLinkProvider({
        provideLinks(y, devolver) {
          const linha = term.buffer.active.getLine(y - 1)?.translateToString(true) ?? '';
          links.pathLinks(linha).then(
            (achados) => devolver(achados.length ? achados.map((l): ILink => ({
              range: { start: { x: l.start + 1, y }, end: { x: l.end, y } },
              text: l.text,
              activate: () => l.open(),
            })) : undefined),
            () => devolver(undefined),
          );
        },
      });
    },
  };
}

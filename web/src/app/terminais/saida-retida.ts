// While the keyboard is in one pane's terminal, the output of every other
// pane is held for a moment and written in one piece. Each write makes a
// widget parse and draw, and twenty panes drawing each piece they get keep
// the page's thread from the echo of the key just typed.
export const RETER_MS = 50;
// Held text is written at once from this size on, so a pane that streams
// never waits with much of it.
export const RETER_ATE = 32 * 1024;

/** One pane's output on its way to the widget. */
export class SaidaRetida {
  private retido = '';
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly escrever: (texto: string) => void) {}

  /** Held when `reter`, or written at once after anything held. */
  receber(texto: string, reter: boolean): void {
    if (!reter) {
      this.soltar();
      this.escrever(texto);
      return;
    }
    this.retido += texto;
    if (this.retido.length >= RETER_ATE) this.soltar();
    else this.timer ??= setTimeout(() => this.soltar(), RETER_MS);
  }

  /** Writes what is held now: before a line of ours, so the order stays the program's. */
  soltar(): void {
    this.parar();
    if (!this.retido) return;
    const texto = this.retido;
    this.retido = '';
    this.escrever(texto);
  }

  /** Drops what is held, for a widget that is going away. */
  descartar(): void {
    this.parar();
    this.retido = '';
  }

  private parar(): void {
    if (this.timer === null) return;
    clearTimeout(this.timer);
    this.timer = null;
  }
}

/** Whether the keyboard is in a terminal other than the one in `elemento`. */
export function tecladoEmOutroTerminal(elemento: HTMLElement): boolean {
  if (typeof document === 'undefined' || document.hidden) return false;
  const ativo = document.activeElement;
  return ativo !== null && ativo.classList.contains('xterm-helper-textarea') && !elemento.contains(ativo);
}

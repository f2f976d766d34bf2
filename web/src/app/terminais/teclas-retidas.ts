/** What a key press needs to be pressed again, as the widget reads it. */
interface Tecla {
  readonly key: string;
  readonly code: string;
  readonly keyCode: number;
  readonly location: number;
  readonly repeat: boolean;
  readonly ctrlKey: boolean;
  readonly shiftKey: boolean;
  readonly altKey: boolean;
  readonly metaKey: boolean;
}

/** Where held keys go once their pane's terminal has the keyboard: its widget's text field, and its input. */
export interface DestinoDasTeclas {
  readonly campo: HTMLElement;
  /** Text as if typed, for the keys the widget reads only from the browser's own later events. */
  digitar(texto: string): void;
}

/** How long a pane an action named has to take the keyboard before what it held is dropped. */
export const LIMITE_DO_PAINEL_MS = 5000;

/** One action that makes a pane, seen from the keys it holds. */
export interface Retencao {
  /** The action made no pane: what was held is dropped and the keys go where the focus is again. */
  descartar(): void;
  /**
   * The action named its pane: a pane never drawn must not keep the keys
   * for whichever terminal next takes the keyboard, so unless a terminal
   * takes it within the bound, the action counts as having made none.
   */
  aguardarPainel(): void;
}

function copia(e: KeyboardEvent): Tecla {
  const { key, code, keyCode, location, repeat, ctrlKey, shiftKey, altKey, metaKey } = e;
  return { key, code, keyCode, location, repeat, ctrlKey, shiftKey, altKey, metaKey };
}

/** A plain character: the widget sends it on the keypress that a synthetic keydown never brings. */
function caractere(t: Tecla): boolean {
  return t.key.length === 1 && !t.ctrlKey && !t.altKey && !t.metaKey;
}

/**
 * The keys typed while a pane is being made. From the action that makes it
 * until its terminal has the keyboard, a key would reach the control that made
 * the pane, the old pane, or nothing; each is held in order and pressed again
 * in the next terminal given the keyboard (the new pane's, unless a
 * shortcut sent it elsewhere first), as if typed there, so the widget's own
 * keys mean there what they always mean. The shortcuts the shell takes act at
 * once and are not held. A click ends the holding: what is typed after it
 * goes where the click put the focus. A pane named that takes no keyboard
 * within its bound drops what was held.
 */
export class TeclasRetidas {
  private teclas: Tecla[] = [];
  /** The latest action; keys an earlier one still holds pass to it. */
  private atual: { retendo: boolean } | null = null;
  private limite: ReturnType<typeof setTimeout> | null = null;
  private readonly aoTeclar = (e: KeyboardEvent) => this.guardar(e);
  private readonly aoClicar = () => this.pararDeReter();

  constructor(private readonly janela: Pick<Window, 'addEventListener' | 'removeEventListener'>) {}

  reter(): Retencao {
    const r = { retendo: true };
    if (!this.atual?.retendo) this.ouvir(true);
    this.esquecerLimite();
    this.atual = r;
    const descartar = () => {
      if (this.atual !== r) return;
      this.esquecerLimite();
      this.pararDeReter();
      this.atual = null;
      this.teclas = [];
    };
    return {
      descartar,
      aguardarPainel: () => {
        if (this.atual !== r) return;
        this.esquecerLimite();
        this.limite = setTimeout(descartar, LIMITE_DO_PAINEL_MS);
      },
    };
  }

  /** A terminal took the keyboard: the keys held are pressed there. */
  entregar(destino: DestinoDasTeclas): void {
    if (!this.atual) return;
    this.esquecerLimite();
    this.pararDeReter();
    this.atual = null;
    const teclas = this.teclas;
    this.teclas = [];
    for (const t of teclas) this.pressionar(t, destino);
  }

  private pressionar(t: Tecla, destino: DestinoDasTeclas): void {
    const e = new KeyboardEvent('keydown', { ...t, bubbles: true, cancelable: true, composed: true });
    // The widget reads the legacy key code, which no event made by a page carries.
    Object.defineProperty(e, 'keyCode', { value: t.keyCode });
    Object.defineProperty(e, 'which', { value: t.keyCode });
    destino.campo.dispatchEvent(e);
    if (!e.defaultPrevented && caractere(t)) destino.digitar(t.key);
  }

  private guardar(e: KeyboardEvent): void {
    // A key the shell took is not typing to hold.
    if (e.defaultPrevented) return;
    this.teclas.push(copia(e));
    e.preventDefault();
    e.stopImmediatePropagation();
  }

  private esquecerLimite(): void {
    if (this.limite !== null) clearTimeout(this.limite);
    this.limite = null;
  }

  private pararDeReter(): void {
    if (this.atual?.retendo) this.ouvir(false);
    if (this.atual) this.atual.retendo = false;
  }

  private ouvir(sim: boolean): void {
    // The capture phase, after the shell's own listener: it takes its shortcuts first.
    const metodo = sim ? this.janela.addEventListener : this.janela.removeEventListener;
    metodo.call(this.janela, 'keydown', this.aoTeclar as EventListener, true);
    metodo.call(this.janela, 'mousedown', this.aoClicar, true);
  }
}

import type { HistoricoPainel } from '../ipc/tipos';
import type { TerminalBundle } from './fabrica';
import { FonteDoTerminal, setFont } from './fontes';
import { limitarTamanho, replayHistory } from './historico';

export interface FontesDoHistorico {
  criar(): TerminalBundle;
  ler(pane: string): Promise<HistoricoPainel>;
  fonte(): FonteDoTerminal;
  erro(texto: string | null): void;
}

/**
 * Shows one pane's history at a time in `area`. Each load supersedes the one
 * before: an older answer or replay step stops once its widget is not current.
 * The replay runs at the sizes the history was produced at, so it wraps and
 * redraws as the terminal did; the widget then takes the area's size, the
 * widget reflowing the lines as a live terminal does when its pane changes.
 */
export class CarregadorDeHistorico {
  private atual: TerminalBundle | null = null;
  private reproduzindo = false;

  constructor(private readonly area: HTMLElement, private readonly f: FontesDoHistorico) {}

  get widget(): TerminalBundle | null {
    return this.atual;
  }

  async carregar(pane: string): Promise<void> {
    this.descartar();
    const bundle = this.f.criar();
    this.atual = bundle;
    setFont(bundle.term.options, this.f.fonte());
    bundle.term.options.disableStdin = true;
    const el = document.createElement('div');
    el.style.width = '100%';
    el.style.height = '100%';
    this.area.append(el);
    bundle.term.open(el);
    this.reproduzindo = false;
    bundle.fit();
    const aindaAtual = () => this.atual === bundle;
    try {
      const h = await this.f.ler(pane);
      if (!aindaAtual()) return;
      this.f.erro(null);
      this.reproduzindo = true;
      if (h.cols && h.rows) {
        const { cols, rows } = limitarTamanho(h.cols, h.rows);
        bundle.term.resize(cols, rows);
      }
      await replayHistory(bundle.term, h.text, aindaAtual);
    } catch (erro) {
      if (aindaAtual()) this.f.erro(String(erro));
    }
    if (!aindaAtual()) return;
    this.reproduzindo = false;
    // No program is left to redraw the line it ended on, so the widget reflows that one too.
    bundle.term.options.reflowCursorLine = true;
    bundle.fit();
  }

  /** The area changed size: the widget follows it, once the replay no longer needs the history's sizes. */
  ajustar(): void {
    if (!this.reproduzindo) this.atual?.fit();
  }

  descartar(): void {
    this.atual?.term.dispose();
    this.atual = null;
    this.area.replaceChildren();
  }
}

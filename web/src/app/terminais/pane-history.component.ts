import {
  afterNextRender, ChangeDetectionStrategy, Component, DestroyRef, effect, ElementRef, inject, input, signal, untracked, viewChild,
} from '@angular/core';
import { IpcService } from '../ipc/ipc.service';
import { SettingsService } from '../shell/settings.service';
import { TERMINAL_FACTORY, TerminalBundle } from './fabrica';
import { setFont } from './fontes';
import { limitarTamanho, replayHistory } from './historico';
import { textoTerminal as T } from './textos-terminal';

/** What a pane's terminal showed, replayed read-only at the sizes it was produced at. */
@Component({
  selector: 'zd-pane-history',
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { class: 'flex h-full min-h-0 flex-col' },
  template: `
    <p role="status" class="shrink-0 px-3 py-1 text-xs text-ink-2">
      {{ erro() !== null ? T('historicoErro', { erro: erro() }) : T('historicoEncerrado') }}
    </p>
    <div #area class="min-h-0 flex-1 overflow-auto bg-term px-3 py-2"></div>
  `,
})
export class PaneHistoryComponent {
  protected readonly T = T;
  readonly pane = input.required<string>();
  protected readonly erro = signal<string | null>(null);

  private readonly ipc = inject(IpcService);
  private readonly fabrica = inject(TERMINAL_FACTORY);
  private readonly settings = inject(SettingsService);
  private readonly area = viewChild.required<ElementRef<HTMLElement>>('area');
  private atual: TerminalBundle | null = null;
  private pronto = false;
  private tamanhoFixo = false;

  constructor() {
    let observador: ResizeObserver | null = null;
    afterNextRender(() => {
      this.pronto = true;
      void this.carregar(this.pane());
      observador = new ResizeObserver(() => {
        if (!this.tamanhoFixo) this.atual?.fit();
      });
      observador.observe(this.area().nativeElement);
    });
    effect(() => {
      const pane = this.pane();
      untracked(() => {
        if (this.pronto) void this.carregar(pane);
      });
    });
    inject(DestroyRef).onDestroy(() => {
      observador?.disconnect();
      this.descartar();
    });
  }

  private descartar(): void {
    this.atual?.term.dispose();
    this.atual = null;
    this.area().nativeElement.replaceChildren();
  }

  private async carregar(pane: string): Promise<void> {
    this.descartar();
    const bundle = this.fabrica();
    this.atual = bundle;
    setFont(bundle.term.options, this.settings.settings());
    bundle.term.options.disableStdin = true;
    const el = document.createElement('div');
    el.style.width = '100%';
    el.style.height = '100%';
    this.area().nativeElement.append(el);
    bundle.term.open(el);
    this.tamanhoFixo = false;
    bundle.fit();
    const aindaAtual = () => this.atual === bundle;
    try {
      const h = await this.ipc.paneHistory(pane);
      if (!aindaAtual()) return;
      this.erro.set(null);
      if (h.cols && h.rows) {
        this.tamanhoFixo = true;
        el.style.width = el.style.height = '';
        el.style.display = 'inline-block';
        const { cols, rows } = limitarTamanho(h.cols, h.rows);
        bundle.term.resize(cols, rows);
      }
      await replayHistory(bundle.term, h.text, aindaAtual);
    } catch (erro) {
      if (aindaAtual()) this.erro.set(String(erro));
    }
  }
}

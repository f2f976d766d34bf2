import {
  afterNextRender, ChangeDetectionStrategy, Component, DestroyRef, effect, ElementRef, inject, input, signal, untracked, viewChild,
} from '@angular/core';
import { IpcService } from '../ipc/ipc.service';
import { SettingsService } from '../shell/settings.service';
import { CarregadorDeHistorico } from './carregador-historico';
import { TERMINAL_FACTORY } from './fabrica';
import { textoTerminal as T } from './textos-terminal';

/** What a pane's terminal showed, replayed read-only and shown at the pane's size. */
@Component({
  selector: 'zd-pane-history',
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { class: 'flex h-full min-h-0 flex-col' },
  template: `
    <p role="status" class="shrink-0 px-3 py-1 text-xs text-ink-2">
      {{ erro() !== null ? T('historicoErro', { erro: erro() }) : T('historicoEncerrado') }}
    </p>
    <div #area class="min-h-0 flex-1 overflow-hidden bg-term px-3 py-2"></div>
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
  private carregador: CarregadorDeHistorico | null = null;

  constructor() {
    let observador: ResizeObserver | null = null;
    afterNextRender(() => {
      const area = this.area().nativeElement;
      this.carregador = new CarregadorDeHistorico(area, {
        criar: this.fabrica,
        ler: (pane) => this.ipc.paneHistory(pane),
        fonte: () => this.settings.settings(),
        erro: (texto) => this.erro.set(texto),
      });
      void this.carregador.carregar(this.pane());
      observador = new ResizeObserver(() => this.carregador?.ajustar());
      observador.observe(area);
    });
    effect(() => {
      const pane = this.pane();
      untracked(() => void this.carregador?.carregar(pane));
    });
    inject(DestroyRef).onDestroy(() => {
      observador?.disconnect();
      this.carregador?.descartar();
    });
  }
}

import {
  afterNextRender, ChangeDetectionStrategy, Component, DestroyRef, effect, ElementRef, inject, input, output, untracked, viewChild,
} from '@angular/core';
import { AnexoToastComponent } from '../anexos/anexo-toast.component';
import { ANEXOS_DO_TERMINAL } from './colaboradores';
import { TerminalsService } from './terminals.service';

/** Shows a pane's live terminal, borrowed from the sessions service; leaving the page does not end it. */
@Component({
  selector: 'zd-terminal',
  imports: [AnexoToastComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: {
    class: 'block h-full w-full min-h-0 relative bg-term px-3 py-2',
    '[attr.data-pane]': 'pane()',
    '(mousedown)': 'pressionou()',
    '(focusin)': 'focou()',
  },
  // The widget's box is out of the flow, at the host's content box and sized
  // in pixels from it, so the engine lays out only this terminal when it draws
  // a line: inside a box the flex layout sized, every line any pane drew had
  // the whole split tree laid out again, and 20 busy panes left the page a few
  // frames a second. The box clips square; rounded corners are the host's
  // background alone, as a rounded clip on every line drawn costs frames too.
  template: `
    <div #caixa class="absolute overflow-hidden"></div>
    @if (anexos) { <zd-anexo-toast [pane]="pane()" /> }
  `,
})
export class TerminalComponent {
  readonly pane = input.required<string>();
  /** A single run's terminal, not reopened once its process ends. */
  readonly umaVez = input(false);
  readonly focused = output<void>();

  private readonly terminais = inject(TerminalsService);
  protected readonly anexos = inject(ANEXOS_DO_TERMINAL);
  private readonly caixa = viewChild.required<ElementRef<HTMLElement>>('caixa');
  private readonly host: HTMLElement = inject(ElementRef).nativeElement;
  private mostrado: string | null = null;

  constructor() {
    let observador: ResizeObserver | null = null;
    afterNextRender(() => {
      const estilo = getComputedStyle(this.host);
      const px = (...lados: string[]) => lados.reduce((soma, lado) => soma + (parseFloat(estilo.getPropertyValue(lado)) || 0), 0);
      this.medir(this.host.clientWidth - px('padding-left', 'padding-right'), this.host.clientHeight - px('padding-top', 'padding-bottom'));
      this.mostrar(this.pane());
      observador = new ResizeObserver(([e]) => {
        this.medir(e.contentRect.width, e.contentRect.height);
        if (this.mostrado) this.terminais.fit(this.mostrado);
      });
      observador.observe(this.host);
    });
    effect(() => {
      const pane = this.pane();
      untracked(() => {
        if (this.mostrado !== null) this.mostrar(pane);
      });
    });
    inject(DestroyRef).onDestroy(() => {
      observador?.disconnect();
      if (this.mostrado) this.terminais.detach(this.mostrado, this.caixa().nativeElement);
    });
  }

  focus(): void {
    this.terminais.focus(this.pane());
  }

  protected pressionou(): void {
    this.anexos?.focar(this.pane());
    this.focused.emit();
  }

  // However the keyboard got here, the pane's highlight follows it.
  protected focou(): void {
    this.anexos?.focar(this.pane());
    this.focused.emit();
  }

  private medir(largura: number, altura: number): void {
    const { style } = this.caixa().nativeElement;
    style.width = `${largura}px`;
    style.height = `${altura}px`;
  }

  private mostrar(pane: string): void {
    if (pane === this.mostrado) return;
    const caixa = this.caixa().nativeElement;
    if (this.mostrado) this.terminais.detach(this.mostrado, caixa);
    this.mostrado = pane;
    this.terminais.attach(pane, caixa, this.umaVez());
  }
}

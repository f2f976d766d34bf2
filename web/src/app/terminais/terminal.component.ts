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
  host: { class: 'block h-full w-full min-h-0 relative', '[attr.data-pane]': 'pane()' },
  template: `
    <div #caixa class="h-full w-full overflow-hidden bg-term px-3 py-2" (mousedown)="pressionou()" (focusin)="focou()"></div>
    @if (anexos) { <zd-anexo-toast [pane]="pane()" /> }
  `,
})
export class TerminalComponent {
  readonly pane = input.required<string>();
  readonly focused = output<void>();

  private readonly terminais = inject(TerminalsService);
  protected readonly anexos = inject(ANEXOS_DO_TERMINAL);
  private readonly caixa = viewChild.required<ElementRef<HTMLElement>>('caixa');
  private mostrado: string | null = null;

  constructor() {
    let observador: ResizeObserver | null = null;
    afterNextRender(() => {
      this.mostrar(this.pane());
      observador = new ResizeObserver(() => {
        if (this.mostrado) this.terminais.fit(this.mostrado);
      });
      observador.observe(this.caixa().nativeElement);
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

  protected focou(): void {
    this.anexos?.focar(this.pane());
  }

  private mostrar(pane: string): void {
    if (pane === this.mostrado) return;
    const caixa = this.caixa().nativeElement;
    if (this.mostrado) this.terminais.detach(this.mostrado, caixa);
    this.mostrado = pane;
    this.terminais.attach(pane, caixa);
  }
}

import { ChangeDetectionStrategy, Component, computed, input } from '@angular/core';
import { marcarInvisiveis } from './invisiveis';

/**
 * A text from the project as its characters run: each one that would read
 * otherwise shows as ⟨U+…⟩ in a look of its own, and the rest keeps its
 * logical order, left to right, as the shell reads it.
 */
@Component({
  selector: 'zd-texto-marcado',
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { style: 'unicode-bidi: bidi-override; direction: ltr' },
  template: `@for (t of trechos(); track $index) {@if (t.marcado) {<span data-invisivel class="mx-px whitespace-nowrap rounded-sm border border-destructive/60 px-0.5 font-mono text-[0.85em] text-danger-text">⟨{{ t.texto }}⟩</span>} @else {<ng-container>{{ t.texto }}</ng-container>}}`,
})
export class TextoMarcadoComponent {
  readonly texto = input.required<string>();
  /** Tab and line feed stay as they are: the text is shown with its lines. */
  readonly quebras = input(false);
  protected readonly trechos = computed(() => marcarInvisiveis(this.texto(), this.quebras()));
}

import { ChangeDetectionStrategy, Component, input, output } from '@angular/core';
import type { ProjetoRecente } from '../ipc/tipos';
import { IconeComponent } from '../widgets/icone.component';
import { textoShell as T } from './textos-shell';

/**
 * The projects that did not come back at start because their folder is gone.
 * It comes while the window comes up, when a passing word would be missed, so
 * it stays over the window's area, or on the empty screen, until read.
 */
@Component({
  selector: 'zd-aviso-sumidos',
  imports: [IconeComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: {
    role: 'status', 'data-testid': 'aviso-sumidos',
    class: 'flex items-start gap-2.5 rounded-md border border-state-waiting/40 bg-state-waiting/14 px-3 py-2 text-left text-sm',
  },
  template: `
    <zd-icone nome="triangulo" class="mt-0.5 shrink-0 text-state-waiting" />
    <ul class="min-w-0 flex-1 break-words">
      @for (p of projetos(); track p.id) { <li>{{ T('projetoSumido', { nome: p.name, caminho: p.path }) }}</li> }
    </ul>
    <button type="button" class="halo h-7 shrink-0 rounded-md border border-rule-strong bg-background px-2.5 text-xs hover:bg-muted"
            (click)="lido.emit()">{{ T('sumidosLido') }}</button>
  `,
})
export class AvisoSumidosComponent {
  protected readonly T = T;
  readonly projetos = input.required<ProjetoRecente[]>();
  readonly lido = output<void>();
}

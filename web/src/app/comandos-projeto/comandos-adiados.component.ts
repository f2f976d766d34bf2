import { ChangeDetectionStrategy, Component, inject, input, output } from '@angular/core';
import { PLATAFORMA } from '../inicio/tokens';
import type { PerguntaDeComandos } from '../ipc/tipos';
import { shortcutLabel } from '../shell/atalhos';
import { IconeComponent } from '../widgets/icone.component';
import { TextoMarcadoComponent } from './texto-marcado.component';
import { textoComandos as T } from './textos-comandos';

/** Where the questions closed unanswered wait, in the status bar: one button per project, which shows its question again. */
@Component({
  selector: 'zd-comandos-adiados',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [IconeComponent, TextoMarcadoComponent],
  host: { role: 'status', class: 'flex min-w-0 items-center gap-1', 'data-comandos-adiados': '' },
  template: `
    @for (p of perguntas(); track p.projeto) {
      <button type="button" [title]="T('esperamRespostaDica', { tecla: tecla })" [attr.data-projeto]="p.projeto" (click)="reabrir.emit(p.projeto)"
              class="foco flex h-6 min-w-0 items-center gap-1.5 rounded px-1 text-state-waiting hover:bg-muted">
        <zd-icone nome="triangulo" [tamanho]="12" class="shrink-0" />
        <span class="shrink-0">{{ T('esperamResposta') }}</span>
        <zd-texto-marcado class="max-w-[160px] truncate text-ink-2" [texto]="p.nome" />
      </button>
    }
  `,
})
export class ComandosAdiadosComponent {
  protected readonly T = T;
  protected readonly tecla = shortcutLabel('commands-question', inject(PLATAFORMA));
  readonly perguntas = input.required<readonly PerguntaDeComandos[]>();
  readonly reabrir = output<number>();
}

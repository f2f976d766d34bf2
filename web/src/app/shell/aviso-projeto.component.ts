import { ChangeDetectionStrategy, Component, input } from '@angular/core';
import { criarTradutor } from '../i18n/idioma';
import { IconeComponent } from '../widgets/icone.component';

const T = criarTradutor({
  pt: {
    titulo: 'A configuração deste projeto não foi lida por inteiro',
    dica: 'Corrija o arquivo: ele é lido de novo quando você volta para a janela ou para esta aba.',
  },
  en: {
    titulo: 'This project’s settings did not read in full',
    dica: 'Fix the file: it is read again when you come back to the window or to this tab.',
  },
});

/** Stays over the project's area while its folder holds what did not read; the text names the file and each fault. */
@Component({
  selector: 'zd-aviso-projeto',
  imports: [IconeComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: {
    role: 'status', 'data-testid': 'aviso-projeto',
    class: 'flex gap-2.5 rounded-md border border-state-waiting/40 bg-state-waiting/14 px-3 py-2 text-sm',
  },
  template: `
    <zd-icone nome="triangulo" class="mt-0.5 shrink-0 text-state-waiting" />
    <div class="min-w-0">
      <p class="font-medium">{{ T('titulo') }}</p>
      <p class="mt-0.5 whitespace-pre-line break-words font-mono text-xs text-ink-2" data-testid="aviso-projeto-texto">{{ texto() }}</p>
      <p class="mt-1 text-xs text-ink-3">{{ T('dica') }}</p>
    </div>
  `,
})
export class AvisoProjetoComponent {
  protected readonly T = T;
  readonly texto = input.required<string>();
}

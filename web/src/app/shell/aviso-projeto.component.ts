import { ChangeDetectionStrategy, Component, input, output } from '@angular/core';
import { criarTradutor } from '../i18n/idioma';
import { IconeComponent } from '../widgets/icone.component';

const T = criarTradutor({
  pt: {
    titulo: 'A configuração deste projeto não foi lida por inteiro',
    dica: 'Corrija o arquivo: ele é lido de novo quando você volta para a janela ou para esta aba.',
    tituloPergunta: 'O git deste repositório espera a sua resposta',
    dicaPergunta: '“Permitir e rodar” na pergunta do projeto deixa o git rodar o que ela mostra, e este aviso sai.',
    mostrarPergunta: 'Mostrar a pergunta',
  },
  en: {
    titulo: 'This project’s settings did not read in full',
    dica: 'Fix the file: it is read again when you come back to the window or to this tab.',
    tituloPergunta: 'This repository’s git waits for your answer',
    dicaPergunta: '“Allow and run” in the project’s question lets git run what it shows, and this notice goes.',
    mostrarPergunta: 'Show the question',
  },
});

/**
 * Stays over the project's area while its folder holds what did not read, or git is refused there; the text names
 * the file and each fault, or the refusal and what to do.
 */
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
      <p class="font-medium">{{ pergunta() ? T('tituloPergunta') : T('titulo') }}</p>
      <p class="mt-0.5 whitespace-pre-line break-words font-mono text-xs text-ink-2" data-testid="aviso-projeto-texto">{{ texto() }}</p>
      <p class="mt-1 text-xs text-ink-3">{{ pergunta() ? T('dicaPergunta') : T('dica') }}</p>
      @if (pergunta()) {
        <button type="button" class="foco mt-1.5 rounded border border-rule px-2 py-0.5 text-xs hover:bg-muted" data-testid="aviso-projeto-pergunta"
                (click)="mostrar.emit()">{{ T('mostrarPergunta') }}</button>
      }
    </div>
  `,
})
export class AvisoProjetoComponent {
  protected readonly T = T;
  readonly texto = input.required<string>();
  /** The project's git refuses until its question, held by the back end, is answered "Allow". */
  readonly pergunta = input(false);
  readonly mostrar = output<void>();
}

import { ChangeDetectionStrategy, Component, input, output } from '@angular/core';
import { TextoMarcadoComponent } from '../comandos-projeto/texto-marcado.component';
import { ConfirmComponent } from '../widgets/confirm.component';
import type { LinkEmDuvida } from './link-do-programa';
import { textoTerminal as T } from './textos-terminal';

/** Asks before opening a link whose text reads otherwise, showing both whole, each character as it is. */
@Component({
  selector: 'zd-abrir-link',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [ConfirmComponent, TextoMarcadoComponent],
  template: `
    <zd-confirm [title]="T('linkTitulo')" [message]="T('linkMensagem')" [confirmLabel]="T('linkAbrir')"
                (confirm)="abrir.emit()" (cancel)="cancelar.emit()">
      <p class="mb-3 break-all rounded-md bg-muted p-2 font-mono text-xs" data-texto-do-link><zd-texto-marcado [texto]="link().texto" /></p>
      <p class="mb-1 text-sm text-ink-2">{{ T('linkAlvo') }}</p>
      <p class="mb-4 break-all rounded-md bg-muted p-2 font-mono text-xs" data-alvo-do-link><zd-texto-marcado [texto]="link().alvo" /></p>
    </zd-confirm>
  `,
})
export class AbrirLinkComponent {
  protected readonly T = T;
  readonly link = input.required<LinkEmDuvida>();
  readonly abrir = output<void>();
  readonly cancelar = output<void>();
}

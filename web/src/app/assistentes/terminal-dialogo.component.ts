import { ChangeDetectionStrategy, Component, computed, inject, input, output } from '@angular/core';
import { criarTradutor } from '../i18n/idioma';
import { SettingsService } from '../shell/settings.service';
import { TerminalComponent } from '../terminais/terminal.component';
import { ExecucaoAssistente } from './execucao-assistente';

const T = criarTradutor({ pt: { fechar: 'Fechar' }, en: { fechar: 'Close' } });

const LINHAS_NA_JANELA = 16;
const ALTURA_DA_LINHA = 1.25;
const MARGEM = 16;
const ALTURA_EM_LINHA = 200;

/** Height in pixels of the window-mode terminal box: sixteen rows and the padding. */
export function alturaNaJanela(terminalSize: number): number {
  return LINHAS_NA_JANELA * terminalSize * ALTURA_DA_LINHA + MARGEM;
}

/** The terminal of an assistant run, inline in its owner or as a modal window. */
@Component({
  selector: 'zd-terminal-dialogo',
  imports: [TerminalComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { '[class]': "janela() ? 'fixed inset-0 z-[75] flex items-center justify-center bg-background/70 p-4' : 'block'" },
  template: `
    <div [attr.role]="janela() ? 'dialog' : null" [attr.aria-modal]="janela() ? 'true' : null"
         [attr.aria-label]="janela() ? titulo() : null"
         [class]="janela() ? 'flex w-full max-w-[640px] flex-col gap-3 rounded-xl border border-rule-strong bg-popover p-4 shadow-[var(--shadow-overlay)]' : 'flex flex-col gap-2'">
      @if (janela()) { <h2 class="text-md font-medium">{{ titulo() }}</h2> }
      @if (execucao().rodando(); as r) {
        @if (execucao().terminalPronto()) {
          <div class="overflow-hidden rounded-md border border-rule-strong" data-terminal-assistente [style.height]="altura()"
               [style.max-height]="janela() ? 'calc(100vh - 160px)' : null">
            <zd-terminal [pane]="r.pane" />
          </div>
        }
      }
      <ng-content />
      @if (janela()) {
        <div class="flex justify-end">
          <button type="button" class="halo h-8 rounded-md bg-muted px-3 text-sm" (click)="fechar.emit()">{{ T('fechar') }}</button>
        </div>
      }
    </div>
  `,
})
export class TerminalDialogoComponent {
  protected readonly T = T;
  readonly execucao = input.required<ExecucaoAssistente>();
  readonly janela = input(false);
  readonly titulo = input('');
  readonly fechar = output<void>();
  private readonly settings = inject(SettingsService);
  protected readonly altura = computed(() =>
    `${this.janela() ? alturaNaJanela(this.settings.settings().terminalSize) : ALTURA_EM_LINHA}px`);
}

import {
  afterNextRender, ChangeDetectionStrategy, Component, computed, effect, inject, Injector, input, output, untracked,
} from '@angular/core';
import { criarTradutor } from '../i18n/idioma';
import { SettingsService } from '../shell/settings.service';
import { TerminalComponent } from '../terminais/terminal.component';
import { TerminalsService } from '../terminais/terminals.service';
import { PilhaDeDialogos } from '../widgets/pilha-de-dialogos';
import { ExecucaoAssistente } from './execucao-assistente';
import { saidaDaRodada } from './explicacao';

const T = criarTradutor({ pt: { fechar: 'Fechar', encerrar: 'Encerrar' }, en: { fechar: 'Close', encerrar: 'End' } });

// As many rows as the back end gives the run's terminal: an assistant's whole
// question fits, its first line included. A row is about one and a half times
// the font size: the font's own height, then the terminal's 1.25 line height.
const LINHAS = 24;
const ALTURA_DA_LINHA = 1.5;
const MARGEM = 16;

/** Height in pixels of the terminal box, inline or in the window: its rows and the padding. */
export function alturaDoTerminal(terminalSize: number): number {
  return LINHAS * terminalSize * ALTURA_DA_LINHA + MARGEM;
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
        @if (explicacao()) { <p class="text-sm text-ink-2" data-explicacao>{{ explicacao() }}</p> }
        @if (execucao().terminalPronto()) {
          <div class="overflow-hidden rounded-md border border-rule-strong" data-terminal-assistente [style.height]="altura()"
               [style.max-height]="janela() ? 'calc(100vh - 160px)' : null">
            <zd-terminal [pane]="r.pane" [umaVez]="true" />
          </div>
          @if (saidaDaRodada(r); as saida) {
            <div class="flex items-center gap-2">
              <p class="flex-1 text-sm text-ink-3" data-como-sair>{{ saida }}</p>
              <button type="button" class="halo h-8 rounded-md border border-rule-strong px-3 text-sm hover:bg-muted" data-encerrar
                      (click)="execucao().encerrar()">{{ T('encerrar') }}</button>
            </div>
          }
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
  protected readonly saidaDaRodada = saidaDaRodada;
  readonly execucao = input.required<ExecucaoAssistente>();
  readonly janela = input(false);
  readonly titulo = input('');
  /** Morvik's word above the terminal: what the assistant asks, and in which folder. */
  readonly explicacao = input<string | null>(null);
  readonly fechar = output<void>();
  private readonly settings = inject(SettingsService);
  protected readonly altura = computed(() => `${alturaDoTerminal(this.settings.settings().terminalSize)}px`);
  /** The run's pane once its terminal is shown under words that tell the user to answer in it. */
  private readonly aResponder = computed(() => {
    const r = this.execucao().rodando();
    return r && this.execucao().terminalPronto() && this.explicacao() ? r.pane : null;
  });

  constructor() {
    const terminais = inject(TerminalsService);
    const dialogos = inject(PilhaDeDialogos);
    const injector = inject(Injector);
    // The assistant's question waits for keys: the terminal takes the
    // keyboard as it appears, unless a dialog over it holds it.
    effect(() => {
      const pane = this.aResponder();
      if (!pane) return;
      untracked(() => afterNextRender(() => {
        if (!dialogos.topo()) terminais.focar(pane);
      }, { injector }));
    });
  }
}

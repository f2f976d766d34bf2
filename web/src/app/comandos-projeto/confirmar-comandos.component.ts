import { AfterViewInit, ChangeDetectionStrategy, Component, ElementRef, input, output, viewChild } from '@angular/core';
import type { ComandosDoProjeto } from '../ipc/tipos';
import { textoComandos as T } from './textos-comandos';

/**
 * Shows what a project's file asks to run and asks whether it may; like
 * zd-confirm it never closes itself, and Escape or Enter right away refuse.
 */
@Component({
  selector: 'zd-confirmar-comandos',
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <div class="fixed inset-0 z-[70] flex justify-center bg-background/70 px-4 pt-16" (keydown.escape)="escape($event)">
      <div role="alertdialog" aria-modal="true" [attr.aria-label]="T('titulo')" data-dialogo="comandos-do-projeto"
           class="h-fit max-h-[80vh] w-full max-w-[560px] overflow-auto rounded-xl border border-rule-strong bg-popover p-5 shadow-[var(--shadow-overlay)]">
        <h2 class="mb-2 text-md font-medium">{{ T('titulo') }}</h2>
        <p class="mb-4 text-sm text-ink-2">{{ T('mensagem') }}</p>
        @let c = comandos();
        @if (c.preparo !== null) {
          <section class="mb-3" data-parte="preparo">
            <h3 class="mb-1 text-sm font-medium">{{ T('preparo') }}</h3>
            <pre class="whitespace-pre-wrap break-all rounded-md bg-muted p-2 font-mono text-xs">{{ c.preparo }}</pre>
          </section>
        }
        @if (c.copiar.length) {
          <section class="mb-3" data-parte="copiar">
            <h3 class="mb-1 text-sm font-medium">{{ T('copiar') }}</h3>
            <ul class="rounded-md bg-muted p-2 font-mono text-xs">
              @for (entrada of c.copiar; track $index) { <li class="break-all">{{ entrada }}</li> }
            </ul>
          </section>
        }
        @if (c.navegador.length) {
          <section class="mb-3" data-parte="navegador">
            <h3 class="mb-1 text-sm font-medium">{{ T('navegador') }}</h3>
            <ul class="rounded-md bg-muted p-2 font-mono text-xs">
              @for (linha of c.navegador; track $index) { <li class="break-all">{{ linha }}</li> }
            </ul>
          </section>
        }
        <div class="flex justify-end gap-2">
          <button #recusar type="button" class="halo h-8 rounded-md bg-muted px-3 text-sm" (click)="responder.emit(false)">{{ T('naoPermitir') }}</button>
          <button type="button" class="halo h-8 rounded-md bg-primary px-3 text-sm font-medium text-primary-foreground hover:bg-accent-hover"
                  (click)="responder.emit(true)">{{ T('permitir') }}</button>
        </div>
      </div>
    </div>
  `,
})
export class ConfirmarComandosComponent implements AfterViewInit {
  protected readonly T = T;
  readonly comandos = input.required<ComandosDoProjeto>();
  readonly responder = output<boolean>();
  private readonly botaoRecusar = viewChild.required<ElementRef<HTMLButtonElement>>('recusar');

  ngAfterViewInit(): void {
    this.botaoRecusar().nativeElement.focus();
  }

  protected escape(e: Event): void {
    e.preventDefault();
    e.stopPropagation();
    this.responder.emit(false);
  }
}

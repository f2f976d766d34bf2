import { AfterViewInit, ChangeDetectionStrategy, Component, computed, ElementRef, input, output, viewChild } from '@angular/core';
import type { ComandosDoProjeto, PerguntaDeComandos } from '../ipc/tipos';
import { textoComandos as T } from './textos-comandos';

/**
 * Shows which project asks, and what its file asks to run, and asks whether
 * it may; like zd-confirm it never closes itself, and Enter right away
 * refuses. It comes unasked over whatever is open, so it is the topmost layer
 * and the shell's keyboard routing gives it Escape.
 */
@Component({
  selector: 'zd-confirmar-comandos',
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <div class="fixed inset-0 z-[80] flex justify-center bg-background/70 px-4 pt-16">
      <div role="alertdialog" aria-modal="true" [attr.aria-label]="T('titulo')" aria-describedby="zd-comandos-projeto"
           data-dialogo="comandos-do-projeto"
           class="h-fit max-h-[80vh] w-full max-w-[560px] overflow-auto rounded-xl border border-rule-strong bg-popover p-5 shadow-[var(--shadow-overlay)]">
        <h2 class="mb-2 text-md font-medium">{{ T('titulo') }}</h2>
        <p id="zd-comandos-projeto" class="mb-2 text-sm" data-projeto>
          <span class="font-medium">{{ pergunta().nome }}</span>
          <span class="ml-1 break-all font-mono text-xs text-ink-3">{{ pergunta().pasta }}</span>
        </p>
        <p class="mb-4 text-sm text-ink-2">{{ T('mensagem') }}</p>
        @if (erro(); as e) {
          <p class="mb-4 whitespace-pre-wrap break-words text-sm text-destructive" data-erro>{{ T('falhaLer', { e }) }}</p>
        }
        @if (comandos(); as c) {
          @if (c.preparo !== null) {
            <section class="mb-3" data-parte="preparo">
              <h3 class="mb-1 text-sm font-medium">{{ T('preparo') }}</h3>
              <pre class="whitespace-pre-wrap break-all rounded-md bg-muted p-2 font-mono text-xs">{{ c.preparo }}</pre>
            </section>
          }
          @for (lista of listas(); track lista.parte) {
            <section class="mb-3" [attr.data-parte]="lista.parte">
              <h3 class="mb-1 text-sm font-medium">{{ T(lista.parte) }}</h3>
              <ul class="rounded-md bg-muted p-2 font-mono text-xs">
                @for (linha of lista.linhas; track $index) { <li class="break-all">{{ linha }}</li> }
              </ul>
            </section>
          }
        }
        <div class="flex justify-end gap-2">
          <button #recusar type="button" class="halo h-8 rounded-md bg-muted px-3 text-sm" (click)="responder.emit(false)">{{ T('naoPermitir') }}</button>
          @if (comandos()) {
            <button type="button" class="halo h-8 rounded-md bg-primary px-3 text-sm font-medium text-primary-foreground hover:bg-accent-hover"
                    (click)="responder.emit(true)">{{ T('permitir') }}</button>
          } @else {
            <button type="button" class="halo h-8 rounded-md bg-primary px-3 text-sm font-medium text-primary-foreground hover:bg-accent-hover"
                    (click)="tentarDeNovo.emit()">{{ T('tentarDeNovo') }}</button>
          }
        </div>
      </div>
    </div>
  `,
})
export class ConfirmarComandosComponent implements AfterViewInit {
  protected readonly T = T;
  readonly pergunta = input.required<PerguntaDeComandos>();
  /** None when they could not be read; `erro` says why. */
  readonly comandos = input<ComandosDoProjeto | null>(null);
  readonly erro = input<string | null>(null);
  protected readonly listas = computed(() => {
    const c = this.comandos();
    if (!c) return [];
    return ([['copiar', c.copiar], ['navegador', c.navegador], ['agentes', c.agentes ?? []], ['tipos', c.tipos ?? []],
      ['repositorio', c.repositorio ?? []]] as const)
      .filter(([, linhas]) => linhas.length)
      .map(([parte, linhas]) => ({ parte, linhas }));
  });
  readonly responder = output<boolean>();
  readonly tentarDeNovo = output<void>();
  private readonly botaoRecusar = viewChild.required<ElementRef<HTMLButtonElement>>('recusar');

  ngAfterViewInit(): void {
    this.botaoRecusar().nativeElement.focus();
  }
}

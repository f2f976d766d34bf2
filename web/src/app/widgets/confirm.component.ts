import { AfterViewInit, ChangeDetectionStrategy, Component, ElementRef, inject, input, output, viewChild } from '@angular/core';
import { criarTradutor } from '../i18n/idioma';
import { PilhaDeDialogos } from './pilha-de-dialogos';

const T = criarTradutor({ pt: { cancelar: 'Cancelar', confirmar: 'Confirmar' }, en: { cancelar: 'Cancel', confirmar: 'Confirm' } });

/** A modal question, with what the host puts inside below its message; it never closes itself: the host removes it on either output. */
@Component({
  selector: 'zd-confirm',
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <div class="fixed inset-0 flex justify-center bg-background/70 px-4 pt-16" [style.z-index]="camada()" (keydown.escape)="escape($event)">
      <div role="alertdialog" aria-modal="true" [attr.aria-label]="title()"
           class="h-fit w-full max-w-[420px] rounded-xl border border-rule-strong bg-popover p-5 shadow-[var(--shadow-overlay)]">
        <h2 class="mb-2 text-md font-medium">{{ title() }}</h2>
        <p class="mb-4 text-sm text-ink-2">{{ message() }}</p>
        <ng-content />
        <div class="flex justify-end gap-2">
          <button #cancelar type="button" class="halo h-8 rounded-md bg-muted px-3 text-sm" (click)="cancel.emit()">{{ T('cancelar') }}</button>
          <button type="button" class="halo h-8 rounded-md px-3 text-sm font-medium text-primary-foreground"
                  [class]="danger() ? 'bg-destructive' : 'bg-primary hover:bg-accent-hover'"
                  (click)="confirm.emit()">{{ confirmLabel() ?? T('confirmar') }}</button>
        </div>
      </div>
    </div>
  `,
})
export class ConfirmComponent implements AfterViewInit {
  protected readonly T = T;
  protected readonly camada = inject(PilhaDeDialogos).entrar('confirmacao');
  readonly title = input('');
  readonly message = input('');
  readonly confirmLabel = input<string | undefined>(undefined);
  readonly danger = input(false);
  readonly confirm = output<void>();
  readonly cancel = output<void>();
  private readonly botaoCancelar = viewChild.required<ElementRef<HTMLButtonElement>>('cancelar');

  ngAfterViewInit(): void {
    // Enter right away cancels.
    this.botaoCancelar().nativeElement.focus();
  }

  protected escape(e: Event): void {
    e.preventDefault();
    e.stopPropagation();
    this.cancel.emit();
  }
}

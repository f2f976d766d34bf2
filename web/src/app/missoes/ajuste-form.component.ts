import { afterNextRender, ChangeDetectionStrategy, Component, ElementRef, input, model, output, viewChild } from '@angular/core';
import { ESTILOS } from './estilos';
import { textoMissao as T } from './textos-missao';

/** The change-request form of the review and the consolidation; it takes the focus when it appears. */
@Component({
  selector: 'zd-ajuste-form',
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { class: 'block shrink-0 border-t border-rule p-2' },
  template: `
    <form class="flex flex-col gap-2" (submit)="$event.preventDefault(); enviar.emit()">
      <textarea #campo rows="3" [class]="S.area" [placeholder]="placeholder()" [attr.aria-label]="T('oQueAjustar')" data-ditado
                [value]="texto()" (input)="texto.set($any($event.target).value)"></textarea>
      <div class="flex justify-end gap-2">
        <button type="button" [class]="S.fantasma" (click)="cancelar.emit()">{{ T('cancelar') }}</button>
        <button type="submit" [class]="S.primario" [disabled]="!texto().trim() || ocupado()" [attr.aria-busy]="ocupado()">{{ T('enviarAjuste') }}</button>
      </div>
    </form>
  `,
})
export class AjusteFormComponent {
  protected readonly T = T;
  protected readonly S = ESTILOS;
  readonly placeholder = input.required<string>();
  readonly ocupado = input(false);
  readonly texto = model('');
  readonly enviar = output<void>();
  readonly cancelar = output<void>();
  private readonly campo = viewChild.required<ElementRef<HTMLTextAreaElement>>('campo');

  constructor() {
    afterNextRender(() => this.campo().nativeElement.focus());
  }
}

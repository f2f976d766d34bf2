import { ChangeDetectionStrategy, Component, input, output } from '@angular/core';
import { textoComum as T } from '../i18n/textos-comuns';
import type { Esforco } from '../ipc/tipos';

const ESCOLHAS: readonly { valor: Esforco | ''; chave: string }[] = [
  { valor: '', chave: 'padraoDaCli' },
  { valor: 'low', chave: 'esforcoBaixo' },
  { valor: 'medium', chave: 'esforcoMedio' },
  { valor: 'high', chave: 'esforcoAlto' },
];

@Component({
  selector: 'zd-esforco-sel',
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <select class="halo h-7 w-full rounded-md border border-input-quiet bg-background px-1.5 text-xs disabled:opacity-60"
            [attr.aria-label]="rotulo()" [disabled]="!aceita()" [attr.title]="aceita() ? null : T('semEsforco')"
            (change)="escolher($any($event.target).value)">
      @for (e of escolhas; track e.valor) {
        <option [value]="e.valor" [selected]="(valor() ?? '') === e.valor">{{ T(e.chave) }}</option>
      }
    </select>
  `,
})
export class EsforcoSelComponent {
  protected readonly T = T;
  protected readonly escolhas = ESCOLHAS;
  readonly valor = input<string | null>(null);
  readonly aceita = input(true);
  readonly rotulo = input.required<string>();
  readonly mudou = output<Esforco | null>();

  protected escolher(valor: string): void {
    this.mudou.emit(ESCOLHAS.find((e) => e.valor === valor)?.valor || null);
  }
}

import { ChangeDetectionStrategy, Component, computed, effect, input, output, signal } from '@angular/core';
import { formatarDataHora } from '../i18n/formatar';
import { textoComum as T } from '../i18n/textos-comuns';
import type { ModeloConhecido } from '../ipc/tipos';
import { entradaExtra, foraDoCatalogo, modeloDigitado, VALOR_OUTRO } from './modelo-sel';

@Component({
  selector: 'zd-modelo-sel',
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { class: 'flex gap-2' },
  template: `
    <select class="halo h-7 min-w-0 flex-1 rounded-md border border-input-quiet bg-background px-1.5 text-xs"
            [attr.aria-label]="rotulo()" [title]="titulo()" (change)="escolher($any($event.target).value)">
      <option value="" [selected]="selecionado() === ''">{{ T('padraoDaCli') }}</option>
      @if (extra(); as e) { <option [value]="valor()" [selected]="selecionado() === valor()">{{ e }}</option> }
      @for (m of catalogo(); track m.id) { <option [value]="m.id" [selected]="selecionado() === m.id">{{ m.rotulo }}</option> }
      <option [value]="OUTRO" [selected]="selecionado() === OUTRO">{{ T('outro') }}</option>
    </select>
    @if (outroAberto()) {
      <input class="halo h-[calc(var(--spacing)*5.5)] min-w-20 flex-1 rounded-md border border-input-quiet bg-background px-1.5 font-mono text-xs"
             spellcheck="false" autocomplete="off" [placeholder]="T('nomeDoModelo')"
             [attr.aria-label]="T('rotuloOutro', { rotulo: rotulo() })" [value]="foraDoCatalogo() ? valor() : ''"
             (change)="mudou.emit(digitado($any($event.target).value))" />
    }
  `,
})
export class ModeloSelComponent {
  protected readonly T = T;
  protected readonly OUTRO = VALOR_OUTRO;
  readonly catalogo = input<ModeloConhecido[]>([]);
  readonly valor = input<string | null>(null);
  readonly rotulo = input.required<string>();
  readonly lidoEm = input<number | null>(null);
  readonly mudou = output<string | null>();

  protected readonly outroAberto = signal(false);
  protected readonly foraDoCatalogo = computed(() => foraDoCatalogo(this.valor(), this.catalogo()));
  protected readonly extra = computed(() => entradaExtra(this.valor(), this.catalogo(), T));
  protected readonly titulo = computed(() => {
    const lido = this.lidoEm();
    return lido === null ? T('catalogoPadrao') : T('lidoNasClis', { quando: formatarDataHora(lido * 1000) });
  });
  protected readonly selecionado = computed(() => (this.outroAberto() ? VALOR_OUTRO : (this.valor() ?? '')));
  protected readonly digitado = modeloDigitado;

  constructor() {
    // A new value or catalogue from the host closes the free-text field.
    effect(() => {
      this.valor();
      this.catalogo();
      this.outroAberto.set(false);
    });
  }

  protected escolher(v: string): void {
    if (v === VALOR_OUTRO) {
      this.outroAberto.set(true);
      return;
    }
    this.outroAberto.set(false);
    this.mudou.emit(v || null);
  }
}

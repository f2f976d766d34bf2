import { ChangeDetectionStrategy, Component, inject, input, OnInit, output } from '@angular/core';
import { formatarData } from '../i18n/formatar';
import { CAMPOS_PRECO, CampoPreco, EstadoPrecos } from './estado-precos';
import { textoUso as T } from './textos-uso';

// Prices have a few digits; the monthly fee's field is wide enough for its placeholder.
const CAMPO = 'halo h-7 w-14 rounded-md border border-input-quiet bg-background px-1.5 text-right font-mono text-xs';
const MENSALIDADE = 'halo h-7 w-32 rounded-md border border-input-quiet bg-background px-1.5 text-right font-mono text-xs';
const SALVAR = 'halo h-7 rounded-md bg-muted px-2 text-xs hover:bg-accent';

/** What the cost is computed from: model prices, each agent's billing, the dollar's rate. */
@Component({
  selector: 'zd-precos',
  changeDetection: ChangeDetectionStrategy.OnPush,
  providers: [EstadoPrecos],
  host: { class: 'flex flex-col gap-3 text-xs', role: 'region', '[attr.aria-label]': 'T("ariaPrecos")' },
  template: `
    <div class="flex items-baseline gap-2">
      <h3 class="text-sm font-medium">{{ T('precos') }}</h3><span class="text-ink-3">{{ T('usdPorMilhao') }}</span>
    </div>
    @if (s.erro(); as erro) { <p role="alert" class="text-destructive">{{ erro }}</p> }
    <table class="w-full border-collapse">
      <thead><tr class="text-left text-ink-3">
        <th class="py-1 pr-1 font-normal">{{ T('modelo') }}</th>
        @for (c of campos; track c[0]) { <th class="px-1 py-1 text-right font-normal">{{ T(c[1]) }}</th> }
        <th class="px-1 py-1 font-normal">{{ T('data') }}</th><th></th>
      </tr></thead>
      <tbody>
        @for (p of s.precos(); track p.modelo) {
          <tr [attr.data-preco]="p.modelo">
            <!-- The model takes what the fixed columns leave, cut with an ellipsis. -->
            <td class="w-full max-w-0 truncate py-0.5 pr-1 font-mono" [title]="p.modelo">{{ p.modelo }}</td>
            @for (c of campos; track c[0]) {
              <td class="px-1 py-0.5 text-right">
                <input inputmode="decimal" [class]="CAMPO" [attr.data-campo]="c[0]"
                       [attr.aria-label]="T('ariaCampoModelo', { campo: T(c[1]), modelo: p.modelo })"
                       [value]="texto(p.modelo, c[0], p[c[0]])" (input)="s.editarPreco(p.modelo, c[0], $any($event.target).value)" />
              </td>
            }
            <td class="px-1 py-0.5 whitespace-nowrap text-ink-3">{{ p.atualizado_em ? data(p.atualizado_em) : '' }}</td>
            <td class="py-0.5 pl-1"><button type="button" [class]="SALVAR" [attr.aria-label]="T('ariaSalvar', { nome: p.modelo })"
                                       (click)="salvou(s.salvarPreco(p.modelo))">{{ T('salvar') }}</button></td>
          </tr>
        }
      </tbody>
    </table>
    <h3 class="text-sm font-medium">{{ T('cobranca') }}</h3>
    @for (c of s.config(); track c.provedor) {
      @let edicao = s.configEditada()[c.provedor];
      <div class="flex items-center gap-2" [attr.data-cobranca]="c.provedor">
        <span class="w-16 font-mono">{{ c.provedor }}</span>
        <select class="halo h-7 rounded-md border border-input-quiet bg-background px-1 text-xs"
                [attr.aria-label]="T('ariaCobranca', { provedor: c.provedor })"
                (change)="s.editarConfig(c.provedor, { cobranca: $any($event.target).value })">
          <option value="assinatura" [selected]="(edicao?.cobranca ?? c.cobranca) === 'assinatura'">{{ T('assinatura') }}</option>
          <option value="api" [selected]="(edicao?.cobranca ?? c.cobranca) === 'api'">{{ T('api') }}</option>
        </select>
        <input inputmode="decimal" [class]="MENSALIDADE" [placeholder]="T('mensalidadeUsd')"
               [attr.aria-label]="T('ariaMensalidade', { provedor: c.provedor })"
               [value]="edicao?.mensalidade ?? (c.mensalidade === null ? '' : String(c.mensalidade))"
               (input)="s.editarConfig(c.provedor, { mensalidade: $any($event.target).value })" />
        <span class="text-ink-3">{{ T('usdPorMes') }}</span>
        <button type="button" [class]="SALVAR" [attr.aria-label]="T('ariaSalvar', { nome: c.provedor })"
                (click)="salvou(s.salvarConfig(c.provedor))">{{ T('salvar') }}</button>
      </div>
    }
    <div class="flex items-center gap-2">
      <span>{{ T('cotacaoRotulo') }}</span>
      <input inputmode="decimal" [class]="CAMPO" [attr.aria-label]="T('ariaCotacao')" [value]="s.cotacaoTexto()"
             (input)="s.cotacaoTexto.set($any($event.target).value)" />
      <button type="button" [class]="SALVAR" [attr.aria-label]="T('ariaSalvarCotacao')" (click)="salvou(s.salvarCotacao())">{{ T('salvar') }}</button>
    </div>
  `,
})
export class PrecosComponent implements OnInit {
  protected readonly T = T;
  protected readonly CAMPO = CAMPO;
  protected readonly MENSALIDADE = MENSALIDADE;
  protected readonly SALVAR = SALVAR;
  protected readonly String = String;
  protected readonly campos = CAMPOS_PRECO;
  protected readonly s = inject(EstadoPrecos);
  readonly cotacao = input(5);
  readonly salvo = output<void>();

  ngOnInit(): void {
    void this.s.carregar(this.cotacao());
  }

  protected texto(modelo: string, campo: CampoPreco, guardado: number): string {
    return this.s.precosEditados()[modelo]?.[campo] ?? String(guardado);
  }

  protected data(ms: number): string {
    return formatarData(ms);
  }

  protected async salvou(salvando: Promise<boolean>): Promise<void> {
    if (await salvando) this.salvo.emit();
  }
}

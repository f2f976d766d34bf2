import { AfterViewInit, ChangeDetectionStrategy, Component, computed, ElementRef, inject, input, output, signal, viewChild } from '@angular/core';
import { NgTemplateOutlet } from '@angular/common';
import type { Aba, MissionView } from '../ipc/tipos';
import { EstadoUso } from './estado-uso';
import { VistaGrafico } from './grafico';
import { GraficoUsoComponent } from './grafico-uso.component';
import { AGENTES_DO_USO, AGRUPAMENTOS, formatarTokens, PERIODOS, precoDaLinha } from './medidas';
import { PrecosComponent } from './precos.component';
import { textoUso as T } from './textos-uso';

const SELECT = 'halo h-7 rounded-md border border-input-quiet bg-background px-1.5 text-xs';
const BOTAO = 'halo h-7 rounded-md px-2.5 text-xs text-ink-2 hover:bg-muted disabled:opacity-50 aria-pressed:bg-accent aria-pressed:text-foreground';
const NUM = 'px-2 py-1 text-right font-mono tabular-nums whitespace-nowrap';
// The equivalent cost: its badge may go under the amount when the column is narrow.
const EQUIVALENTE = 'px-2 py-1 text-right font-mono tabular-nums';

/** The agents' token usage and its cost over a period, as chart and table, with the prices beside. */
@Component({
  selector: 'zd-usage',
  imports: [GraficoUsoComponent, NgTemplateOutlet, PrecosComponent],
  providers: [EstadoUso],
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { class: 'fixed inset-0 z-50' },
  template: `
    <div class="absolute inset-0 bg-background/70" (click)="dismiss.emit()"></div>
    <div role="dialog" aria-modal="true" [attr.aria-label]="T('usoECusto')"
         class="absolute top-16 left-1/2 flex max-h-[calc(100vh-96px)] w-[min(1040px,calc(100vw-32px))] -translate-x-1/2 flex-col rounded-xl border border-rule-strong bg-popover shadow-[var(--shadow-overlay)]">
      <header class="flex items-center gap-2 border-b border-rule px-4 py-2">
        <h2 class="mr-auto text-md font-medium">{{ T('usoECusto') }}</h2>
        @if (s.novos() !== null) { <span role="status" class="text-xs text-ink-3">{{ T('novosRegistros', { n: s.novos() }) }}</span> }
        <button #primeiro type="button" [class]="BOTAO" data-moeda [attr.aria-pressed]="s.moeda() === 'brl'"
                (click)="s.alternarMoeda()">{{ s.moeda() === 'brl' ? 'R$' : 'US$' }}</button>
        <button type="button" [class]="BOTAO" [disabled]="s.ocupado()" (click)="s.atualizar(true)">{{ T('atualizar') }}</button>
        <button type="button" [class]="BOTAO" [attr.aria-pressed]="s.precosAberto()" (click)="s.precosAberto.set(!s.precosAberto())">{{ T('precos') }}</button>
        <kbd class="rounded border border-rule px-1.5 font-mono text-[11px] text-ink-3">Esc</kbd>
      </header>
      <div class="flex flex-wrap items-center gap-2 border-b border-rule px-4 py-2">
        <select [class]="SELECT" [attr.aria-label]="T('ariaPeriodo')" (change)="s.mudar(() => s.periodo.set($any($event.target).value))">
          @for (p of periodos; track p[0]) { <option [value]="p[0]" [selected]="s.periodo() === p[0]">{{ T(p[1]) }}</option> }
        </select>
        @if (s.periodo() === 'personalizado') {
          <input type="date" [class]="SELECT" [attr.aria-label]="T('ariaDe')" [value]="s.dataDe()"
                 (change)="s.mudar(() => s.dataDe.set($any($event.target).value))" />
          <input type="date" [class]="SELECT" [attr.aria-label]="T('ariaAte')" [value]="s.dataAte()"
                 (change)="s.mudar(() => s.dataAte.set($any($event.target).value))" />
        }
        <select [class]="SELECT" [attr.aria-label]="T('ariaProjeto')" (change)="s.mudar(() => s.projeto.set(numero($any($event.target).value)))">
          <option value="">{{ T('todosProjetos') }}</option>
          @for (a of tabs(); track a.project.id) { <option [value]="a.project.id" [selected]="s.projeto() === a.project.id">{{ a.project.name }}</option> }
        </select>
        <select [class]="SELECT" [attr.aria-label]="T('ariaMissao')" (change)="s.mudar(() => s.missao.set(numero($any($event.target).value)))">
          <option value="">{{ T('todasMissoes') }}</option>
          @for (m of missions(); track m.id) { <option [value]="m.id" [selected]="s.missao() === m.id">{{ T('missaoN', { id: m.id }) }}</option> }
        </select>
        <select [class]="SELECT" [attr.aria-label]="T('ariaAgente')" (change)="s.mudar(() => s.provedor.set($any($event.target).value || null))">
          <option value="">{{ T('todosAgentes') }}</option>
          @for (a of agentes; track a[0]) { <option [value]="a[0]" [selected]="s.provedor() === a[0]">{{ a[1] }}</option> }
        </select>
        <select [class]="SELECT" [attr.aria-label]="T('ariaAgrupar')" (change)="s.mudar(() => s.agrupar.set($any($event.target).value))">
          @for (g of agrupamentos; track g[0]) {
            <option [value]="g[0]" [selected]="s.agrupar() === g[0]">{{ T('porAgrupamento', { agrupamento: T(g[1]) }) }}</option>
          }
        </select>
      </div>
      @if (s.avisos().length) {
        @let lista = s.avisos().join('; ');
        <p class="truncate px-4 pt-2 text-xs text-ink-2" data-avisos-uso [title]="s.avisos().join('\n')">
          {{ T('errosNaLeitura', { n: s.avisos().length, lista }) }}</p>
      }
      @if (s.erro(); as erro) { <p role="alert" class="px-4 pt-2 text-xs text-destructive">{{ erro }}</p> }
      <div class="flex min-h-0 flex-1 gap-4 overflow-hidden px-4 py-3">
        <div class="flex min-w-0 flex-1 flex-col gap-3 overflow-y-auto">
          @if (s.rel(); as rel) {
            @if (rel.linhas.length) {
              <div class="flex items-center gap-1" role="group" [attr.aria-label]="T('ariaVista')">
                <button type="button" [class]="BOTAO" [attr.aria-pressed]="vista() === 'custo'" (click)="vista.set('custo')">{{ T('verCusto') }}</button>
                <button type="button" [class]="BOTAO" [attr.aria-pressed]="vista() === 'tokens'" (click)="vista.set('tokens')">{{ T('verTokens') }}</button>
              </div>
              <zd-grafico-uso class="h-56 shrink-0" [rel]="rel" [vista]="vista()" [agrupar]="s.agrupar()" [agrupamento]="rotuloAgrupamento()"
                              [moeda]="s.moeda()" />
            }
            <table class="w-full border-collapse text-xs" data-tabela-uso>
              <thead><tr class="border-b border-rule text-ink-3">
                <th class="px-2 py-1 text-left font-normal"></th>
                <th [class]="NUM" class="font-normal">{{ T('entrada') }}</th>
                <th [class]="NUM" class="font-normal">{{ T('saida') }}</th>
                <th [class]="NUM" class="font-normal">{{ T('cache') }}</th>
                <th [class]="NUM" class="font-normal" [title]="T('dicaEquivalente')">{{ T('equivalente') }}</th>
                <th [class]="NUM" class="font-normal" [title]="T('dicaRateio')">{{ T('rateio') }}</th>
                <th [class]="NUM" class="font-normal" [title]="T('dicaExato')">{{ T('exato') }}</th>
              </tr></thead>
              <tbody>
                @for (l of rel.linhas; track l.chave) {
                  <tr class="hover:bg-muted" [attr.data-chave]="l.chave">
                    <!-- The label gives way to the figures; cut, it reads whole on hover, with its key. -->
                    <td class="w-full max-w-0 truncate px-2 py-1" [title]="l.rotulo === l.chave ? l.chave : l.rotulo + ' · ' + l.chave">{{ l.rotulo }}</td>
                    <td [class]="NUM">{{ tokens(l.tokens.entrada) }}</td>
                    <td [class]="NUM">{{ tokens(l.tokens.saida) }}</td>
                    <td [class]="NUM">{{ tokens(l.tokens.cache_lido + l.tokens.cache_escrito) }}</td>
                    <td [class]="EQUIVALENTE"><ng-container *ngTemplateOutlet="equivalente; context: { $implicit: l }" /></td>
                    <td [class]="NUM">{{ s.valor(l.rateio_usd) }}</td>
                    <td [class]="NUM">{{ s.valor(l.exato_usd) }}</td>
                  </tr>
                } @empty {
                  <tr><td colspan="7" class="px-2 py-3 text-center text-ink-3">{{ T('nenhumUso') }}</td></tr>
                }
              </tbody>
              <tfoot><tr class="border-t border-rule font-medium" data-total>
                <td class="px-2 py-1">{{ T('total') }}</td>
                <td [class]="NUM">{{ tokens(rel.total.tokens.entrada) }}</td>
                <td [class]="NUM">{{ tokens(rel.total.tokens.saida) }}</td>
                <td [class]="NUM">{{ tokens(rel.total.tokens.cache_lido + rel.total.tokens.cache_escrito) }}</td>
                <td [class]="EQUIVALENTE"><ng-container *ngTemplateOutlet="equivalente; context: { $implicit: rel.total }" /></td>
                <td [class]="NUM">{{ s.valor(rel.total.rateio_usd) }}</td>
                <td [class]="NUM">{{ s.valor(rel.total.exato_usd) }}</td>
              </tr></tfoot>
            </table>
            <ng-template #equivalente let-linha>
              @let preco = precoDaLinha(linha);
              @if (preco !== 'sem') { <span class="whitespace-nowrap">{{ s.valor(linha.equivalente_usd) }}</span> }
              @if (preco !== 'conhecido') {
                &ngsp;<span class="rounded bg-muted px-1 font-sans whitespace-nowrap text-ink-3">{{ T(preco === 'sem' ? 'semPreco' : 'parcial') }}</span>
              }
            </ng-template>
          }
        </div>
        @if (s.precosAberto()) {
          <zd-precos class="max-h-[70vh] w-[min(520px,50%)] shrink-0 overflow-y-auto" [cotacao]="s.rel()?.cotacao ?? 5" (salvo)="s.carregar()" />
        }
      </div>
    </div>
  `,
})
export class UsageComponent implements AfterViewInit {
  protected readonly T = T;
  protected readonly SELECT = SELECT;
  protected readonly BOTAO = BOTAO;
  protected readonly NUM = NUM;
  protected readonly EQUIVALENTE = EQUIVALENTE;
  protected readonly periodos = PERIODOS;
  protected readonly agrupamentos = AGRUPAMENTOS;
  protected readonly agentes = AGENTES_DO_USO;
  protected readonly tokens = formatarTokens;
  protected readonly precoDaLinha = precoDaLinha;
  protected readonly s = inject(EstadoUso);
  readonly tabs = input<Aba[]>([]);
  readonly missions = input<MissionView[]>([]);
  readonly dismiss = output<void>();

  protected readonly vista = signal<VistaGrafico>('custo');
  protected readonly rotuloAgrupamento = computed(() => {
    const g = AGRUPAMENTOS.find((a) => a[0] === this.s.agrupar());
    return T('porAgrupamento', { agrupamento: g ? T(g[1]) : this.s.agrupar() });
  });
  private readonly primeiro = viewChild.required<ElementRef<HTMLButtonElement>>('primeiro');

  constructor() {
    void this.s.atualizar(false);
  }

  ngAfterViewInit(): void {
    this.primeiro().nativeElement.focus();
  }

  protected numero(valor: string): number | null {
    return valor === '' ? null : Number(valor);
  }
}


import { ChangeDetectionStrategy, Component, computed, ElementRef, inject, input, output } from '@angular/core';
import { criarTradutor } from '../i18n/idioma';
import { IconeComponent } from '../widgets/icone.component';
import type { MissionView } from '../ipc/tipos';
import { Badge, missionBadge, SEM_BADGE } from './atencao';
import type { AvisoMissao } from './estado-missoes';

const T = criarTradutor({
  pt: {
    navegacao: 'Terminais e missões do projeto', noTerminal: 'No terminal: {hoje} hoje · {total} no total', hoje: '{hoje} hoje',
    agenteEsperando: 'Agente esperando você', trabalhando: '{n} trabalhando', terminal: 'Terminal', novoTerminal: 'Novo terminal',
    abrirLateral: 'Abrir lateral', recolherLateral: 'Recolher lateral', terminais: 'Terminais', terminaisN: 'Terminais {n}',
    missaoEsperando: 'Missão esperando você', missaoAria: 'Missão #{id}: {pedido}', novaMissao: 'Nova missão',
    missaoSemPedido: 'Escreva o pedido', fecharMissao: 'Fechar missão #{id}', fecharAviso: 'Fechar aviso',
  },
  en: {
    navegacao: 'Project terminals and missions', noTerminal: 'In terminal: {hoje} today · {total} total', hoje: '{hoje} today',
    agenteEsperando: 'Agent waiting for you', trabalhando: '{n} working', terminal: 'Terminal', novoTerminal: 'New terminal',
    abrirLateral: 'Open sidebar', recolherLateral: 'Collapse sidebar', terminais: 'Terminals', terminaisN: 'Terminals {n}',
    missaoEsperando: 'Mission waiting for you', missaoAria: 'Mission #{id}: {pedido}', novaMissao: 'New mission',
    missaoSemPedido: 'Write the request', fecharMissao: 'Close mission #{id}', fecharAviso: 'Dismiss',
  },
});

const RESUMO_MAX = 28;
const EM_MOVIMENTO = new Set(['planejando', 'executando', 'consolidando', 'voltando', 'levando', 'limpando']);

export function resumoLateral(pedido: string): string {
  const limpo = pedido.trim();
  if (!limpo) return T('missaoSemPedido');
  return limpo.length > RESUMO_MAX ? `${limpo.slice(0, RESUMO_MAX - 1).trimEnd()}…` : limpo;
}

/** A reason as a sentence: first letter up, a full stop at the end. */
export function comoFrase(texto: string): string {
  const t = texto.trim();
  if (!t) return t;
  return t[0].toLocaleUpperCase() + t.slice(1) + (/[.!?…]$/.test(t) ? '' : '.');
}

export function linhaDaMissao(m: MissionView) {
  const selo = missionBadge(m);
  const ponto = selo.waiting ? 'esperando' : selo.working > 0 || EM_MOVIMENTO.has(m.estado) ? 'trabalhando' : 'outro';
  return { m, selo, ponto, resumo: resumoLateral(m.pedido) };
}

export function entradasDosBlocos(selos: Badge[], todos: Badge): { rotulo: string; selo: Badge }[] {
  if (selos.length < 2) return [{ rotulo: T('terminais'), selo: todos }];
  return selos.map((selo, i) => ({ rotulo: T('terminaisN', { n: i + 1 }), selo }));
}

@Component({
  selector: 'zd-lateral-projeto',
  imports: [IconeComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { class: 'relative flex flex-col gap-0.5 border-r border-rule bg-card p-1.5 text-sm transition-[width]',
          '[style.width.px]': 'recolhida() ? 44 : 200' },
  template: `
    <nav class="flex flex-1 flex-col gap-0.5" [attr.aria-label]="T('navegacao')" [attr.data-projeto-id]="projetoId()" (keydown)="tecla($event)">
      @if (tempo(); as t) {
        <div class="flex h-8 items-center gap-2 px-2 text-xs text-ink-3" [title]="T('noTerminal', t)">
          <zd-icone nome="relogio" [tamanho]="14" />@if (!recolhida()) { <span>{{ T('hoje', t) }}</span> }
        </div>
      }
      @for (b of blocos(); track $index; let i = $index) {
        @let atual = i === blocoAtivo() && ativa() === null;
        <button type="button" data-entrada class="foco relative flex h-8 items-center gap-2 rounded-md px-2 text-left"
                [class]="atual ? 'bg-accent text-accent-text' : 'text-ink-2 hover:bg-muted'" [class.text-state-waiting]="b.selo.waiting"
                [attr.aria-current]="atual ? 'true' : null" [attr.aria-label]="recolhida() ? b.rotulo : null" [title]="recolhida() ? b.rotulo : ''"
                (click)="blocos().length === 1 ? selecionar.emit(null) : selecionarBloco.emit(i)">
          <zd-icone nome="terminal" [tamanho]="14" />
          @if (!recolhida()) { <span class="flex-1 truncate">{{ b.rotulo }}</span> }
          @if (b.selo.waiting) {
            <span class="size-2 rounded-full bg-state-waiting" [class]="recolhida() ? 'absolute top-1 right-1' : ''" role="img"
                  [attr.aria-label]="T('agenteEsperando')"></span>
          } @else if (b.selo.working > 0) {
            <span class="font-mono text-2xs leading-none text-state-working" [class]="recolhida() ? 'absolute top-0.5 right-0.5' : ''"
                  [title]="T('trabalhando', { n: b.selo.working })">{{ b.selo.working }}</span>
          }
        </button>
      }
      @for (l of linhas(); track l.m.id) {
        @let atual = l.m.id === ativa();
        <div class="group flex items-center gap-0.5">
          <button type="button" data-entrada class="foco flex h-8 min-w-0 flex-1 items-center gap-2 rounded-md px-2 text-left"
                  [class]="atual ? 'bg-accent text-accent-text' : 'text-ink-2 hover:bg-muted'" [attr.aria-current]="atual ? 'true' : null"
                  [title]="l.m.pedido.trim() || T('missaoSemPedido')"
                  [attr.aria-label]="recolhida() ? T('missaoAria', { id: l.m.id, pedido: l.m.pedido.trim() || T('missaoSemPedido') }) : null"
                  (click)="selecionar.emit(l.m.id)">
            <span class="size-2 shrink-0 rounded-full" [attr.data-ponto]="l.ponto"
                  [class]="l.ponto === 'esperando' ? 'bg-state-waiting' : l.ponto === 'trabalhando' ? 'bg-state-working' : 'bg-ink-3'"></span>
            @if (!recolhida()) { <span class="font-mono text-xs">#{{ l.m.id }}</span><span class="min-w-0 flex-1 truncate">{{ l.resumo }}</span> }
            @if (l.selo.waiting) { <span class="sr-only">{{ T('missaoEsperando') }}</span> }
            @else if (l.selo.working > 0) {
              <span class="font-mono text-2xs text-state-working" [title]="T('trabalhando', { n: l.selo.working })">{{ l.selo.working }}</span>
            }
          </button>
          @if (!recolhida()) {
            <button type="button" class="foco shrink-0 rounded px-1 text-ink-3 opacity-0 hover:bg-muted focus:opacity-100 group-hover:opacity-100"
                    [class.opacity-100]="atual" [attr.aria-label]="T('fecharMissao', { id: l.m.id })" (click)="fechar.emit(l.m.id)">×</button>
          }
        </div>
      }
      <button type="button" data-entrada class="foco flex h-8 items-center gap-2 rounded-md px-2 text-left text-ink-2 hover:bg-muted"
              [attr.aria-label]="recolhida() ? T('novaMissao') : null" [title]="recolhida() ? T('novaMissao') : ''" (click)="nova.emit()">
        <zd-icone nome="plus" [tamanho]="14" />@if (!recolhida()) { <span>{{ T('novaMissao') }}</span> }
      </button>
      @if (aviso(); as a) {
        <div role="alert" class="flex items-start gap-1 rounded-md border border-rule bg-muted p-2 text-xs text-ink-2"
             [class]="recolhida() ? 'absolute left-full z-20 ml-1 w-60 shadow-md' : ''">
          <p class="min-w-0 flex-1"><span class="text-foreground">{{ frase(a.motivo) }}</span> @if (a.remedio) { {{ a.remedio }} }</p>
          <button type="button" class="foco shrink-0 rounded px-1 text-ink-3 hover:bg-card hover:text-foreground" [attr.aria-label]="T('fecharAviso')"
                  [title]="T('fecharAviso')" (click)="fecharAviso.emit()">×</button>
        </div>
      }
      <button type="button" data-entrada class="foco flex h-8 items-center gap-2 rounded-md px-2 text-left text-ink-2 hover:bg-muted"
              [attr.aria-label]="recolhida() ? T('novoTerminal') : null" [title]="recolhida() ? T('novoTerminal') : ''" (click)="novoTerminal.emit()">
        <zd-icone nome="plus" [tamanho]="14" />@if (!recolhida()) { <span>{{ T('terminal') }}</span> }
      </button>
    </nav>
    <button type="button" class="foco flex h-8 items-center justify-center rounded-md text-ink-3 hover:bg-muted"
            [attr.aria-expanded]="!recolhida()" [attr.aria-label]="recolhida() ? T('abrirLateral') : T('recolherLateral')"
            [title]="recolhida() ? T('abrirLateral') : T('recolherLateral')" (click)="alternar.emit()">
      <zd-icone [nome]="recolhida() ? 'lateral-abrir' : 'lateral-recolher'" />
    </button>
  `,
})
export class LateralProjetoComponent {
  protected readonly T = T;
  protected readonly frase = comoFrase;
  private readonly el = inject<ElementRef<HTMLElement>>(ElementRef);
  readonly missoes = input<MissionView[]>([]);
  readonly ativa = input<number | null>(null);
  readonly recolhida = input(false);
  readonly estadoTerminais = input<Badge>(SEM_BADGE);
  readonly selosBlocos = input<Badge[]>([]);
  readonly blocoAtivo = input(0);
  readonly projetoId = input(0);
  readonly tempo = input<{ hoje: string; total: string } | null>(null);
  readonly selecionarBloco = output<number>();
  readonly selecionar = output<number | null>();
  readonly novoTerminal = output<void>();
  readonly nova = output<void>();
  readonly aviso = input<AvisoMissao | null>(null);
  readonly fecharAviso = output<void>();
  readonly fechar = output<number>();
  readonly alternar = output<void>();
  protected readonly linhas = computed(() => this.missoes().map(linhaDaMissao));
  protected readonly blocos = computed(() => entradasDosBlocos(this.selosBlocos(), this.estadoTerminais()));

  protected tecla(e: KeyboardEvent): void {
    if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
    const entradas = [...this.el.nativeElement.querySelectorAll<HTMLElement>('[data-entrada]')];
    const i = entradas.indexOf(document.activeElement as HTMLElement);
    const j = Math.max(0, Math.min(entradas.length - 1, i + (e.key === 'ArrowDown' ? 1 : -1)));
    e.preventDefault();
    entradas[j]?.focus();
  }
}

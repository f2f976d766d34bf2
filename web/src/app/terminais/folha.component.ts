import { ChangeDetectionStrategy, Component, computed, effect, inject, input, output, signal, untracked } from '@angular/core';
import { OPCOES_AGENTE, rotuloEstadoAgente } from '../ajudantes/agentes';
import { criarTradutor } from '../i18n/idioma';
import { MODO_COMPARTILHAR, PLATAFORMA, RECURSOS } from '../inicio/tokens';
import { IpcService } from '../ipc/ipc.service';
import type { AgentKind, AgentState, Plataforma } from '../ipc/tipos';
import { shortcutLabel } from '../shell/atalhos';
import { IconeComponent } from '../widgets/icone.component';
import { TerminalComponent } from './terminal.component';

export const textoLayout = criarTradutor({
  pt: {
    programa: 'Programa do painel',
    abrirChrome: 'Abrir no Chrome',
    abrirChromeTitulo: 'Abrir o site do projeto no Chrome',
    chromeAusente: 'Chrome não encontrado neste computador',
    espelhado: 'espelhado na janela de compartilhamento',
    fecharPainel: 'Fechar painel',
    focarPainel: 'Focar este painel ({atalho})',
    fecharPainelAtalho: 'Fechar painel ({atalho})',
    chromeOutro: 'Este Chrome não é o do agente (sem "manter login").',
    chromeFalha: 'Não foi possível abrir o Chrome: {erro}',
  },
  en: {
    programa: 'Pane program',
    abrirChrome: 'Open in Chrome',
    abrirChromeTitulo: 'Open the project site in Chrome',
    chromeAusente: 'Chrome not found on this computer',
    espelhado: 'mirrored in the sharing window',
    fecharPainel: 'Close pane',
    focarPainel: 'Focus this pane ({atalho})',
    fecharPainelAtalho: 'Close pane ({atalho})',
    chromeOutro: 'This Chrome is not the agent\'s (no "keep login").',
    chromeFalha: 'Could not open Chrome: {erro}',
  },
});

export interface FatosDoPainel {
  agent: string | null;
  state: AgentState | undefined;
  number: number | undefined;
  compartilhando: boolean;
  plataforma: Plataforma;
}

export interface Cabecalho {
  /** The number's focus-shortcut tooltip, only for 1 to 9. */
  dicaNumero: string | null;
  /** The state the leaf is coloured by and its badge shows; a plain shell shows none. */
  estado: AgentState | null;
  /** Agent selector and close button: not in the sharing window. */
  controles: boolean;
  /** The browser button may show: an agent pane outside the sharing window. */
  podeChrome: boolean;
}

export function cabecalho(f: FatosDoPainel): Cabecalho {
  const n = f.number;
  return {
    dicaNumero: n !== undefined && Number.isInteger(n) && n >= 1 && n <= 9
      ? textoLayout('focarPainel', { atalho: shortcutLabel(`pane-${n}`, f.plataforma) }) : null,
    estado: f.agent ? (f.state ?? null) : null,
    controles: !f.compartilhando,
    podeChrome: !f.compartilhando && !!f.agent,
  };
}

/** One pane: its header (number, program, browser button, notices, state, close) over its live terminal. */
@Component({
  selector: 'zd-painel',
  imports: [TerminalComponent, IconeComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  styles: `
    /*
     * A pane's size comes from its place in the layout, never from what it
     * shows: without size containment every line a terminal draws has the
     * engine lay out and paint every other pane again. No paint containment
     * and no clip here: both clip to the rounded border, and every line a
     * terminal draws would be painted through a rounded clip; the header and
     * the terminal round their own backgrounds instead.
     */
    :host {
      display: flex; flex-direction: column; min-width: 0; min-height: 0; contain: layout size style;
      border: 1px solid var(--border); border-radius: var(--radius-md); background: var(--color-term);
    }
    :host(.focus) { border-color: var(--primary); }
    :host(.focus) .cabeca { background: color-mix(in oklab, var(--primary) 14%, transparent); }
    :host(.focus) .numero { font-weight: 700; color: var(--accent-text); }
    :host([data-state="waiting"]) { border-color: var(--state-waiting); animation: pulso .9s ease-out 1; }
    :host([data-state="waiting"]) .cabeca { background: var(--waiting-soft); }
    :host(.focus[data-state="waiting"]) { box-shadow: inset 0 0 0 1px var(--state-waiting); }
    :host(.apagado) .corpo { opacity: .85; transition: opacity var(--dur-short) var(--ease-out); }
    @keyframes pulso {
      from { box-shadow: inset 0 0 0 2px var(--state-waiting); }
      to { box-shadow: inset 0 0 0 2px transparent; }
    }
    @media (prefers-reduced-motion: reduce) { :host([data-state="waiting"]) { animation: none; } }

    .cabeca {
      display: flex; align-items: center; gap: 6px; flex-shrink: 0; height: var(--panel-head-height); overflow: hidden;
      border-radius: calc(var(--radius-md) - 1px) calc(var(--radius-md) - 1px) 0 0;
      padding: 0 6px 0 10px; border-bottom: 1px solid var(--border); font-size: var(--text-xs); color: var(--muted-foreground);
    }
    .numero { min-width: 1ch; font-variant-numeric: tabular-nums; }
    .seletor {
      height: 22px; border-radius: var(--radius-sm); border: 1px solid var(--input-quiet); background: var(--background);
      color: var(--foreground); padding: 0 4px; font-size: var(--text-xs);
    }
    .chrome {
      height: 24px; padding: 0 8px; border-radius: var(--radius-sm); background: var(--muted); color: var(--foreground);
    }
    .chrome:disabled { opacity: .5; cursor: not-allowed; }
    .aviso { max-width: 40%; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
    .selo { display: inline-flex; align-items: center; gap: 5px; padding: 0 6px; border-radius: 999px; }
    .ponto { width: 6px; height: 6px; border-radius: 50%; background: currentColor; }
    .selo[data-state="starting"] .ponto { background: var(--state-starting); }
    .selo[data-state="working"] .ponto { background: var(--state-working); }
    .selo[data-state="idle"] .ponto { background: var(--state-idle); }
    .selo[data-state="waiting"] { color: var(--state-waiting); background: color-mix(in oklab, var(--state-waiting) 12%, transparent); }
    .selo[data-state="waiting"] .ponto { background: var(--state-waiting); }
    .selo[data-state="exited"] { color: var(--state-exited); }
    .selo[data-state="exited"] .ponto { background: var(--state-exited); }
    .fechar {
      display: inline-flex; align-items: center; justify-content: center; width: 24px; height: 24px;
      border-radius: var(--radius-sm); color: var(--muted-foreground);
    }
    .fechar:hover, .chrome:not(:disabled):hover { background: var(--muted); color: var(--foreground); }
    .fechar:focus-visible, .chrome:focus-visible, .seletor:focus-visible { outline: 2px solid var(--ring); outline-offset: -2px; }
    .corpo { flex: 1 1 0; min-height: 0; border-radius: 0 0 calc(var(--radius-md) - 1px) calc(var(--radius-md) - 1px); }
  `,
  host: {
    class: 'folha',
    '[class.focus]': 'focus() === pane()',
    '[class.apagado]': 'focus() !== null && focus() !== pane()',
    '[attr.data-state]': 'c().estado',
  },
  template: `
    <header class="cabeca">
      <span class="numero" [attr.title]="c().dicaNumero">{{ number() ?? '' }}</span>
      @if (c().controles) {
        <select class="seletor" [attr.aria-label]="T('programa')" (change)="mudarAgente($event)">
          @for (o of opcoes; track o.kind) { <option [value]="o.kind ?? ''" [selected]="(agent() ?? null) === o.kind">{{ o.label }}</option> }
        </select>
      }
      <span class="flex-1"></span>
      @if (c().podeChrome && navegadorLigado()) {
        <button type="button" class="chrome" [disabled]="!chrome()" [attr.aria-label]="T('abrirChrome')"
                [attr.title]="chrome() ? T('abrirChromeTitulo') : T('chromeAusente')"
                (click)="$event.stopPropagation(); abrirChrome()">{{ T('abrirChrome') }}</button>
      }
      @if (avisoChrome(); as aviso) { <span role="status" class="aviso">{{ aviso }}</span> }
      @if (espelhado()) { <span class="aviso">{{ T('espelhado') }}</span> }
      @if (c().estado; as estado) {
        <span class="selo" [attr.data-state]="estado"><span class="ponto"></span>{{ rotulo(estado) }}</span>
      }
      @if (c().controles) {
        <button type="button" class="fechar" [attr.aria-label]="T('fecharPainel')"
                [attr.title]="T('fecharPainelAtalho', { atalho: atalhoFechar })"
                (click)="$event.stopPropagation(); closePane.emit(pane())"><zd-icone nome="x" [tamanho]="12" /></button>
      }
    </header>
    <zd-terminal class="corpo" [pane]="pane()" (focused)="focusChange.emit(pane())" />
  `,
})
export class PainelComponent {
  protected readonly T = textoLayout;
  protected readonly opcoes = OPCOES_AGENTE;
  protected readonly compartilhando = inject(MODO_COMPARTILHAR);
  private readonly plataforma = inject(PLATAFORMA);
  private readonly recursos = inject(RECURSOS);
  private readonly ipc = inject(IpcService);
  protected readonly atalhoFechar = shortcutLabel('close', this.plataforma);

  readonly pane = input.required<string>();
  readonly agent = input<string | null>(null);
  readonly focus = input<string | null>(null);
  readonly state = input<AgentState | undefined>(undefined);
  readonly number = input<number | undefined>(undefined);
  readonly espelhado = input(false);
  readonly focusChange = output<string>();
  readonly agentChange = output<{ pane: string; agent: AgentKind | null }>();
  readonly closePane = output<string>();

  protected readonly navegadorLigado = signal(false);
  protected readonly chrome = signal(true);
  protected readonly avisoChrome = signal<string | null>(null);
  protected readonly c = computed(() => cabecalho({
    agent: this.agent(), state: this.state(), number: this.number(), compartilhando: this.compartilhando, plataforma: this.plataforma,
  }));

  constructor() {
    effect(() => {
      const pane = this.pane();
      untracked(() => void this.verificarNavegador(pane));
    });
  }

  protected rotulo(estado: string): string {
    return rotuloEstadoAgente(estado) ?? estado;
  }

  /** The selector shows a new agent only when the host hands a tree where it changed. */
  protected mudarAgente(e: Event): void {
    const select = e.target as HTMLSelectElement;
    this.agentChange.emit({ pane: this.pane(), agent: OPCOES_AGENTE.find((o) => o.kind === select.value)?.kind ?? null });
    select.value = this.agent() ?? '';
  }

  private async verificarNavegador(pane: string): Promise<void> {
    this.navegadorLigado.set(false);
    this.chrome.set(true);
    this.avisoChrome.set(null);
    if (!pane || this.compartilhando || !this.recursos.navegador) return;
    const ligado = await this.ipc.navegadorDoPainel(pane).catch(() => false);
    if (pane !== this.pane()) return;
    this.navegadorLigado.set(ligado === true);
    if (ligado !== true) return;
    const chrome = await this.ipc.chromeDisponivel().catch(() => false);
    if (pane === this.pane()) this.chrome.set(chrome === true);
  }

  protected async abrirChrome(): Promise<void> {
    const pane = this.pane();
    try {
      const mesmo = await this.ipc.abrirNoChrome(pane);
      if (pane === this.pane()) this.avisoChrome.set(mesmo ? null : this.T('chromeOutro'));
    } catch (erro) {
      if (pane === this.pane()) this.avisoChrome.set(this.T('chromeFalha', { erro: String(erro) }));
    }
  }
}

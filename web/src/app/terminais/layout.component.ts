import {
  ChangeDetectionStrategy, Component, computed, DestroyRef, effect, ElementRef, inject, input, output, signal, untracked,
} from '@angular/core';
import { MODO_COMPARTILHAR } from '../inicio/tokens';
import type { AgentKind, AgentState, Node } from '../ipc/tipos';
import { Arrastado, ratioDoPonteiro, ratioMostrado } from './arrasto-divisor';
import { PainelComponent } from './folha.component';

type Split = Extract<Node, { type: 'split' }>;

/**
 * Draws a pane layout tree: a pane is a leaf, a split two nested views around a
 * divider. It owns no layout: what the user does goes up as outputs, with paths
 * relative to the tree the host passed, and the host hands a new tree back.
 */
@Component({
  selector: 'zd-layout',
  imports: [PainelComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { class: 'flex h-full w-full min-h-0 min-w-0' },
  styles: `
    :host { display: flex; }

    .area { display: flex; flex-direction: row; width: 100%; height: 100%; min-width: 0; min-height: 0; }
    .area.coluna { flex-direction: column; }
    .lado-a { flex-grow: 0; flex-shrink: 0; display: flex; min-width: 0; min-height: 0; }
    .lado-b { flex: 1 1 0; display: flex; min-width: 0; min-height: 0; }

    .divisor {
      position: relative; flex: 0 0 var(--gutter); cursor: col-resize; touch-action: none;
    }
    .coluna > .divisor { cursor: row-resize; }
    .divisor::before {
      content: ""; position: absolute; background: var(--line-strong);
      left: calc(50% - .5px); top: 0; bottom: 0; width: 1px;
    }
    .coluna > .divisor::before { top: calc(50% - .5px); left: 0; right: 0; bottom: auto; width: auto; height: 1px; }
    .divisor::after {
      content: ""; position: absolute; left: 50%; top: 50%; transform: translate(-50%, -50%);
      width: 2px; height: 14px; background-image: radial-gradient(var(--muted-foreground) 0.75px, transparent 0.8px);
      background-size: 2px 4px;
    }
    .coluna > .divisor::after { width: 14px; height: 2px; background-size: 4px 2px; }
    .divisor:not(.fixo):hover::before { background: var(--primary); }
    .divisor:not(.fixo):hover::after { background-image: radial-gradient(var(--primary) 0.75px, transparent 0.8px); }
    .divisor.fixo { cursor: default; }
    .divisor.fixo::after { display: none; }
  `,
  template: `
    @switch (node().type) {
      @case ('pane') {
        @let p = folha()!;
        <zd-painel class="flex-1" [pane]="p.id" [agent]="p.agent ?? null" [focus]="focus()" [state]="states()[p.id]"
                   [number]="numbers()[p.id]" [espelhado]="espelhados().has(p.id)"
                   (focusChange)="focusChange.emit($event)" (agentChange)="agentChange.emit($event)" (closePane)="closePane.emit($event)" />
      }
      @case ('split') {
        @let s = split()!;
        <div class="area" [class.coluna]="s.dir === 'column'">
          <div class="lado-a" [style.flex-basis.%]="base() * 100">
            <zd-layout [node]="s.a" [path]="caminhoA()" [focus]="focus()" [states]="states()" [numbers]="numbers()"
                       [espelhados]="espelhados()" (focusChange)="focusChange.emit($event)" (ratioChange)="ratioChange.emit($event)"
                       (agentChange)="agentChange.emit($event)" (closePane)="closePane.emit($event)" />
          </div>
          <div class="divisor" role="separator" [attr.aria-orientation]="s.dir === 'row' ? 'vertical' : 'horizontal'"
               [class.fixo]="compartilhando" (pointerdown)="pressionar($event)"></div>
          <div class="lado-b">
            <zd-layout [node]="s.b" [path]="caminhoB()" [focus]="focus()" [states]="states()" [numbers]="numbers()"
                       [espelhados]="espelhados()" (focusChange)="focusChange.emit($event)" (ratioChange)="ratioChange.emit($event)"
                       (agentChange)="agentChange.emit($event)" (closePane)="closePane.emit($event)" />
          </div>
        </div>
      }
    }
  `,
})
export class LayoutComponent {
  protected readonly compartilhando = inject(MODO_COMPARTILHAR);
  private readonly elemento = inject<ElementRef<HTMLElement>>(ElementRef);

  readonly node = input.required<Node>();
  readonly path = input<number[]>([]);
  readonly focus = input<string | null>(null);
  readonly states = input<Record<string, AgentState>>({});
  readonly numbers = input<Record<string, number>>({});
  readonly espelhados = input<ReadonlySet<string>>(new Set());
  readonly focusChange = output<string>();
  readonly ratioChange = output<{ path: number[]; ratio: number }>();
  readonly agentChange = output<{ pane: string; agent: AgentKind | null }>();
  readonly closePane = output<string>();

  protected readonly folha = computed(() => {
    const n = this.node();
    return n.type === 'pane' ? n : null;
  });
  protected readonly split = computed<Split | null>(() => {
    const n = this.node();
    return n.type === 'split' ? n : null;
  });
  protected readonly caminhoA = computed(() => [...this.path(), 0]);
  protected readonly caminhoB = computed(() => [...this.path(), 1]);

  private readonly arrastado = signal<Arrastado | null>(null);
  private readonly emCurso = signal<number | null>(null);
  protected readonly base = computed(() => this.emCurso() ?? ratioMostrado(this.split()?.ratio ?? 0.5, this.arrastado()));
  private pararArrasto: (() => void) | null = null;

  constructor() {
    effect(() => {
      // Another subtree in this place: nothing dragged on the old one applies.
      this.split();
      untracked(() => {
        if (this.arrastado() && this.arrastado()!.ratioDaArvore !== this.split()?.ratio) this.arrastado.set(null);
      });
    });
    inject(DestroyRef).onDestroy(() => this.pararArrasto?.());
  }

  protected pressionar(e: PointerEvent): void {
    const s = this.split();
    if (this.compartilhando || !s) return;
    e.preventDefault();
    const area = this.elemento.nativeElement.querySelector<HTMLElement>(':scope > .area');
    if (!area) return;
    const caixa = area.getBoundingClientRect();
    const linha = s.dir === 'row';
    const ratioDaArvore = s.ratio;
    const mover = (ev: PointerEvent) => this.emCurso.set(ratioDoPonteiro(caixa, linha, ev.clientX, ev.clientY));
    const soltar = () => {
      const ratio = this.emCurso();
      parar();
      if (ratio === null) {
        this.arrastado.set(null);
        return;
      }
      this.arrastado.set({ ratio, ratioDaArvore });
      this.ratioChange.emit({ path: this.path(), ratio });
    };
    const cancelar = () => {
      parar();
      this.arrastado.set(null);
    };
    const parar = () => {
      window.removeEventListener('pointermove', mover);
      window.removeEventListener('pointerup', soltar);
      window.removeEventListener('pointercancel', cancelar);
      this.emCurso.set(null);
      this.pararArrasto = null;
    };
    this.pararArrasto?.();
    window.addEventListener('pointermove', mover);
    window.addEventListener('pointerup', soltar);
    window.addEventListener('pointercancel', cancelar);
    this.pararArrasto = parar;
  }
}

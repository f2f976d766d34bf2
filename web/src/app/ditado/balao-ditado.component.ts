import {
  afterNextRender, ChangeDetectionStrategy, Component, computed, effect, ElementRef, HostListener, inject, Injector, signal, untracked,
  viewChild,
} from '@angular/core';
import { CAMADA_BALAO_DITADO } from '../widgets/camadas';
import { IconeComponent } from '../widgets/icone.component';
import { DitadoService, POSICAO_ALVO } from './ditado.service';
import { percentualDoModelo } from './texto-ditado';
import { nomeDoMotor, textoDitado as T } from './textos-ditado';

export const DISTANCIA_BALAO_PX = 8;

export interface Caixa { left: number; top: number; width: number; height: number; }

/**
 * How far the balloon moves so that it keeps 8 px from the window's right and
 * bottom edges: only left and up, from its box before any shift.
 */
export function deslocamentoBalao(caixa: Caixa, largura: number, altura: number): { dx: number; dy: number } {
  const folgaDireita = largura - DISTANCIA_BALAO_PX - (caixa.left + caixa.width);
  const folgaBaixo = altura - DISTANCIA_BALAO_PX - (caixa.top + caixa.height);
  return { dx: Math.min(0, folgaDireita), dy: Math.min(0, folgaBaixo) };
}

/** Floats next to where a recording writes: engine, level, provisional text, model download and a stop button. */
@Component({
  selector: 'zd-balao-ditado',
  imports: [IconeComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    @if (ancora(); as a) {
      <div #caixa role="status" aria-live="polite" data-testid="balao-ditado"
           class="fixed flex w-max max-w-[min(320px,80vw)] items-start gap-2 rounded-lg border border-rule-strong bg-popover px-2.5 py-2 text-xs shadow-[var(--shadow-overlay)]"
           [style.z-index]="CAMADA" [style.left.px]="a.x + deslocamento().dx" [style.top.px]="a.y + DISTANCIA + deslocamento().dy">
        <zd-icone class="mt-0.5 text-state-working" nome="microfone" [tamanho]="14" />
        <div class="flex min-w-0 flex-1 flex-col gap-1">
          <div class="flex items-center gap-2">
            @if (nomeMotor(); as nome) { <span class="font-medium">{{ nome }}</span> }
            <span class="h-[3px] w-16 overflow-hidden rounded-full bg-muted">
              <span class="block h-full origin-left bg-state-working transition-transform duration-100" data-testid="nivel-ditado"
                    [style.transform]="'scaleX(' + nivel() + ')'"></span>
            </span>
          </div>
          @if (texto(); as t) { <p class="break-words whitespace-pre-wrap [overflow-wrap:anywhere]">{{ t }}</p> }
          @if (progresso() !== null) { <p class="text-ink-3">{{ T('baixandoModelo', { pct: progresso() }) }}</p> }
        </div>
        <button type="button" class="foco flex size-5 shrink-0 items-center justify-center rounded hover:bg-muted"
                [attr.aria-label]="T('pararDitado')" (click)="d.parar()"><zd-icone nome="quadrado" [tamanho]="12" /></button>
      </div>
    }
  `,
})
export class BalaoDitadoComponent {
  protected readonly T = T;
  protected readonly DISTANCIA = DISTANCIA_BALAO_PX;
  protected readonly CAMADA = CAMADA_BALAO_DITADO;
  protected readonly d = inject(DitadoService);
  private readonly posicao = inject(POSICAO_ALVO);
  private readonly injector = inject(Injector);
  private readonly caixa = viewChild<ElementRef<HTMLElement>>('caixa');

  protected readonly ancora = signal<{ x: number; y: number } | null>(null);
  protected readonly deslocamento = signal({ dx: 0, dy: 0 });
  protected readonly nivel = computed(() => Math.min(1, Math.max(0, this.d.nivel())));
  protected readonly nomeMotor = computed(() => nomeDoMotor(this.d.motor()));
  protected readonly texto = computed(() => this.d.provisorio() || (this.d.motor() === 'whisper' ? T('ouvindo') : ''));
  protected readonly progresso = computed(() => {
    const m = this.d.modelo();
    return this.d.motor() === 'whisper' && m && !m.pronto ? percentualDoModelo(m) : null;
  });

  constructor() {
    // Worked out when a recording starts or changes target; it does not follow the cursor meanwhile.
    effect(() => {
      const alvo = this.d.gravando() ? this.d.alvo() : null;
      untracked(() => {
        this.ancora.set(alvo ? this.posicao(alvo) : null);
        this.deslocamento.set({ dx: 0, dy: 0 });
        afterNextRender(() => this.medir(), { injector: this.injector });
      });
    });
  }

  @HostListener('window:resize')
  protected medir(): void {
    const a = this.ancora();
    const el = this.caixa()?.nativeElement;
    if (!a || !el) return;
    const { width, height } = el.getBoundingClientRect();
    if (!width || !height) return;
    const caixa = { left: a.x, top: a.y + DISTANCIA_BALAO_PX, width, height };
    this.deslocamento.set(deslocamentoBalao(caixa, window.innerWidth, window.innerHeight));
  }
}

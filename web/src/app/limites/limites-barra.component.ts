import { ChangeDetectionStrategy, Component, computed, inject, input, OnDestroy, output, signal } from '@angular/core';
import type { LimiteProvedor } from '../ipc/tipos';
import { IconeCliComponent } from '../widgets/icone-cli.component';
import { EstadoBarraLimites } from './estado-limites';
import { LimitesPopoverComponent } from './limites-popover.component';
import { RESTANTE_BAIXO, rotuloLimite } from './limites';
import { textoLimites as T } from './textos-limites';

const SEM_TEMPO = 640;
const SO_ICONE = 520;
const BOTAO = 'foco flex h-6 min-w-6 items-center justify-center gap-1 rounded px-1 hover:bg-muted hover:text-foreground';

/** One small indicator per agent: the tightest allowance left and when it resets. */
@Component({
  selector: 'zd-limites-barra',
  imports: [IconeCliComponent, LimitesPopoverComponent],
  providers: [EstadoBarraLimites],
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { class: 'flex items-center gap-0.5' },
  template: `
    @for (l of s.indicadores(); track l.provedor) {
      @let apagado = l.estado.tipo === 'deslogada' || l.estado.tipo === 'pasta_nao_confiavel' || l.estado.tipo === 'falhou';
      <button type="button" [class]="BOTAO" [class.text-ink-3]="apagado" [class.text-ink-2]="!apagado" aria-haspopup="dialog"
              [attr.aria-expanded]="aberto() && origemId() === l.provedor" [attr.title]="aberto() ? null : rotulo(l)" [attr.aria-label]="rotulo(l)"
              [attr.data-limite]="l.provedor" (click)="abrir($event, l.provedor)">
        <zd-icone-cli [provedor]="l.provedor" />
        @if (l.estado.tipo === 'deslogada' || l.estado.tipo === 'pasta_nao_confiavel') {
          @if (!soIcone()) { <span class="text-ink-3">{{ T(l.estado.tipo === 'deslogada' ? 'semSessao' : 'confirmar') }}</span> }
        } @else {
          @if (!semTempo() && l.renova_compacto) { <span class="font-mono">{{ l.renova_compacto }}</span> }
          @if (!soIcone() && l.restante_pct_apertado !== null) {
            @let baixo = l.restante_pct_apertado < RESTANTE_BAIXO;
            <span aria-hidden="true" class="h-[3px] w-4 overflow-hidden rounded-full bg-surface-2">
              <span class="block h-full" [style.width.%]="l.restante_pct_apertado" [attr.data-baixo]="baixo"
                    [class.bg-ink]="baixo && !apagado" [class.bg-ink-2]="!baixo && !apagado" [class.bg-ink-3]="apagado"></span>
            </span>
          }
        }
      </button>
    } @empty {
      <button type="button" [class]="BOTAO" class="text-ink-3" aria-haspopup="dialog" [attr.aria-expanded]="aberto()"
              [attr.title]="aberto() ? null : T('limitesDasContas')" [attr.aria-label]="T('limitesDasContas')" (click)="abrir($event, '*')">{{ T('limites') }}</button>
    }
    @if (aberto()) {
      @defer {
        <zd-limites-popover [limites]="s.ordenados()" [config]="s.config()" (atualizado)="s.limites.set($event)"
                            (fechar)="fechar(true)" (verUso)="fechar(false); verUso.emit()" (preferencias)="fechar(false); preferencias.emit()" />
      }
    }
  `,
})
export class LimitesBarraComponent implements OnDestroy {
  protected readonly T = T;
  protected readonly BOTAO = BOTAO;
  protected readonly RESTANTE_BAIXO = RESTANTE_BAIXO;
  protected readonly rotulo = (l: LimiteProvedor) => rotuloLimite(l);
  protected readonly s = inject(EstadoBarraLimites);
  readonly largura = input(Infinity);
  readonly verUso = output<void>();
  readonly preferencias = output<void>();

  protected readonly aberto = signal(false);
  protected readonly origemId = signal<string | null>(null);
  protected readonly semTempo = computed(() => this.largura() < SEM_TEMPO);
  protected readonly soIcone = computed(() => this.largura() < SO_ICONE);
  private origem: HTMLElement | null = null;

  constructor() {
    this.s.iniciar();
  }

  ngOnDestroy(): void {
    this.s.encerrar();
  }

  protected abrir(e: Event, id: string): void {
    this.origem = e.currentTarget as HTMLElement;
    this.origemId.set(id);
    this.aberto.set(true);
  }

  /** `devolverFoco` is false when another screen takes over. */
  protected fechar(devolverFoco: boolean): void {
    const origem = this.origem;
    this.aberto.set(false);
    this.origemId.set(null);
    this.origem = null;
    if (devolverFoco && origem) setTimeout(() => origem.focus());
  }
}

import { AfterViewInit, ChangeDetectionStrategy, Component, ElementRef, HostListener, input, output, viewChild } from '@angular/core';
import type { AlertaUso } from '../ipc/tipos';
import { CAMADA_POPOVER_DA_BARRA } from '../widgets/camadas';
import { IconeComponent } from '../widgets/icone.component';
import { animarAbertura, FechamentoPopover } from '../widgets/movimento-popover';
import { horaAlerta, nomeProvedor, textoAlerta } from './limites';
import { textoLimites as T } from './textos-limites';

/** The usage alerts of the last 24 hours, newest first as the back end gives them. */
@Component({
  selector: 'zd-avisos-popover',
  imports: [IconeComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <div class="fixed inset-0" [style.z-index]="CAMADA" (click)="sair()"></div>
    <div #painel role="dialog" tabindex="-1" [attr.aria-label]="T('alertasDeUso')" [style.z-index]="CAMADA"
         class="fixed right-2 bottom-[calc(var(--statusbar-height)+4px)] flex max-h-[70vh] w-[min(22rem,calc(100vw-16px))] flex-col overflow-y-auto rounded-xl border border-rule-strong bg-popover p-3 text-xs text-foreground shadow-[var(--shadow-overlay)] outline-none">
      <div class="mb-2 flex items-baseline gap-2"><h2 class="text-sm font-medium">{{ T('alertasDeUso') }}</h2><span class="text-ink-3">{{ T('ultimas24h') }}</span></div>
      <ul class="flex flex-col gap-2">
        @for (a of avisos(); track $index) {
          <li class="flex items-start gap-2" data-aviso>
            <zd-icone nome="triangulo" [tamanho]="13" class="mt-px text-state-waiting" />
            <div class="min-w-0 flex-1">
              <div class="flex items-baseline gap-1">
                <b class="font-medium">{{ nome(a.provedor) }}</b><span class="text-ink-2">· {{ a.janela }}</span>
                <span class="ml-auto font-mono text-ink-3">{{ hora(a.avisado_em) }}</span>
              </div>
              <p class="text-ink-2">{{ texto(a.limite) }}</p>
            </div>
          </li>
        } @empty {
          <li class="text-ink-3">{{ T('nenhumAlerta') }}</li>
        }
      </ul>
    </div>
  `,
})
export class AvisosPopoverComponent implements AfterViewInit {
  protected readonly T = T;
  protected readonly CAMADA = CAMADA_POPOVER_DA_BARRA;
  protected readonly nome = nomeProvedor;
  protected readonly texto = textoAlerta;
  protected readonly hora = (s: number) => horaAlerta(s);
  readonly avisos = input<AlertaUso[]>([]);
  readonly fechar = output<void>();
  private readonly painel = viewChild.required<ElementRef<HTMLElement>>('painel');
  private readonly fechamento = new FechamentoPopover();

  ngAfterViewInit(): void {
    const painel = this.painel().nativeElement;
    animarAbertura(painel, 'baixo');
    painel.focus();
  }

  protected sair(): void {
    this.fechamento.fechar(this.painel().nativeElement, () => this.fechar.emit());
  }

  @HostListener('document:keydown', ['$event'])
  protected tecla(e: KeyboardEvent): void {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    this.sair();
  }
}

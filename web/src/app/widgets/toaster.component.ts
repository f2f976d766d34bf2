import { ChangeDetectionStrategy, Component, computed, ElementRef, HostListener, inject } from '@angular/core';
import { TOASTS_VISIVEIS, Toast, ToastService } from './toast.service';
import { IconeComponent } from './icone.component';

/** Bottom-right stack; the newest three show, older ones wait behind them. */
@Component({
  selector: 'zd-toaster',
  imports: [IconeComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <ol class="fixed right-4 bottom-10 z-[80] flex w-[356px] flex-col gap-2 outline-none" tabindex="-1"
        aria-live="polite" aria-label="Notifications">
      @for (t of visiveis(); track t.id) {
        <li class="flex items-start gap-2 rounded-lg border border-rule-strong bg-popover px-3 py-2.5 text-sm text-foreground shadow-[var(--shadow-overlay)]"
            [attr.data-tipo]="t.tipo" [attr.role]="t.tipo === 'erro' ? 'alert' : 'status'">
          @if (icone(t); as nome) {
            <zd-icone [nome]="nome" class="mt-0.5 shrink-0" [class]="cor(t)" />
          }
          <div class="min-w-0 flex-1">
            <div class="break-words">{{ t.titulo }}</div>
            @if (t.descricao) { <div class="mt-0.5 text-xs text-ink-2 break-words">{{ t.descricao }}</div> }
          </div>
          @if (t.acao; as acao) {
            <button type="button" class="halo shrink-0 rounded-md bg-foreground px-2 py-1 text-xs font-medium text-background"
                    (click)="acao.executar(); servico.dispensar(t.id)">{{ acao.rotulo }}</button>
          }
        </li>
      }
    </ol>
  `,
})
export class ToasterComponent {
  protected readonly servico = inject(ToastService);
  private readonly el = inject<ElementRef<HTMLElement>>(ElementRef);
  protected readonly visiveis = computed(() => this.servico.toasts().slice(-TOASTS_VISIVEIS));

  @HostListener('window:keydown', ['$event'])
  protected focarComAltT(e: KeyboardEvent): void {
    if (e.altKey && !e.ctrlKey && !e.metaKey && e.code === 'KeyT') {
      (this.el.nativeElement.querySelector('ol') as HTMLElement | null)?.focus();
    }
  }

  protected icone(t: Toast): string | null {
    return { sucesso: 'check-circulo', info: 'info', aviso: 'triangulo', erro: 'octogono', normal: null }[t.tipo];
  }

  protected cor(t: Toast): string {
    return { sucesso: 'text-state-idle', info: 'text-state-working', aviso: 'text-state-waiting', erro: 'text-danger', normal: '' }[t.tipo];
  }
}

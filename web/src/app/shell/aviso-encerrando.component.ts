import { ChangeDetectionStrategy, Component, DestroyRef, inject, signal } from '@angular/core';
import { criarTradutor } from '../i18n/idioma';
import { IpcService } from '../ipc/ipc.service';

const T = criarTradutor({
  pt: { titulo: 'Encerrando o Morvik…', dica: 'Terminando a limpeza das missões fechadas.' },
  en: { titulo: 'Closing Morvik…', dica: 'Finishing the cleanup of closed missions.' },
});

/**
 * Once the application is ending but still waits for closed missions'
 * cleanups, the window stays a while longer: this says why, and keeps the
 * page from starting work that would not get to run.
 */
@Component({
  selector: 'zd-aviso-encerrando',
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    @if (encerrando()) {
      <div class="fixed inset-0 z-[90] flex items-center justify-center bg-background/70">
        <div role="status" aria-live="polite" data-testid="aviso-encerrando"
             class="rounded-xl border border-rule-strong bg-popover px-5 py-4 text-sm shadow-[var(--shadow-overlay)]">
          <p class="font-medium">{{ T('titulo') }}</p>
          <p class="mt-1 text-xs text-ink-2">{{ T('dica') }}</p>
        </div>
      </div>
    }
  `,
})
export class AvisoEncerrandoComponent {
  protected readonly T = T;
  protected readonly encerrando = signal(false);

  constructor() {
    const destroyRef = inject(DestroyRef);
    inject(IpcService).onEncerrando(() => this.encerrando.set(true)).then(
      (sair) => destroyRef.onDestroy(() => void sair()),
      () => undefined,
    );
  }
}

import { ChangeDetectionStrategy, Component, computed, DestroyRef, effect, inject, input, signal, untracked } from '@angular/core';
import type { Anexo } from '../ipc/tipos';
import { AttachService, CONVERTER_CAMINHO_ANEXO } from './attach.service';
import { textoAnexo as T } from './textos-anexos';

export const DURACAO_TOAST_ANEXO_MS = 3000;

/** Lists already shown to the end, so a toast made again later (a new layout) does not show them twice. */
const mostradas = new WeakSet<Anexo[]>();

/** What was just attached to this pane, with undo, for a few seconds. */
@Component({
  selector: 'zd-anexo-toast',
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: {
    class: 'pointer-events-none absolute right-2 bottom-2 z-10 flex justify-end',
    style: 'max-width: min(320px, 80vw)',
  },
  template: `
    @if (visivel(); as u) {
      <div role="status" class="pointer-events-auto flex min-w-0 items-center gap-2 rounded-md border border-rule bg-card px-2 py-1 text-xs shadow">
        @if (u.anexos[0].imagem) {
          <img class="size-7 shrink-0 rounded object-cover" alt="" [src]="miniatura(u.anexos[0])" />
        } @else {
          <span class="inline-flex size-7 shrink-0 items-center justify-center text-ink-3" aria-hidden="true">▤</span>
        }
        <span class="min-w-0 truncate" [title]="u.anexos[0].nome">{{ u.anexos[0].nome }}</span>
        @if (u.anexos.length > 1) { <span class="shrink-0 text-ink-3">+{{ u.anexos.length - 1 }}</span> }
        @if (!u.digitouDepois) {
          <button type="button" class="foco shrink-0 rounded px-1 underline" (click)="desfazer()">{{ T('desfazer') }}</button>
        }
      </div>
    }
  `,
})
export class AnexoToastComponent {
  readonly pane = input.required<string>();
  protected readonly T = T;
  private readonly anexos = inject(AttachService);
  private readonly converter = inject(CONVERTER_CAMINHO_ANEXO);
  private readonly mostrando = signal<Anexo[] | null>(null);
  private timer: ReturnType<typeof setTimeout> | null = null;

  protected readonly visivel = computed(() => {
    const u = this.anexos.ultimo();
    const lista = this.mostrando();
    return u && lista && u.painel === this.pane() && u.anexos === lista ? u : null;
  });

  constructor() {
    effect(() => {
      const u = this.anexos.ultimo();
      const lista = u && u.painel === this.pane() ? u.anexos : null;
      untracked(() => this.trocar(lista));
    });
    inject(DestroyRef).onDestroy(() => {
      const lista = this.mostrando();
      this.pararTimer();
      if (lista) mostradas.add(lista);
    });
  }

  protected miniatura(a: Anexo): string {
    return this.converter(a.caminho);
  }

  protected desfazer(): void {
    void this.anexos.desfazer();
  }

  private trocar(lista: Anexo[] | null): void {
    if (lista === this.mostrando() || (lista === null && this.mostrando() === null)) return;
    this.pararTimer();
    if (!lista || mostradas.has(lista)) {
      this.mostrando.set(null);
      return;
    }
    this.mostrando.set(lista);
    this.timer = setTimeout(() => {
      this.timer = null;
      mostradas.add(lista);
      this.mostrando.set(null);
    }, DURACAO_TOAST_ANEXO_MS);
  }

  private pararTimer(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
  }
}

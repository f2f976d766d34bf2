import { computed, DestroyRef, ElementRef, inject, Injectable, Signal, signal } from '@angular/core';

/** What a modal dialog is to the keyboard: one the user asked for, or the project commands' question that comes unasked. */
export type TipoDeDialogo = 'confirmacao' | 'comandos';

/** The lowest dialog's stacking level: above every overlay (an assistant's terminal window, 75, the highest), under the toasts (80). */
const CAMADA_BASE = 76;
const CAMADA_TETO = 79;

interface Aberto { readonly tipo: TipoDeDialogo; readonly el: HTMLElement; }

/**
 * The modal dialogs on screen in the order they opened: each draws above
 * those opened before it, whatever its place on the page, so a question
 * asked last is never hidden under one that came first.
 */
@Injectable({ providedIn: 'root' })
export class PilhaDeDialogos {
  private readonly abertos = signal<readonly Aberto[]>([]);
  /** The kind of the dialog drawn on top, or null with none open. */
  readonly topo = computed(() => this.abertos().at(-1)?.tipo ?? null);

  /** The element of the dialog drawn on top, or null with none open. */
  elementoDoTopo(): HTMLElement | null {
    return this.abertos().at(-1)?.el ?? null;
  }

  /** Puts the calling component's dialog on top until it is destroyed; answers its stacking level. */
  entrar(tipo: TipoDeDialogo): Signal<number> {
    const aberto: Aberto = { tipo, el: inject<ElementRef<HTMLElement>>(ElementRef).nativeElement };
    this.abertos.update((l) => [...l, aberto]);
    inject(DestroyRef).onDestroy(() => this.abertos.update((l) => l.filter((a) => a !== aberto)));
    return computed(() => Math.min(CAMADA_BASE + Math.max(this.abertos().indexOf(aberto), 0), CAMADA_TETO));
  }
}

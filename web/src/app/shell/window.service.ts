import { DestroyRef, inject, Injectable } from '@angular/core';
import { EVENTO_REDIMENSIONADA, SERVICO } from '../ipc/ponte';
import { TRANSPORTE } from '../ipc/transporte';

/** The current native window, as the window layer lets this page control it. */
@Injectable({ providedIn: 'root' })
export class WindowService {
  private readonly transporte = inject(TRANSPORTE);

  isFullscreen() { return this.transporte.invoke<boolean>(SERVICO.telaCheia); }
  isMaximized() { return this.transporte.invoke<boolean>(SERVICO.maximizada); }
  minimize() { return this.transporte.invoke<void>(SERVICO.minimizar); }
  toggleMaximize() { return this.transporte.invoke<void>(SERVICO.alternarMaximizar); }
  close() { return this.transporte.invoke<void>(SERVICO.fechar); }

  /** Resolves to the function that ends the subscription. */
  async onResized(callback: () => void): Promise<() => void> {
    const sair = await this.transporte.listen(EVENTO_REDIMENSIONADA, () => callback());
    return () => void sair();
  }

  /** Calls `ler` now and after each resize until `destroyRef`'s owner goes, even when it goes before the subscription is made. */
  seguir(ler: () => void, destroyRef: DestroyRef): void {
    ler();
    let destruida = false;
    let sair: (() => void) | null = null;
    destroyRef.onDestroy(() => {
      destruida = true;
      sair?.();
    });
    this.onResized(ler).then((fim) => (destruida ? fim() : (sair = fim)), () => undefined);
  }
}

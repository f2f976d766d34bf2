import { Signal, signal } from '@angular/core';

/** The latest request of one kind, numbered so that asking the same thing twice is seen twice. */
export interface Pedido<T> {
  readonly valor: T;
  readonly n: number;
}

/**
 * A request the state makes of the shell component, which alone holds the view
 * that carries it out (a terminal's element, the top bar, the mission screen).
 * The component reads `ultimo` in an effect.
 */
export class Pedidos<T> {
  private readonly atual = signal<Pedido<T> | null>(null);
  readonly ultimo: Signal<Pedido<T> | null> = this.atual.asReadonly();

  pedir(valor: T): void {
    this.atual.set({ valor, n: (this.atual()?.n ?? 0) + 1 });
  }
}

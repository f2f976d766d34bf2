import { signal } from '@angular/core';

/**
 * One command at a time per screen: a press while one is in flight is ignored,
 * nothing is queued. The call only starts once the screen is free.
 */
export class Ocupado {
  readonly ativo = signal(false);

  async rodar<T>(chamada: () => Promise<T>, falhou: (texto: string) => void): Promise<T | undefined> {
    if (this.ativo()) return undefined;
    this.ativo.set(true);
    try {
      return await chamada();
    } catch (e) {
      falhou(String(e));
      return undefined;
    } finally {
      this.ativo.set(false);
    }
  }
}

import { inject, Injectable, signal } from '@angular/core';
import { IpcService } from '../ipc/ipc.service';
import type { ComandosPendentes } from '../ipc/tipos';
import { ToastService } from '../widgets/toast.service';
import { textoComandos as T } from './textos-comandos';

export interface PedidoDeComandos { projeto: number; pendentes: ComandosPendentes; }

/**
 * One question at a time: a project asked again while it is on screen is read
 * anew (its file may have changed), other projects wait their turn.
 */
@Injectable({ providedIn: 'root' })
export class ConfirmacaoDeComandos {
  private readonly ipc = inject(IpcService);
  private readonly toasts = inject(ToastService);
  readonly pedido = signal<PedidoDeComandos | null>(null);
  private readonly fila: number[] = [];
  private lendo: number | null = null;

  escutar(): Promise<() => Promise<void>> {
    return this.ipc.onComandosDoProjeto((projeto) => void this.pedir(projeto));
  }

  async pedir(projeto: number): Promise<void> {
    const atual = this.pedido()?.projeto ?? this.lendo;
    if (atual !== null && atual !== projeto) {
      if (!this.fila.includes(projeto)) this.fila.push(projeto);
      return;
    }
    this.lendo = projeto;
    try {
      const pendentes = await this.ipc.comandosDoProjetoLer(projeto);
      const algo = pendentes.digestos.preparo !== null || pendentes.digestos.navegador !== null;
      this.pedido.set(algo ? { projeto, pendentes } : null);
    } catch (e) {
      this.toasts.erro(T('falhaLer', { e: String(e) }));
      this.pedido.set(null);
    } finally {
      this.lendo = null;
    }
    if (!this.pedido()) this.proximo();
  }

  async responder(sim: boolean): Promise<void> {
    const p = this.pedido();
    if (!p) return;
    this.pedido.set(null);
    try {
      await this.ipc.comandosDoProjetoConfirmar(p.projeto, p.pendentes.digestos, sim);
    } catch (e) {
      this.toasts.erro(T('falhaResponder', { e: String(e) }));
    }
    this.proximo();
  }

  private proximo(): void {
    const seguinte = this.fila.shift();
    if (seguinte !== undefined) void this.pedir(seguinte);
  }
}

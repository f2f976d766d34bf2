import { computed, inject, Injectable, signal } from '@angular/core';
import { PLATAFORMA } from '../inicio/tokens';
import { IpcService } from '../ipc/ipc.service';
import { textoPreferencias as T } from './textos-preferencias';

export type EstadoMedidorPrefs = 'registrado' | 'requer_aprovacao' | 'desligado' | 'ausente';

/** The tray meter's switch, which is also the start with the user's session. */
@Injectable()
export class MedidorPrefs {
  private readonly ipc = inject(IpcService);
  /** Linux keeps its meter in the tray and its start entries in the session, as Windows does. */
  readonly comoWindows = ['windows', 'linux'].includes(inject(PLATAFORMA));
  readonly estado = signal<EstadoMedidorPrefs | null>(null);
  readonly ocupado = signal(false);
  readonly erro = signal<string | null>(null);
  readonly ligado = computed(() => this.estado() === 'registrado' || this.estado() === 'requer_aprovacao');
  readonly desabilitado = computed(() => this.ocupado() || this.estado() === null || this.estado() === 'ausente');

  async carregar(): Promise<void> {
    try {
      this.estado.set((await this.ipc.medidorEstado()) as EstadoMedidorPrefs);
    } catch {
      this.estado.set('ausente');
    }
  }

  async alternar(ligar: boolean): Promise<void> {
    this.ocupado.set(true);
    try {
      this.estado.set((await this.ipc.medidorSet(ligar)) as EstadoMedidorPrefs);
      this.erro.set(null);
    } catch (e) {
      this.erro.set(T(ligar ? 'erroLigarMedidor' : 'erroDesligarMedidor', { e: String(e) }));
    } finally {
      this.ocupado.set(false);
    }
  }

  async abrirItensDeInicio(): Promise<void> {
    try {
      await this.ipc.abrirItensDeInicio();
    } catch (e) {
      this.erro.set(T('erroAbrirAjustes', { e: String(e) }));
    }
  }

  /** The line under the switch, or null. */
  nota(): string | null {
    const estado = this.estado();
    if (estado === 'ausente') return T('medidorAusente');
    if (estado === 'requer_aprovacao') return T(this.comoWindows ? 'medidorAprovarWindows' : 'medidorAprovar');
    return this.comoWindows && this.ligado() ? T('medidorBandejaNota') : null;
  }
}

import { computed, inject, Injectable, signal } from '@angular/core';
import { textoComum } from '../i18n/textos-comuns';
import { RECURSOS } from '../inicio/tokens';
import { IpcService } from '../ipc/ipc.service';
import type { StatusAtualizacao } from '../ipc/tipos';
import { ToastService } from '../widgets/toast.service';

const NENHUMA: StatusAtualizacao = { situacao: 'nenhuma', versao: null, notas: null, erro: null };

@Injectable({ providedIn: 'root' })
export class AtualizacaoService {
  private readonly ipc = inject(IpcService);
  private readonly toasts = inject(ToastService);
  private readonly recursos = inject(RECURSOS);

  readonly estado = signal<StatusAtualizacao>(NENHUMA);
  readonly instalando = signal(false);
  readonly disponivel = computed(() => ['disponivel', 'falhou'].includes(this.estado().situacao));
  readonly baixando = computed(() => this.estado().situacao === 'baixando');
  readonly ocupado = computed(() => this.baixando() || this.instalando());
  /** The chip's confirmation. A status with nothing to install closes it, and it stays closed until asked again. */
  readonly confirmando = signal(false);
  private iniciado = false;
  private recebeuEvento = false;

  /** Without the update back end the state stays "nenhuma", so nothing about updates shows. */
  async iniciar(): Promise<void> {
    if (this.iniciado || !this.recursos.atualizacao) return;
    this.iniciado = true;
    try {
      await this.ipc.onAtualizacaoMudou((s) => {
        this.recebeuEvento = true;
        this.mudar(s);
      });
    } catch {
      // Without the event the chip only shows the state read below.
    }
    const lido = await this.ipc.atualizacaoEstado().catch(() => NENHUMA);
    // An event that arrived meanwhile is newer than this answer.
    if (!this.recebeuEvento) this.mudar(lido);
  }

  abrirConfirmacao(): void {
    if (this.disponivel() && !this.ocupado()) this.confirmando.set(true);
  }

  async instalar(): Promise<void> {
    if (this.ocupado()) return;
    this.instalando.set(true);
    try {
      await this.ipc.atualizacaoInstalar();
    } catch (erro) {
      this.toasts.erro(typeof erro === 'string' ? erro : textoComum('falhaInstalarAtualizacao'));
    } finally {
      this.instalando.set(false);
    }
  }

  private mudar(s: StatusAtualizacao): void {
    this.estado.set(s);
    if (!this.disponivel()) this.confirmando.set(false);
  }
}

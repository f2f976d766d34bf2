import { Injectable, signal } from '@angular/core';

export type TipoToast = 'normal' | 'sucesso' | 'info' | 'aviso' | 'erro';
export interface AcaoToast { rotulo: string; executar: () => void; }
export interface Toast {
  id: number;
  tipo: TipoToast;
  titulo: string;
  descricao?: string;
  acao?: AcaoToast;
}
export interface OpcoesToast { descricao?: string; acao?: AcaoToast; duracao?: number; }

export const DURACAO_TOAST_MS = 4000;
export const TOASTS_VISIVEIS = 3;

/** The window's one toast area; texts arrive ready to show (back-end errors unchanged). */
@Injectable({ providedIn: 'root' })
export class ToastService {
  private proximo = 1;
  private readonly lista = signal<Toast[]>([]);
  readonly toasts = this.lista.asReadonly();

  mostrar(titulo: string, opcoes: OpcoesToast = {}, tipo: TipoToast = 'normal'): number {
    const id = this.proximo++;
    this.lista.update((l) => [...l, { id, tipo, titulo, descricao: opcoes.descricao, acao: opcoes.acao }]);
    setTimeout(() => this.dispensar(id), opcoes.duracao ?? DURACAO_TOAST_MS);
    return id;
  }

  sucesso(titulo: string, opcoes?: OpcoesToast) { return this.mostrar(titulo, opcoes, 'sucesso'); }
  aviso(titulo: string, opcoes?: OpcoesToast) { return this.mostrar(titulo, opcoes, 'aviso'); }
  erro(titulo: string, opcoes?: OpcoesToast) { return this.mostrar(titulo, opcoes, 'erro'); }

  dispensar(id: number): void {
    this.lista.update((l) => l.filter((t) => t.id !== id));
  }
}

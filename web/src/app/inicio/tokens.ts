import { InjectionToken } from '@angular/core';
import type { Plataforma, RecursosApp } from '../ipc/tipos';
import { ToastService } from '../widgets/toast.service';
import { inject } from '@angular/core';

export const PLATAFORMA = new InjectionToken<Plataforma>('PLATAFORMA', {
  providedIn: 'root',
  factory: () => 'macos',
});

export const RECURSOS = new InjectionToken<RecursosApp>('RECURSOS', {
  providedIn: 'root',
  factory: () => ({
    maestro: true, medidor: true, uso: true, anexos: true, ditado: true, navegador: true, atualizacao: true, diagnostico: true,
  }),
});

export const MODO_COMPARTILHAR = new InjectionToken<boolean>('MODO_COMPARTILHAR', {
  providedIn: 'root',
  factory: () => false,
});

export type Aviso = (texto: string) => void;

export const LINK_ERROR = new InjectionToken<Aviso>('LINK_ERROR', {
  providedIn: 'root',
  factory: () => {
    const toasts = inject(ToastService);
    return (texto: string) => toasts.erro(texto);
  },
});

export const AVISO_ANEXO = new InjectionToken<Aviso>('AVISO_ANEXO', {
  providedIn: 'root',
  factory: () => {
    const toasts = inject(ToastService);
    return (texto: string) => toasts.aviso(texto);
  },
});

export const AVISO_DITADO = new InjectionToken<Aviso>('AVISO_DITADO', {
  providedIn: 'root',
  factory: () => {
    const toasts = inject(ToastService);
    return (texto: string) => toasts.aviso(texto);
  },
});

/** Writes a text to the clipboard. */
export const AREA_TRANSFERENCIA = new InjectionToken<(texto: string) => Promise<void>>('AREA_TRANSFERENCIA', {
  providedIn: 'root',
  factory: () => (texto: string) => navigator.clipboard.writeText(texto),
});

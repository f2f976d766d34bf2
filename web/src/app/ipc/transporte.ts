import { InjectionToken } from '@angular/core';
import { invoke, listen, Ouvinte } from './ponte';

/** What the facade needs of the native bridge; tests hand in a scripted one. */
export interface Transporte {
  invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  listen(evento: string, ouvinte: Ouvinte): Promise<() => Promise<void>>;
}

export const TRANSPORTE = new InjectionToken<Transporte>('TRANSPORTE', {
  providedIn: 'root',
  factory: () => ({ invoke, listen }),
});

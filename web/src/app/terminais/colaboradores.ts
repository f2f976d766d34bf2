import { InjectionToken } from '@angular/core';

/**
 * What the terminals need of the attachments service: the focused pane, a mark
 * that the user typed, and the paste that may become an attachment. Without a
 * provider, pastes reach the widget itself.
 */
export interface AnexosDoTerminal {
  focar(pane: string): void;
  marcarDigitado(pane: string): void;
  colar(pane: string): Promise<boolean>;
}

/** What the terminals need of the dictation service: Esc throws away the segment being spoken. */
export interface DitadoDoTerminal {
  cancelarTrecho(): boolean;
}

export const ANEXOS_DO_TERMINAL = new InjectionToken<AnexosDoTerminal | null>('ANEXOS_DO_TERMINAL', {
  providedIn: 'root',
  factory: () => null,
});

export const DITADO_DO_TERMINAL = new InjectionToken<DitadoDoTerminal | null>('DITADO_DO_TERMINAL', {
  providedIn: 'root',
  factory: () => null,
});

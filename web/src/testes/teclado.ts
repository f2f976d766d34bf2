import type { EstadoShell } from '../app/shell/estado-shell';
import { rotearTecla } from '../app/shell/teclado-shell';

/** Presses a key on `alvo` as the page gets it; whether something swallowed it. */
export function tecla(alvo: Element, key: string, mods: KeyboardEventInit = {}): boolean {
  const e = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...mods });
  alvo.dispatchEvent(e);
  return e.defaultPrevented;
}

/** Runs `corpo` with the window's keys routed through the shell, as the app listens for them. */
export async function comTecladoDoShell(shell: EstadoShell, corpo: () => Promise<void>): Promise<void> {
  const rotear = (e: KeyboardEvent) => void rotearTecla(e, shell);
  window.addEventListener('keydown', rotear, true);
  try {
    await corpo();
  } finally {
    window.removeEventListener('keydown', rotear, true);
  }
}

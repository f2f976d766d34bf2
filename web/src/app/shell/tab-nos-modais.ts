import { PilhaDeDialogos } from '../widgets/pilha-de-dialogos';
import { ehTab, prenderFoco, TeclaTab } from '../widgets/prender-foco';

const MODAL = '[aria-modal="true"]';

function semFoco(alvo: EventTarget | null): boolean {
  return alvo === null || alvo === document.body || alvo === document || alvo === window;
}

/** The modal drawn on top: the dialog stack's last one, else the page's last modal overlay. */
function modalDoTopo(dialogos: PilhaDeDialogos): HTMLElement | null {
  return dialogos.elementoDoTopo() ?? [...document.querySelectorAll<HTMLElement>(MODAL)].at(-1) ?? null;
}

/**
 * Holds Tab and Shift+Tab in the modal the focus is in, so they never reach
 * the controls behind its backdrop; from nobody they go into the modal on
 * top. A terminal's Tab is its shell's, in a modal or not; and a key typed
 * behind the project commands' question, which comes unasked, stays there.
 * True when it moved the focus itself.
 */
export function prenderTabNosModais(e: TeclaTab & { ctrlKey: boolean; altKey: boolean; metaKey: boolean }, dialogos: PilhaDeDialogos): boolean {
  if (!ehTab(e) || e.ctrlKey || e.altKey || e.metaKey || typeof document === 'undefined') return false;
  const alvo = e.target instanceof Element ? e.target : null;
  if (alvo?.closest('.xterm')) return false;
  const onde = alvo?.closest<HTMLElement>(MODAL);
  if (onde) return prenderFoco(onde, e);
  const topo = modalDoTopo(dialogos);
  if (!topo || (!semFoco(e.target) && dialogos.topo() === 'comandos')) return false;
  return prenderFoco(topo, e);
}

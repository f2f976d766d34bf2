const FOCAVEIS = 'button, input, select, textarea, a[href], [tabindex]';

export interface TeclaTab {
  key: string;
  code: string;
  shiftKey: boolean;
  target: EventTarget | null;
  preventDefault(): void;
}

/**
 * Whether the press is Tab or Shift+Tab. The window's web view names
 * Shift+Tab's key (the toolkit's left tab) "Unidentified"; its code is Tab.
 */
export function ehTab(e: Pick<TeclaTab, 'key' | 'code'>): boolean {
  return e.key === 'Tab' || e.code === 'Tab';
}

function focaveis(container: HTMLElement): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(FOCAVEIS)].filter(
    (el) => !(el as HTMLButtonElement).disabled && el.tabIndex >= 0 && !el.closest('[hidden], [inert]'),
  );
}

/** Focuses the first of `alvos` that takes the focus: one not drawn (display: none) does not. */
function focarPrimeiro(alvos: HTMLElement[]): void {
  for (const alvo of alvos) {
    alvo.focus();
    if (document.activeElement === alvo) return;
  }
}

/**
 * Keeps Tab and Shift+Tab inside a modal panel: from its last control Tab
 * wraps to the first, from its first (or the panel itself, or nobody)
 * Shift+Tab wraps to the last. In between the browser's own order stands.
 * True when it moved the focus itself.
 */
export function prenderFoco(container: HTMLElement, e: TeclaTab): boolean {
  if (!ehTab(e)) return false;
  const candidatos = focaveis(container);
  const ativo = e.target instanceof HTMLElement && container.contains(e.target) ? e.target : null;
  const i = ativo ? candidatos.indexOf(ativo) : -1;
  // From a spot in the panel that is no control, the browser goes on to the nearest control on that side, if any.
  const lado = (bit: number) => (c: HTMLElement) => !!ativo && (ativo.compareDocumentPosition(c) & bit) !== 0;
  let ordem: HTMLElement[] | null = null;
  if (e.shiftKey) {
    if (i === 0 || (i < 0 && !candidatos.some(lado(Node.DOCUMENT_POSITION_PRECEDING)))) ordem = [...candidatos].reverse();
  } else if (i === candidatos.length - 1 || (i < 0 && !candidatos.some(lado(Node.DOCUMENT_POSITION_FOLLOWING)))) {
    ordem = candidatos;
  }
  if (ordem === null) return false;
  e.preventDefault();
  focarPrimeiro(ordem);
  return true;
}

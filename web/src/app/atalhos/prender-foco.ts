const FOCAVEIS = 'button, input, select, textarea, a[href], [tabindex]';

/** Keeps Tab and Shift+Tab inside a modal panel. */
export function prenderFoco(container: HTMLElement, e: KeyboardEvent): void {
  if (e.key !== 'Tab') return;
  const candidatos = [...container.querySelectorAll<HTMLElement>(FOCAVEIS)].filter(
    (el) => !(el as HTMLButtonElement).disabled && el.tabIndex >= 0 && !el.closest('[hidden]'),
  );
  if (!candidatos.length) {
    e.preventDefault();
    return;
  }
  const primeiro = candidatos[0];
  const ultimo = candidatos[candidatos.length - 1];
  const ativo = document.activeElement;
  const fora = !container.contains(ativo);
  if (fora || (e.shiftKey && ativo === primeiro) || (!e.shiftKey && ativo === ultimo)) {
    e.preventDefault();
    (e.shiftKey && !fora ? ultimo : primeiro).focus();
  }
}

/** The page's local storage, or null where the page may not use it. */
export function armazenamentoLocal(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

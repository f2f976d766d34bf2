/** The page's local storage, or null where the page may not use it. */
export function armazenamentoLocal(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

/** A stored preference, or null when there is none or the storage cannot be read. */
export function lerGuardado(chave: string): string | null {
  try {
    return armazenamentoLocal()?.getItem(chave) ?? null;
  } catch {
    return null;
  }
}

/** Stores a preference, or forgets it for null; a storage that refuses loses only the convenience. */
export function gravarGuardado(chave: string, valor: string | null): void {
  try {
    const armazenamento = armazenamentoLocal();
    if (valor === null) armazenamento?.removeItem(chave);
    else armazenamento?.setItem(chave, valor);
  } catch {
    // The page keeps working with what it holds in memory.
  }
}

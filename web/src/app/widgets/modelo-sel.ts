import type { ModeloConhecido } from '../ipc/tipos';

export const VALOR_OUTRO = '__outro';
export const APELIDOS_DA_CLI = ['opus', 'sonnet', 'haiku', 'fable'];

export function foraDoCatalogo(valor: string | null, catalogo: ModeloConhecido[]): boolean {
  return !!valor && !catalogo.some((m) => m.id === valor);
}

/** The entry that keeps a model outside the catalogue visible as chosen. */
export function entradaExtra(valor: string | null, catalogo: ModeloConhecido[], T: (k: string) => string): string | null {
  if (!foraDoCatalogo(valor, catalogo)) return null;
  return `${valor} · ${APELIDOS_DA_CLI.includes(valor!) ? T('apelidoDaCli') : T('indisponivel')}`;
}

/** What a committed free-text model name reports: trimmed, or null for the CLI's default. */
export function modeloDigitado(texto: string): string | null {
  return texto.trim() || null;
}

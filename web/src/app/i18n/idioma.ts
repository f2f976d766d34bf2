import { computed, Injectable, signal } from '@angular/core';

export type Idioma = 'pt' | 'en';
export interface Plural { zero?: string; um: string; outros: string }
export type Entrada = string | Plural;
export interface TabelaDeTextos { pt: Record<string, Entrada>; en: Partial<Record<string, Entrada>>; }
export type Params = Record<string, unknown> | null | undefined;
export type Tradutor = (chave: string, params?: Params) => string;

const idioma = signal<Idioma>('pt');
const locale = computed(() => (idioma() === 'en' ? 'en-US' : 'pt-BR'));

export const idiomaAtual = idioma.asReadonly();
export const localeAtual = locale;

/** Only the exact text "en" selects English; anything else is Portuguese. */
export function definirIdioma(valor: unknown): void {
  const novo: Idioma = valor === 'en' ? 'en' : 'pt';
  idioma.set(novo);
  if (typeof document !== 'undefined') document.documentElement.lang = locale();
}

@Injectable({ providedIn: 'root' })
export class IdiomaService {
  readonly idioma = idiomaAtual;
  readonly locale = localeAtual;
  definir(valor: unknown): void {
    definirIdioma(valor);
  }
}

const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

/** Fills `{name}` placeholders that params holds (membership, not truthiness), in one pass. */
export function preencher(texto: string, params: Params): string {
  if (params == null) return texto;
  return texto.replace(PLACEHOLDER, (inteiro, nome: string) =>
    Object.prototype.hasOwnProperty.call(params, nome) ? String(params[nome]) : inteiro,
  );
}

/**
 * Reads the current language on every call, so a text bound in a template
 * follows a language switch without any invalidation.
 */
export function criarTradutor(tabela: TabelaDeTextos): Tradutor {
  return (chave, params) => {
    const daLingua = tabela[idioma()] as Record<string, Entrada | undefined>;
    const entrada = Object.prototype.hasOwnProperty.call(daLingua, chave) ? daLingua[chave] : tabela.pt[chave];
    if (entrada === undefined) return chave;
    if (typeof entrada === 'string') return preencher(entrada, params);
    const n = params?.['n'];
    if (typeof n === 'number') {
      const texto = n === 0 && entrada.zero !== undefined ? entrada.zero : n === 1 ? entrada.um : entrada.outros;
      return preencher(texto, { n, ...params });
    }
    return preencher(entrada.outros, params);
  };
}

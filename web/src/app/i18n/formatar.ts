import { idiomaAtual, localeAtual } from './idioma';

type Instante = number | Date;

const formatosData = new Map<string, Intl.DateTimeFormat>();
const formatosNumero = new Map<string, Intl.NumberFormat>();
const formatosLista = new Map<string, Intl.ListFormat>();

function formatoData(opcoes: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const chave = localeAtual() + JSON.stringify(opcoes);
  let f = formatosData.get(chave);
  if (!f) formatosData.set(chave, (f = new Intl.DateTimeFormat(localeAtual(), opcoes)));
  return f;
}

export function formatarData(
  instante: Instante,
  opcoes: Intl.DateTimeFormatOptions = { day: '2-digit', month: '2-digit', year: 'numeric' },
): string {
  return formatoData(opcoes).format(instante);
}

export function formatarDiaMes(instante: Instante): string {
  return formatoData({ day: '2-digit', month: '2-digit' }).format(instante);
}

export function formatarHora(instante: Instante): string {
  return formatoData({ hour: '2-digit', minute: '2-digit' }).format(instante);
}

export function formatarDataHora(instante: Instante): string {
  return `${formatarDiaMes(instante)} ${formatarHora(instante)}`;
}

export function formatarNumero(valor: number, opcoes: Intl.NumberFormatOptions = {}): string {
  const chave = localeAtual() + JSON.stringify(opcoes);
  let f = formatosNumero.get(chave);
  if (!f) formatosNumero.set(chave, (f = new Intl.NumberFormat(localeAtual(), opcoes)));
  return f.format(valor);
}

export type Moeda = 'usd' | 'brl';

/**
 * Money, wherever it is shown: the currency's sign and the amount with two
 * decimals in the language's number format. Portuguese sets the sign apart
 * ("US$ 1.234,50", "R$ 6,00"), English writes it close ("$1,234.50", "R$6.00").
 */
export function formatarDinheiro(valor: number, moeda: Moeda = 'usd'): string {
  const numero = formatarNumero(valor, { minimumFractionDigits: 2, maximumFractionDigits: 2 });
  if (idiomaAtual() === 'en') return `${moeda === 'brl' ? 'R$' : '$'}${numero}`;
  return `${moeda === 'brl' ? 'R$' : 'US$'} ${numero}`;
}

/** Joins items the way the language writes a list ("a, b e c" / "a, b, and c"). */
export function formatarLista(itens: string[]): string {
  const chave = localeAtual();
  let f = formatosLista.get(chave);
  if (!f) formatosLista.set(chave, (f = new Intl.ListFormat(chave, { style: 'long', type: 'conjunction' })));
  return f.format(itens);
}

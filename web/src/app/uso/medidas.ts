import { formatarDinheiro, formatarNumero, type Moeda } from '../i18n/formatar';
import { idiomaAtual } from '../i18n/idioma';
import type { LinhaUso } from '../ipc/tipos';

export type Periodo = 'hoje' | '7d' | 'mes' | 'personalizado';

export const PERIODOS: readonly [Periodo, string][] = [
  ['hoje', 'periodoHoje'], ['7d', 'periodo7d'], ['mes', 'periodoMes'], ['personalizado', 'periodoPersonalizado'],
];
export const AGRUPAMENTOS: readonly [string, string][] = [
  ['projeto', 'agrupProjeto'], ['missao', 'agrupMissao'], ['tarefa', 'agrupTarefa'], ['modelo', 'agrupModelo'], ['dia', 'agrupDia'],
];
export const AGENTES_DO_USO: readonly [string, string][] = [['claude', 'Claude Code'], ['codex', 'Codex'], ['opencode', 'OpenCode']];

const DIA_MS = 86_400_000;
export const CHAVE_MOEDA = 'zd-uso-moeda';

/** Local midnight of a "yyyy-mm-dd" text, `dias` days later; null for any other text. */
function meiaNoite(data: string, dias = 0): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(data);
  return m ? new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]) + dias).getTime() : null;
}

/**
 * The instants, both inclusive, that a period covers in local time; null
 * while a custom period lacks a date. Days are calendar days, so one that a
 * clock change makes 23 or 25 hours long is still covered whole.
 */
export function intervaloDoPeriodo(periodo: Periodo, agora: number, dataDe = '', dataAte = ''): { de: number; ate: number } | null {
  const hoje = new Date(agora);
  switch (periodo) {
    case 'hoje': return { de: new Date(hoje.getFullYear(), hoje.getMonth(), hoje.getDate()).getTime(), ate: agora };
    case 'mes': return { de: new Date(hoje.getFullYear(), hoje.getMonth(), 1).getTime(), ate: agora };
    case '7d': return { de: agora - 7 * DIA_MS, ate: agora };
    case 'personalizado': {
      const de = meiaNoite(dataDe);
      const depois = meiaNoite(dataAte, 1);
      return de === null || depois === null ? null : { de, ate: depois - 1 };
    }
  }
}

/** Dollars in the chosen currency, reais at the report's rate. */
export function valorEmMoeda(usd: number, moeda: Moeda, cotacao: number): string {
  return formatarDinheiro(moeda === 'brl' ? usd * cotacao : usd, moeda);
}

/** How much of a line's tokens found a price: all, some (its amount is partial) or none. */
export type PrecoDaLinha = 'conhecido' | 'parcial' | 'sem';

/**
 * Rows and the total answer this the same way: a line whose records all had
 * a price is known; one with an amount and records without a price is
 * partial; one with no priced amount at all has no price.
 */
export function precoDaLinha(linha: Pick<LinhaUso, 'sem_preco' | 'equivalente_usd'>): PrecoDaLinha {
  if (!linha.sem_preco) return 'conhecido';
  return linha.equivalente_usd > 0 ? 'parcial' : 'sem';
}

export function formatarTokens(n: number): string {
  return formatarNumero(n, { maximumFractionDigits: 0 });
}

/** A typed decimal: a comma stands for the point; blank is not a number. */
export function lerDecimal(texto: string): number {
  const t = texto.trim();
  return t === '' ? NaN : Number(t.replace(',', '.'));
}

/** A number as the exchange-rate field first shows it: decimal comma in Portuguese. */
export function escreverDecimal(valor: number): string {
  const texto = String(valor);
  return idiomaAtual() === 'en' ? texto : texto.replace('.', ',');
}

export function lerMoeda(armazenamento: Pick<Storage, 'getItem'> | null): Moeda {
  try {
    return armazenamento?.getItem(CHAVE_MOEDA) === 'brl' ? 'brl' : 'usd';
  } catch {
    return 'usd';
  }
}

export function gravarMoeda(armazenamento: Pick<Storage, 'setItem'> | null, moeda: Moeda): void {
  try {
    armazenamento?.setItem(CHAVE_MOEDA, moeda);
  } catch {
    // The choice then lasts only while the screen is open.
  }
}

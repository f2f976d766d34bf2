import type { ChartConfiguration, TooltipItem } from 'chart.js';
import type { LinhaUso, RelatorioUso } from '../ipc/tipos';
import type { Moeda } from '../i18n/formatar';
import { formatarTokens, precoDaLinha, valorEmMoeda } from './medidas';
import { textoUso as T } from './textos-uso';

export type VistaGrafico = 'custo' | 'tokens';

/** The theme's colours, already concrete (the canvas cannot read CSS variables). */
export interface CoresGrafico {
  custo: string;
  semPreco: string;
  entrada: string;
  saida: string;
  cache: string;
  texto: string;
  grade: string;
}

/** What the theme's colours are written as; the chart resolves them once through the page. */
export const CORES_DO_TEMA: CoresGrafico = {
  custo: 'var(--primary)',
  semPreco: 'color-mix(in oklch, var(--primary) 30%, transparent)',
  entrada: 'var(--state-working)',
  saida: 'var(--state-idle)',
  cache: 'var(--state-waiting)',
  texto: 'var(--color-ink-2)',
  grade: 'var(--color-rule)',
};

const cacheDe = (l: LinhaUso) => l.tokens.cache_lido + l.tokens.cache_escrito;

/**
 * The usage chart for a report: one bar per row in the report's order, the
 * equivalent cost in the chosen currency or the three kinds of tokens stacked.
 * Days run along the horizontal axis; other groups read better as rows.
 */
export function configurarGrafico(
  rel: RelatorioUso, vista: VistaGrafico, agrupar: string, moeda: Moeda, cores: CoresGrafico,
): ChartConfiguration<'bar', number[], string> {
  const linhas = rel.linhas;
  const porDia = agrupar === 'dia';
  const eixoValor = porDia ? 'y' : 'x';
  const eixoRotulo = porDia ? 'x' : 'y';
  const datasets: ChartConfiguration<'bar', number[], string>['data']['datasets'] =
    vista === 'custo'
      ? [{
          label: T('equivalente'),
          data: linhas.map((l) => (moeda === 'brl' ? l.equivalente_usd * rel.cotacao : l.equivalente_usd)),
          backgroundColor: linhas.map((l) => (l.sem_preco ? cores.semPreco : cores.custo)),
        }]
      : [
          { label: T('entrada'), data: linhas.map((l) => l.tokens.entrada), backgroundColor: cores.entrada, stack: 'tokens' },
          { label: T('saida'), data: linhas.map((l) => l.tokens.saida), backgroundColor: cores.saida, stack: 'tokens' },
          { label: T('cache'), data: linhas.map(cacheDe), backgroundColor: cores.cache, stack: 'tokens' },
        ];
  const empilhado = vista === 'tokens';
  const eixo = { stacked: empilhado, ticks: { color: cores.texto }, grid: { color: cores.grade } };
  return {
    type: 'bar',
    data: { labels: linhas.map((l) => l.rotulo), datasets },
    options: {
      indexAxis: porDia ? 'x' : 'y',
      responsive: true,
      maintainAspectRatio: false,
      animation: false,
      scales: {
        [eixoRotulo]: { ...eixo, grid: { display: false } },
        [eixoValor]: { ...eixo, beginAtZero: true },
      },
      plugins: {
        legend: { display: empilhado, labels: { color: cores.texto } },
        tooltip: {
          callbacks: {
            label: (item: TooltipItem<'bar'>) => {
              const linha = linhas[item.dataIndex];
              if (vista === 'tokens') return `${item.dataset.label}: ${formatarTokens(Number(item.raw))}`;
              const preco = precoDaLinha(linha);
              if (preco === 'sem') return T('semPreco');
              const texto = valorEmMoeda(linha.equivalente_usd, moeda, rel.cotacao);
              return preco === 'parcial' ? `${texto} · ${T('parcial')}` : texto;
            },
          },
        },
      },
    },
  };
}

/** The chart's text for those who cannot see it. */
export function resumoGrafico(rel: RelatorioUso, vista: VistaGrafico, agrupamento: string, moeda: Moeda): string {
  const n = rel.linhas.length;
  if (vista === 'custo') return T('resumoCusto', { n, agrupamento, total: valorEmMoeda(rel.total.equivalente_usd, moeda, rel.cotacao) });
  const t = rel.total.tokens;
  return T('resumoTokens', { n, agrupamento, total: formatarTokens(t.entrada + t.saida + t.cache_lido + t.cache_escrito) });
}

import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { esvaziar, injetorCom, TransporteFalso } from '../../testes/transporte-falso';
import { definirIdioma } from '../i18n/idioma';
import type { LinhaUso, Preco, RelatorioUso, UsoConfig } from '../ipc/tipos';
import { EstadoPrecos } from './estado-precos';
import { EstadoUso } from './estado-uso';
import { configurarGrafico, CoresGrafico, resumoGrafico } from './grafico';
import { CHAVE_MOEDA, intervaloDoPeriodo, lerDecimal, precoDaLinha, valorEmMoeda } from './medidas';

const tokens = (entrada: number, saida: number, cache_lido = 0, cache_escrito = 0) => ({ entrada, saida, cache_lido, cache_escrito });
const linha = (rotulo: string, equivalente_usd: number, extra: Partial<LinhaUso> = {}): LinhaUso => ({
  rotulo, chave: rotulo, tokens: tokens(100, 50, 7, 3), equivalente_usd, exato_usd: 0, rateio_usd: 0, sem_preco: false, ...extra,
});
const relatorio = (linhas: LinhaUso[], cotacao = 5): RelatorioUso => ({
  linhas, cotacao,
  total: linha('total', linhas.reduce((s, l) => s + l.equivalente_usd, 0), { sem_preco: linhas.some((l) => l.sem_preco) }),
});
const CORES: CoresGrafico = { custo: 'C', semPreco: 'c', entrada: 'E', saida: 'S', cache: 'K', texto: 'T', grade: 'G' };

const fusoOriginal = process.env.TZ;
afterEach(() => {
  process.env.TZ = fusoOriginal;
  delete (globalThis as { localStorage?: unknown }).localStorage;
});
beforeEach(() => definirIdioma('pt'));

describe('periods in local time', () => {
  // Berlin moves its clocks forward on 29 March 2026 and back on 25 October 2026.
  const local = (texto: string) => new Date(texto).getTime();
  it.each([
    ['today, on the day the clocks go forward', 'hoje', '2026-03-29T15:00:00', '', '', '2026-03-29T00:00:00', null],
    ['this month, across the change', 'mes', '2026-03-31T08:00:00', '', '', '2026-03-01T00:00:00', null],
    ['a custom single day 23 hours long', 'personalizado', '2026-04-10T10:00:00', '2026-03-29', '2026-03-29', '2026-03-29T00:00:00', '2026-03-30T00:00:00'],
    ['a custom single day 25 hours long', 'personalizado', '2026-11-10T10:00:00', '2026-10-25', '2026-10-25', '2026-10-25T00:00:00', '2026-10-26T00:00:00'],
    ['a custom range over the change', 'personalizado', '2026-04-10T10:00:00', '2026-03-28', '2026-03-30', '2026-03-28T00:00:00', '2026-03-31T00:00:00'],
  ] as const)('%s', (_nome, periodo, agora, de, ate, inicio, fimExclusivo) => {
    process.env.TZ = 'Europe/Berlin';
    const r = intervaloDoPeriodo(periodo, local(agora), de, ate)!;
    expect(r.de).toBe(local(inicio));
    expect(r.ate).toBe(fimExclusivo === null ? local(agora) : local(fimExclusivo) - 1);
  });

  it.each([['2026-03-29', 23], ['2026-10-25', 25], ['2026-05-01', 24]])('covers the whole of %s, %s hours', (dia, horas) => {
    process.env.TZ = 'Europe/Berlin';
    const r = intervaloDoPeriodo('personalizado', Date.now(), dia, dia)!;
    expect(r.ate + 1 - r.de).toBe(horas * 3_600_000);
  });

  it('covers exactly seven times 24 hours for "7d", even across the change', () => {
    process.env.TZ = 'Europe/Berlin';
    const agora = new Date('2026-04-02T12:00:00').getTime();
    expect(intervaloDoPeriodo('7d', agora)).toEqual({ de: agora - 7 * 86_400_000, ate: agora });
  });

  it.each([['', '2026-03-01'], ['2026-03-01', ''], ['ontem', '2026-03-01']])('asks for nothing while a custom date is missing (%j, %j)', (de, ate) => {
    expect(intervaloDoPeriodo('personalizado', Date.now(), de, ate)).toBeNull();
  });
});

describe('money and typed numbers', () => {
  it.each([
    ['pt', 'usd', 'US$ 1.234,50'], ['en', 'usd', '$1,234.50'], ['pt', 'brl', 'R$ 6.172,50'], ['en', 'brl', 'R$6,172.50'],
  ] as const)('%s %s: reais at the report\'s rate', (idioma, moeda, texto) => {
    definirIdioma(idioma);
    expect(valorEmMoeda(1234.5, moeda, 5)).toBe(texto);
  });

  // The report's total and its rows answer alike; the total sums rows, so a
  // priced row beside an unpriced one makes it partial.
  it.each([
    [{ sem_preco: false, equivalente_usd: 0.02 }, 'conhecido'],
    [{ sem_preco: false, equivalente_usd: 0 }, 'conhecido'],
    [{ sem_preco: true, equivalente_usd: 0.02 }, 'parcial'],
    [{ sem_preco: true, equivalente_usd: 0 }, 'sem'],
  ] as const)('a line %j is %s', (l, preco) => expect(precoDaLinha(l)).toBe(preco));

  it.each([['0,35', 0.35], [' 3.5 ', 3.5], ['1,5,2', NaN], ['', NaN], ['   ', NaN], ['abc', NaN], ['-1', -1]])('%j reads as %s', (texto, n) => {
    expect(lerDecimal(texto)).toBe(n);
  });
});

describe('usage chart', () => {
  const rel = relatorio([linha('alfa', 2), linha('beta', 0.5, { sem_preco: true }), linha('gama', 1)]);

  it('draws the equivalent cost in report order, with unpriced bars faint and named in the tooltip as the table names them', () => {
    const c = configurarGrafico(relatorio([...rel.linhas, linha('delta', 0, { sem_preco: true })]), 'custo', 'projeto', 'brl', CORES);
    expect(c.data.labels).toEqual(['alfa', 'beta', 'gama', 'delta']);
    expect(c.data.datasets.map((d) => [d.data, d.backgroundColor])).toEqual([[[10, 2.5, 5, 0], ['C', 'c', 'C', 'c']]]);
    const rotulo = c.options!.plugins!.tooltip!.callbacks!.label as (i: unknown) => string;
    expect([0, 1, 3].map((dataIndex) => rotulo({ dataIndex, raw: 0, dataset: {} }))).toEqual(['R$ 10,00', 'R$ 2,50 · parcial', 'sem preço']);
    expect(c.options!.plugins!.legend!.display).toBe(false);
  });

  it('stacks input, output and cache tokens, cache read and written together', () => {
    const c = configurarGrafico(rel, 'tokens', 'modelo', 'usd', CORES);
    expect(c.data.datasets.map((d) => [d.label, d.data[0], d.backgroundColor, d.stack])).toEqual([
      ['entrada', 100, 'E', 'tokens'], ['saída', 50, 'S', 'tokens'], ['cache', 10, 'K', 'tokens'],
    ]);
    expect(c.options!.scales!['x']!.stacked).toBe(true);
    expect(c.options!.plugins!.legend!.display).toBe(true);
  });

  it.each([['dia', 'x', 'y'], ['projeto', 'y', 'x'], ['tarefa', 'y', 'x']])('grouped by %s the bars run along %s', (agrupar, indice, valor) => {
    const c = configurarGrafico(rel, 'custo', agrupar, 'usd', CORES);
    expect(c.options!.indexAxis).toBe(indice);
    expect((c.options!.scales![valor] as { beginAtZero?: boolean }).beginAtZero).toBe(true);
  });

  it('sums the report up for a screen reader in the chosen currency', () => {
    expect(resumoGrafico(rel, 'custo', 'por projeto', 'usd')).toBe('Gráfico do custo equivalente por projeto: 3 barras, total US$ 3,50');
    definirIdioma('en');
    expect(resumoGrafico(relatorio([linha('a', 1)]), 'tokens', 'by day', 'usd')).toBe('Token chart by day: 1 bar, total 160 tokens');
  });
});

function armazenamentoFalso(inicial: Record<string, string> = {}) {
  const dados = new Map(Object.entries(inicial));
  (globalThis as { localStorage?: unknown }).localStorage = {
    getItem: (k: string) => dados.get(k) ?? null,
    setItem: (k: string, v: string) => void dados.set(k, v),
  };
  return dados;
}

describe('usage screen state', () => {
  let t: TransporteFalso;
  const AGORA = new Date('2026-05-20T12:00:00Z').getTime();

  function montar(respostas: Record<string, unknown> = {}) {
    t = new TransporteFalso({
      uso_ingerir: { novos: 0, arquivos: 2, erros: [] },
      uso_relatorio: relatorio([linha('alfa', 2)]),
      ...respostas,
    });
    const s = injetorCom(t, EstadoUso).get(EstadoUso);
    s.agora = () => AGORA;
    return s;
  }

  it('opens with one ingestion, then the report of the last seven days by project, without a record count', async () => {
    const s = montar({ uso_ingerir: { novos: 3, arquivos: 1, erros: ['a.jsonl: linha 2'] } });
    await s.atualizar(false);
    expect(t.chamadas).toEqual([
      { cmd: 'uso_ingerir', args: {} },
      { cmd: 'uso_relatorio', args: { filtro: { de: AGORA - 7 * 86_400_000, ate: AGORA, projeto: null, missao: null, provedor: null, agrupar: 'projeto' } } },
    ]);
    expect([s.novos(), s.avisos(), s.ocupado()]).toEqual([null, ['a.jsonl: linha 2'], false]);
  });

  it('shows the count of a refresh the user asked for, zero included, and turns a failed ingestion into the one warning', async () => {
    const s = montar();
    await s.atualizar(true);
    expect(s.novos()).toBe(0);
    t.respostas['uso_ingerir'] = () => { throw 'banco ocupado'; };
    await s.atualizar(true);
    expect([s.avisos(), t.comandos().at(-1)]).toEqual([['banco ocupado'], 'uso_relatorio']);
  });

  it('keeps the last table while a custom period lacks a date, and a failed report keeps it too', async () => {
    const s = montar();
    await s.carregar();
    const primeiro = s.rel();
    await s.mudar(() => s.periodo.set('personalizado'));
    await s.mudar(() => s.dataDe.set('2026-05-01'));
    expect([t.argsDe('uso_relatorio').length, s.rel()]).toEqual([1, primeiro]);
    t.respostas['uso_relatorio'] = () => { throw 'sem banco'; };
    await s.mudar(() => s.dataAte.set('2026-05-02'));
    expect([t.argsDe('uso_relatorio').length, s.rel(), s.erro()]).toEqual([2, primeiro, 'sem banco']);
  });

  it('drops a report overtaken by a newer request', async () => {
    const pendentes: ((r: RelatorioUso) => void)[] = [];
    const s = montar({ uso_relatorio: () => new Promise((ok) => pendentes.push(ok)) });
    const velho = s.mudar(() => s.agrupar.set('dia'));
    const novo = s.mudar(() => s.agrupar.set('modelo'));
    pendentes[1](relatorio([linha('novo', 1)]));
    await novo;
    pendentes[0](relatorio([linha('velho', 1)]));
    await velho;
    expect(s.rel()!.linhas[0].rotulo).toBe('novo');
  });

  it.each([[{}, 'usd'], [{ [CHAVE_MOEDA]: 'BRL' }, 'usd'], [{ [CHAVE_MOEDA]: 'brl' }, 'brl']])('reads the stored currency %j as %s', (guardado, moeda) => {
    armazenamentoFalso(guardado);
    expect(montar().moeda()).toBe(moeda);
  });

  it('keeps a switch to reais for the next opening and multiplies money by the report’s rate', async () => {
    const dados = armazenamentoFalso();
    const s = montar();
    await s.carregar();
    s.alternarMoeda();
    expect([dados.get(CHAVE_MOEDA), s.valor(2), montar().moeda()]).toEqual(['brl', 'R$ 10,00', 'brl']);
  });
});

describe('price panel', () => {
  let t: TransporteFalso;
  const PRECO: Preco = { modelo: 'sonnet', entrada: 3, saida: 15, cache_lido: 0.3, cache_escrito: 3.75, atualizado_em: 0 };
  const CFG: UsoConfig = { provedor: 'claude', cobranca: 'assinatura', mensalidade: 20, limite_maestro: 80 };

  async function montar() {
    t = new TransporteFalso({
      uso_precos: [PRECO], uso_config: [CFG], uso_preco_salvar: null, uso_config_salvar: null,
      uso_cotacao_salvar: ({ v }: Record<string, unknown>) => { if (!((v as number) > 0)) throw 'cotação inválida'; return null; },
    });
    const s = injetorCom(t, EstadoPrecos).get(EstadoPrecos);
    s.agora = () => 1_700_000_000_000;
    await s.carregar(5.25);
    return s;
  }

  it('stores a price typed with a comma as a number, keeping the fields nobody touched', async () => {
    const s = await montar();
    s.editarPreco('sonnet', 'cache_lido', '0,35');
    expect(await s.salvarPreco('sonnet')).toBe(true);
    expect(t.argsDe('uso_preco_salvar')).toEqual([{ preco: { ...PRECO, cache_lido: 0.35, atualizado_em: 1_700_000_000_000 } }]);
    expect([s.precos()[0].cache_lido, s.precosEditados()['sonnet'], s.erro()]).toEqual([0.35, { cache_lido: '0,35' }, null]);
  });

  it.each([['-1'], ['abc'], ['']])('refuses the price %j and sends nothing', async (texto) => {
    const s = await montar();
    s.editarPreco('sonnet', 'saida', texto);
    expect(await s.salvarPreco('sonnet')).toBe(false);
    expect([s.erro(), t.argsDe('uso_preco_salvar')]).toEqual(['preço inválido: saída de sonnet', []]);
  });

  it('saves an empty monthly fee as none and refuses a negative one', async () => {
    const s = await montar();
    s.editarConfig('claude', { mensalidade: '-5' });
    expect([await s.salvarConfig('claude'), s.erro()]).toEqual([false, 'mensalidade inválida: claude']);
    s.editarConfig('claude', { mensalidade: '  ', cobranca: 'api' });
    expect(await s.salvarConfig('claude')).toBe(true);
    expect(t.argsDe('uso_config_salvar')).toEqual([{ cfg: { ...CFG, cobranca: 'api', mensalidade: null } }]);
    expect([s.config()[0].mensalidade, s.configEditada()]).toEqual([null, {}]);
  });

  it('writes the rate with a comma in Portuguese, refuses 0 before sending and shows the back end’s refusal', async () => {
    const s = await montar();
    expect(s.cotacaoTexto()).toBe('5,25');
    s.cotacaoTexto.set('0');
    expect([await s.salvarCotacao(), s.erro(), t.argsDe('uso_cotacao_salvar')]).toEqual([false, 'cotação inválida', []]);
    s.cotacaoTexto.set('5,4');
    expect(await s.salvarCotacao()).toBe(true);
    expect(t.argsDe('uso_cotacao_salvar')).toEqual([{ v: 5.4 }]);
  });

  it('shows a failed read in its message line', async () => {
    t = new TransporteFalso({ uso_precos: () => { throw 'no such table: uso_preco'; }, uso_config: [] });
    const s = injetorCom(t, EstadoPrecos).get(EstadoPrecos);
    await s.carregar(5);
    await esvaziar();
    expect(s.erro()).toBe('no such table: uso_preco');
  });
});

// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import type { Terminal } from '@xterm/xterm';
import type { HistoricoPainel } from '../ipc/tipos';
import { CarregadorDeHistorico } from './carregador-historico';
import { criarTerminalBundle, TerminalBundle } from './fabrica';

async function linhas(term: Terminal): Promise<string[]> {
  await new Promise<void>((feito) => term.write('', feito));
  const b = term.buffer.active;
  return Array.from({ length: b.length }, (_, i) => b.getLine(i)!.translateToString(true)).filter(Boolean);
}

/** `larguraDaArea`: the columns the area fits, which the widget takes when it is fitted. */
function montar(ler: (pane: string) => Promise<HistoricoPainel>, larguraDaArea: number | null = null) {
  const area = document.createElement('div');
  document.body.append(area);
  const erros: (string | null)[] = [];
  const criados: TerminalBundle[] = [];
  const c = new CarregadorDeHistorico(area, {
    criar: () => {
      const b = criarTerminalBundle();
      // The page under test lays nothing out, so the fit is told the area's size.
      if (larguraDaArea !== null) b.fit = () => b.term.resize(larguraDaArea, b.term.rows);
      criados.push(b);
      return b;
    },
    ler,
    fonte: () => ({ terminalFont: 'JetBrains Mono', terminalWeight: 400, terminalSize: 12 }),
    erro: (t) => erros.push(t),
  });
  return { c, area, erros, criados };
}

const m = (c: number, r: number) => `\x1b]7717;${c};${r}\x07`;

describe('CarregadorDeHistorico', () => {
  it('replays at the saved size and each marker size, wrapping as it was produced', async () => {
    const { c, criados } = montar(async () => ({ text: `${m(4, 5)}abcdef${m(10, 5)}\r\nghijklmn`, cols: 120, rows: 40 }));
    await c.carregar('p');
    const { term } = criados[0];
    expect(await linhas(term)).toEqual(['abcd', 'ef', 'ghijklmn']);
    expect([term.cols, term.rows]).toEqual([10, 5]);
    expect(term.options.disableStdin).toBe(true);
  });

  it('a history without markers or size is written as it is', async () => {
    const { c, criados } = montar(async () => ({ text: 'plain\r\ntext', cols: null, rows: null }));
    await c.carregar('p');
    expect(await linhas(criados[0].term)).toEqual(['plain', 'text']);
  });

  it('a newer load supersedes a slower older one, whose answer is dropped', async () => {
    let soltarAntigo!: (h: HistoricoPainel) => void;
    const { c, area, criados } = montar((pane) => pane === 'velho'
      ? new Promise((r) => (soltarAntigo = r))
      : Promise.resolve({ text: 'novo', cols: null, rows: null }));
    const antigo = c.carregar('velho');
    await c.carregar('novo');
    soltarAntigo({ text: 'antigo', cols: 10, rows: 5 });
    await antigo;
    expect(c.widget).toBe(criados[1]);
    expect(area.children).toHaveLength(1);
    expect(await linhas(criados[1].term)).toEqual(['novo']);
  });

  it('a failure shows the error and leaves an empty widget; a stale failure is silent', async () => {
    const { c, erros, criados } = montar(async (pane) => { throw `sem ${pane}`; });
    await c.carregar('p');
    expect(erros).toEqual(['sem p']);
    expect(await linhas(criados[0].term)).toEqual([]);
  });

  it('once replayed, takes the area\'s width, the lines reflowed, and follows the area', async () => {
    // Produced 10 columns wide, shown in 6: the line the program ended on reflows too.
    const { c, criados } = montar(async () => ({ text: `${m(10, 5)}0123456789abc\r\nfim de linha`, cols: 120, rows: 40 }), 6);
    await c.carregar('p');
    const { term } = criados[0];
    expect(await linhas(term)).toEqual(['012345', '6789ab', 'c', 'fim de', ' linha']);
    expect(term.cols).toBe(6);
    const fit = vi.spyOn(criados[0], 'fit');
    c.ajustar();
    expect(fit).toHaveBeenCalledOnce();
  });

  it('a change of the area during the replay waits for its end', async () => {
    let soltar!: (h: HistoricoPainel) => void;
    const { c, criados } = montar(() => new Promise((r) => (soltar = r)), 6);
    const carregando = c.carregar('p');
    soltar({ text: `${m(4, 5)}abcdef`, cols: 4, rows: 5 });
    c.ajustar();
    await carregando;
    expect(await linhas(criados[0].term)).toEqual(['abcdef']);
  });
});

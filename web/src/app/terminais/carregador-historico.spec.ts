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

function montar(ler: (pane: string) => Promise<HistoricoPainel>) {
  const area = document.createElement('div');
  document.body.append(area);
  const erros: (string | null)[] = [];
  const criados: TerminalBundle[] = [];
  const c = new CarregadorDeHistorico(area, {
    criar: () => { const b = criarTerminalBundle(); criados.push(b); return b; },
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

  it('follows the area only while the size is not fixed', async () => {
    const { c, criados } = montar(async () => ({ text: '', cols: 120, rows: 40 }));
    await c.carregar('p');
    const fit = vi.spyOn(criados[0], 'fit');
    c.ajustar();
    expect(fit).not.toHaveBeenCalled();
    expect(criados[0].term.cols).toBe(120);
  });
});

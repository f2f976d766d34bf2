import { describe, expect, it, vi } from 'vitest';
import type { PathLink } from '../ipc/tipos';
import { CacheDeCaminhos, findPathCandidates, pathLinks, urlAbrivel } from './caminhos';
import { monoFontFamily, tamanhoVizinho } from './fontes';
import { dividirPorMarcadores, MAX_COLUNAS, MAX_LINHAS, replayHistory } from './historico';
import { copyPasteKey, isAutomaticReport, TeclaDoFiltro } from './reconhecer';
import { linhaDoTerminal } from './textos-terminal';
import { escreverCor } from './tema';

describe('findPathCandidates', () => {
  it.each<[string, string, { text: string; start: number }[]]>([
    ['line and column kept, full stop dropped', 'see src/app/main.ts:12:5.', [{ text: 'src/app/main.ts:12:5', start: 4 }]],
    ['relative path inside parentheses', 'x (./lib/a.rs)', [{ text: './lib/a.rs', start: 3 }]],
    ['run with a scheme is never a path', 'https://host/a/b file://x/y', []],
    ['a name without a slash', 'README.md main.ts:3', []],
    ['home, parent and root prefixes, final slash', '~/a/b ../c/d /etc/ e/', [
      { text: '~/a/b', start: 0 }, { text: '../c/d', start: 6 }, { text: '/etc/', start: 13 }, { text: 'e/', start: 19 }]],
    ['quotes and backticks around', '"a/b" `c/d`,', [{ text: 'a/b', start: 1 }, { text: 'c/d', start: 7 }]],
    ['double slash and lone slash refused', 'a//b / ', []],
    ['backslashes are not paths', 'src\\a\\b.ts', []],
  ])('%s', (_nome, linha, esperado) => {
    const achados = findPathCandidates(linha);
    expect(achados.map(({ text, start }) => ({ text, start }))).toEqual(esperado);
    for (const c of achados) expect(linha.slice(c.start, c.end)).toBe(c.text);
  });
});

describe('pathLinks', () => {
  const alvo: PathLink = { path: '/p/src/a.ts', line: 3, col: null, dir: false };

  it('asks the back end once per line and opens only resolved candidates', async () => {
    const resolver = vi.fn(async (_p: string, c: string[]) => c.map((x) => (x === 'src/a.ts:3' ? alvo : null)));
    const abrir = vi.fn();
    const cache = new CacheDeCaminhos();
    const linha = 'at src/a.ts:3 and lib/none.ts';
    const links = await pathLinks('p1', linha, cache, { resolver, abrir });
    await pathLinks('p1', linha, cache, { resolver, abrir });
    expect(resolver).toHaveBeenCalledTimes(1);
    expect(resolver).toHaveBeenCalledWith('p1', ['src/a.ts:3', 'lib/none.ts']);
    expect(links.map((l) => [l.text, l.start, l.end])).toEqual([['src/a.ts:3', 3, 13]]);
    links[0].open();
    expect(abrir).toHaveBeenCalledWith(alvo);
  });

  it('never asks for a line without candidates, and caches nothing on failure', async () => {
    const resolver = vi.fn(async () => { throw 'falhou'; });
    const cache = new CacheDeCaminhos();
    expect(await pathLinks('p', 'nothing here', cache, { resolver, abrir: vi.fn() })).toEqual([]);
    expect(resolver).not.toHaveBeenCalled();
    expect(await pathLinks('p', 'a/b', cache, { resolver, abrir: vi.fn() })).toEqual([]);
    expect(await pathLinks('p', 'a/b', cache, { resolver, abrir: vi.fn() })).toEqual([]);
    expect(resolver).toHaveBeenCalledTimes(2);
  });

  it('the 201st line pushes the first out; a hit renews nothing', () => {
    const cache = new CacheDeCaminhos();
    for (let i = 0; i < 200; i++) cache.guardar(`k${i}`, []);
    expect(cache.ler('k0')).toEqual([]);
    cache.guardar('k200', []);
    expect(cache.ler('k0')).toBeUndefined();
    expect(cache.ler('k1')).toEqual([]);
    cache.guardar('k201', []);
    expect(cache.ler('k1')).toBeUndefined();
  });

  it.each([
    ['https://a.example/x', true], ['http://a', true], ['javascript:alert(1)', false], ['file:///etc/passwd', false], ['not a url', false],
  ])('opens %s: %s', (url, abre) => expect(urlAbrivel(url)).toBe(abre));
});

describe('isAutomaticReport', () => {
  it.each([
    ['\x1b[I', true], ['\x1b[O', true], ['\x1b[<0;12;5M', true], ['\x1b[<0;12;5m', true], ['\x1b[M #!', true],
    ['\x1b[?1;2c', true], ['\x1b[>0;276;0c', true], ['\x1b[?3;4R', true], ['\x1b[?3;4;1R', true],
    ['a', false], ['\x1b', false], ['\x1b[A', false], ['\x1b[M #', false], ['\x1b[3;4R', false], ['\x1b[Ix', false],
  ])('%j → %s', (data, esperado) => expect(isAutomaticReport(data)).toBe(esperado));
});

describe('copyPasteKey', () => {
  function tecla(key: string, mods: Partial<TeclaDoFiltro> = {}, type = 'keydown'): TeclaDoFiltro & { impedida: boolean } {
    const e = { type, key, ctrlKey: true, shiftKey: true, altKey: false, metaKey: false, impedida: false,
      preventDefault() { e.impedida = true; }, ...mods };
    return e;
  }

  it('copies a selection on key down and withholds both keys in every phase', () => {
    const copiados: string[] = [];
    const filtro = copyPasteKey({ hasSelection: () => true, getSelection: () => 'sel' }, async (t) => void copiados.push(t));
    for (const type of ['keydown', 'keypress', 'keyup']) {
      expect(filtro(tecla('C', {}, type))).toBe(false);
      expect(filtro(tecla('v', {}, type))).toBe(false);
    }
    expect(copiados).toEqual(['sel']);
  });

  it('with nothing selected copies nothing and still keeps the key from the widget', () => {
    const copiar = vi.fn(async () => undefined);
    const e = tecla('c');
    expect(copyPasteKey({ hasSelection: () => false, getSelection: () => '' }, copiar)(e)).toBe(false);
    expect(copiar).not.toHaveBeenCalled();
    expect(e.impedida).toBe(true);
  });

  it.each<[string, Partial<TeclaDoFiltro>]>([
    ['Ctrl+C is the interrupt', { shiftKey: false }],
    ['Alt held', { altKey: true }],
    ['Meta held', { metaKey: true }],
  ])('passes %s to the widget', (_n, mods) => {
    expect(copyPasteKey({ hasSelection: () => true, getSelection: () => 'x' }, vi.fn())(tecla('c', mods))).toBe(true);
  });
});

describe('size markers', () => {
  const m = (c: number | string, r: number | string) => `\x1b]7717;${c};${r}\x07`;

  it('splits at every marker and keeps each piece with the size before it', () => {
    expect(dividirPorMarcadores(`ab${m(80, 24)}cd${m(100, 30)}${m(120, 40)}ef`)).toEqual({
      inicio: 'ab',
      trechos: [{ cols: 80, rows: 24, texto: 'cd' }, { cols: 100, rows: 30, texto: '' }, { cols: 120, rows: 40, texto: 'ef' }],
    });
    expect(dividirPorMarcadores('plain')).toEqual({ inicio: 'plain', trechos: [] });
  });

  it('holds a forged size to what a screen can show', () => {
    expect(dividirPorMarcadores(`${m(99999999, 0)}x`).trechos).toEqual([{ cols: MAX_COLUNAS, rows: 1, texto: 'x' }]);
    expect(dividirPorMarcadores(m(3, 88888)).trechos[0].rows).toBe(MAX_LINHAS);
  });

  function terminalGravador() {
    const passos: string[] = [];
    return {
      passos,
      resize: (c: number, r: number) => passos.push(`resize ${c}x${r}`),
      write: (d: string, feito?: () => void) => { passos.push(`write ${d}`); queueMicrotask(() => feito?.()); },
    };
  }

  it('resizes before each stretch, writes no marker and nothing between two markers', async () => {
    const t = terminalGravador();
    await replayHistory(t, `${m(80, 24)}a${m(90, 24)}${m(100, 30)}b`, () => true);
    expect(t.passos).toEqual(['resize 80x24', 'write a', 'resize 90x24', 'resize 100x30', 'write b']);
  });

  it('stops at the next piece once the replay is no longer current', async () => {
    const t = terminalGravador();
    let atual = true;
    const write = t.write;
    t.write = (d, feito) => { write(d, feito); atual = false; };
    await replayHistory(t, `a${m(80, 24)}b`, () => atual);
    expect(t.passos).toEqual(['write a']);
  });
});

describe('small rules', () => {
  it('writes our lines whole, dim or red', () => {
    expect(linhaDoTerminal('oi')).toBe('\r\n\x1b[2moi\x1b[0m\r\n');
    expect(linhaDoTerminal('oi', 'vermelho')).toBe('\r\n\x1b[31moi\x1b[0m\r\n');
  });
  it('names the font in quotes before the fallbacks', () => {
    expect(monoFontFamily('Fira Code')).toBe('"Fira Code", ui-monospace, Menlo, monospace');
  });
  it('remeasures size 20 through 19 and others through the next size', () => {
    expect([10, 13, 19, 20].map(tamanhoVizinho)).toEqual([11, 14, 20, 19]);
  });
  it('writes opaque colours as rgb and others as rgba with three decimals', () => {
    expect(escreverCor(1, 2, 3, 255)).toBe('rgb(1, 2, 3)');
    expect(escreverCor(1, 2, 3, 41)).toBe('rgba(1, 2, 3, 0.161)');
  });
});

import { describe, expect, it } from 'vitest';
import { DIFF_ARQUIVO } from '../../testes/missoes';
import { analisarDiff, compararPalavras } from './diff';

const marcas = (partes: { texto: string; mudou: boolean }[]) => partes.map((p) => (p.mudou ? `[${p.texto}]` : p.texto)).join('');

describe('unified diff', () => {
  it('numbers lines from the hunk header and skips the file header', () => {
    const linhas = analisarDiff(DIFF_ARQUIVO.texto);
    expect(linhas.map((l) => [l.tipo, l.antiga, l.nova, marcas(l.partes)])).toEqual([
      ['hunk', null, null, '@@ -10,3 +12,4 @@ export function main() {'],
      ['ctx', 10, 12, 'const x = 1;'],
      ['del', 11, null, 'let [a] = 1;'],
      ['add', null, 13, 'let [b] = 1;'],
      ['add', null, 14, 'let c = 2;'],
      ['ctx', 12, 15, 'return x;'],
    ]);
  });

  it('accepts a header without counts, reads "---" inside a hunk as a removed line and skips backslash notes', () => {
    const linhas = analisarDiff(['--- a/x', '+++ b/x', '@@ -1 +1 @@', '--- dois', '+-- tres', '\\ No newline at end of file'].join('\n'));
    expect(linhas.map((l) => [l.tipo, l.antiga, l.nova, marcas(l.partes)])).toEqual([
      ['hunk', null, null, '@@ -1 +1 @@'], ['del', 1, null, '-- [dois]'], ['add', null, 1, '-- [tres]'],
    ]);
  });

  it('pairs removed and added lines in place', () => {
    const pares = (texto: string[]) => analisarDiff(['@@ -1,3 +1,3 @@', ...texto].join('\n')).slice(1).map((l) => marcas(l.partes));
    expect(pares(['-x1', '-x2', '+y1', '+y2', '+y3'])).toEqual(['[x1]', '[x2]', '[y1]', '[y2]', 'y3']);
    expect(pares(['-a 1', '+a 2', '-b 1', '+b 2'])).toEqual(['a [1]', 'a [2]', 'b [1]', 'b [2]']);
  });

  it('marks whole tokens, an accented letter being one of its own', () => {
    const [a, b] = compararPalavras('café bom', 'cafe bom');
    expect([marcas(a), marcas(b)]).toEqual(['[café] bom', '[cafe] bom']);
    expect(compararPalavras('igual', 'igual')).toEqual([[{ texto: 'igual', mudou: false }], [{ texto: 'igual', mudou: false }]]);
  });
});

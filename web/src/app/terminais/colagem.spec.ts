import { describe, expect, it } from 'vitest';
import casos from '../../../../core/pty/testdata/strip_controls.json';
import { colagem, semControles } from './colagem';

// The back end strips its typed texts by the same table.
describe('semControles', () => {
  it.each(casos.map((c) => [c.name, c.in, c.out]))('%s', (_nome, entrada, saida) => {
    const bytes = (texto: string) => [...new TextEncoder().encode(texto)];
    expect(bytes(semControles(entrada))).toEqual(bytes(saida));
  });

  it('a bracketed paste holds no marker but its own two', () => {
    expect(colagem('a\x1b[20\x1b[201~1~\ntouch f')).toBe('\x1b[200~a[20[201~1~\ntouch f\x1b[201~');
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RETER_ATE, RETER_MS, SaidaRetida } from './saida-retida';

describe('SaidaRetida', () => {
  let escritos: string[];
  let saida: SaidaRetida;

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    escritos = [];
    saida = new SaidaRetida((texto) => escritos.push(texto));
  });
  afterEach(() => vi.useRealTimers());

  it('writes what it held in one piece once the window passes, or at once from its limit', () => {
    saida.receber('a', true);
    saida.receber('b', true);
    vi.advanceTimersByTime(RETER_MS - 1);
    expect(escritos).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(escritos).toEqual(['ab']);

    saida.receber('c', true);
    saida.receber('x'.repeat(RETER_ATE), true);
    expect(escritos).toEqual(['ab', 'c' + 'x'.repeat(RETER_ATE)]);
    vi.advanceTimersByTime(RETER_MS);
    expect(escritos).toHaveLength(2);
  });

  it('output not held goes after what was held, and a dropped widget gets nothing more', () => {
    saida.receber('a', true);
    saida.receber('b', false);
    expect(escritos).toEqual(['a', 'b']);
    saida.receber('c', true);
    saida.descartar();
    vi.advanceTimersByTime(RETER_MS);
    expect(escritos).toEqual(['a', 'b']);
  });
});

import { describe, expect, it } from 'vitest';
import { alvoDoArrasto, mover, novoIndice } from './tabs-arrasto';

const caixas = [0, 100, 200, 300].map((left) => ({ left, right: left + 100 }));

describe('tab drag', () => {
  it.each([
    [10, { i: 0, antes: true }],
    [60, { i: 0, antes: false }],
    [260, { i: 2, antes: false }],
    [999, { i: 3, antes: false }],
  ])('pointer at %i targets %j', (x, alvo) => {
    expect(alvoDoArrasto(x, caixas)).toEqual(alvo);
  });

  it('targets index 0 with no tabs', () => {
    expect(alvoDoArrasto(5, [])).toEqual({ i: 0, antes: false });
  });

  it.each([
    ['before itself', 1, { i: 1, antes: true }, null],
    ['after itself', 1, { i: 1, antes: false }, null],
    ['after its left neighbour', 1, { i: 0, antes: false }, null],
    ['first after the third', 0, { i: 2, antes: false }, 2],
    ['last before the first', 3, { i: 0, antes: true }, 0],
  ])('dropping %s', (_nome, arrastado, alvo, esperado) => {
    expect(novoIndice(arrastado, alvo)).toBe(esperado);
  });

  it('moving the first tab after the third gives 2, 3, 1, 4', () => {
    expect(mover([1, 2, 3, 4], 0, novoIndice(0, { i: 2, antes: false })!)).toEqual([2, 3, 1, 4]);
  });
});

import { describe, expect, it } from 'vitest';
import { ratioDoPonteiro, ratioMostrado } from './arrasto-divisor';
import { Cabecalho, cabecalho, FatosDoPainel } from './folha.component';

describe('divider drag', () => {
  const caixa = { left: 100, top: 50, width: 200, height: 400 };
  it.each<[string, boolean, number, number, number]>([
    ['past the left end stops at 10 %', true, -500, 0, 0.1],
    ['past the right end stops at 90 %', true, 999, 0, 0.9],
    ['inside a row split follows x', true, 150, 9999, 0.25],
    ['a column split follows y', false, 9999, 150, 0.25],
    ['past the bottom stops at 90 %', false, 0, 9999, 0.9],
  ])('%s', (_n, linha, x, y, esperado) => expect(ratioDoPonteiro(caixa, linha, x, y)).toBe(esperado));

  it('an area with no size yields the lower bound, not NaN', () => {
    expect(ratioDoPonteiro({ left: 0, top: 0, width: 0, height: 0 }, true, 0, 0)).toBe(0.1);
  });

  it('a dropped ratio stands until the host hands another ratio for the split', () => {
    const solto = { ratio: 0.7, ratioDaArvore: 0.5 };
    expect(ratioMostrado(0.5, null)).toBe(0.5);
    expect(ratioMostrado(0.5, solto)).toBe(0.7);
    expect(ratioMostrado(0.6, solto)).toBe(0.6);
  });
});

describe('pane header', () => {
  const base: FatosDoPainel = { agent: 'claude', state: 'waiting', number: 3, compartilhando: false, plataforma: 'linux' };

  it.each<[string, Partial<FatosDoPainel>, Partial<Cabecalho>]>([
    ['an agent pane shows everything', {}, {
      dicaNumero: 'Focar este painel (Ctrl+Shift+3)', estado: 'waiting', controles: true, podeChrome: true }],
    ['pane 10 has no focus shortcut', { number: 10 }, { dicaNumero: null }],
    ['a shell pane shows no state and no browser button, even with a state', { agent: null }, { estado: null, podeChrome: false }],
    ['the sharing window: no selector, close or browser button', { compartilhando: true }, {
      controles: false, podeChrome: false, estado: 'waiting' }],
    ['the mac shortcut', { plataforma: 'macos', number: 1 }, { dicaNumero: 'Focar este painel (⌘⌥1)' }],
  ])('%s', (_n, mudancas, esperado) => {
    expect(cabecalho({ ...base, ...mudancas })).toMatchObject(esperado);
  });
});

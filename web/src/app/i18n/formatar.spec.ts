import { afterEach, describe, expect, it } from 'vitest';
import { formatarDinheiro } from './formatar';
import { definirIdioma } from './idioma';

afterEach(() => definirIdioma('pt'));

// Every screen that shows money writes it with this one function.
describe('formatarDinheiro', () => {
  it.each([
    ['pt', 0.02, 'usd', 'US$ 0,02'],
    ['en', 0.02, 'usd', '$0.02'],
    ['pt', 1234.5, 'usd', 'US$ 1.234,50'],
    ['en', 1234.5, 'usd', '$1,234.50'],
    ['pt', 3, 'brl', 'R$ 3,00'],
    ['en', 3, 'brl', 'R$3.00'],
    ['pt', 0.005, 'usd', 'US$ 0,01'],
    ['en', 0, 'usd', '$0.00'],
    ['pt', 1_000_000, 'brl', 'R$ 1.000.000,00'],
  ] as const)('%s: %s %s reads %j', (idioma, valor, moeda, texto) => {
    definirIdioma(idioma);
    expect(formatarDinheiro(valor, moeda)).toBe(texto);
  });

  it('writes dollars when no currency is named', () => {
    expect(formatarDinheiro(3.5)).toBe('US$ 3,50');
  });
});

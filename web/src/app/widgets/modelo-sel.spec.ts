import { describe, expect, it } from 'vitest';
import { textoComum } from '../i18n/textos-comuns';
import { entradaExtra, modeloDigitado } from './modelo-sel';

const catalogo = [{ id: 'sonnet-4', rotulo: 'Sonnet 4' }];

describe('model selector', () => {
  it.each([
    ['opus', 'opus · apelido da CLI'],
    ['gpt-antigo', 'gpt-antigo · indisponível'],
    ['sonnet-4', null],
    [null, null],
  ])('extra entry for %s', (valor, esperado) => {
    expect(entradaExtra(valor, catalogo, textoComum)).toBe(esperado);
  });

  it.each([['  meu-modelo  ', 'meu-modelo'], ['', null], ['   ', null]])('typed %j reports %j', (texto, esperado) => {
    expect(modeloDigitado(texto)).toBe(esperado);
  });
});

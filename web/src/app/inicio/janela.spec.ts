import { describe, expect, it } from 'vitest';
import { escolherJanela, normalizarPlataforma, normalizarRecursos } from './janela';

describe('escolherJanela', () => {
  it.each([
    ['', { tipo: 'main' }],
    ['?janela=compartilhar', { tipo: 'main' }],
    ['?janela=compartilhar&projeto=abc', { tipo: 'main' }],
    ['?janela=compartilhar&projeto=12a', { tipo: 'main' }],
    ['?janela=COMPARTILHAR&projeto=3', { tipo: 'main' }],
    ['?janela=compartilhar&projeto=', { tipo: 'main' }],
    ['?janela=compartilhar&projeto=-4', { tipo: 'compartilhar', projeto: -4 }],
    ['?janela=compartilhar&projeto=007', { tipo: 'compartilhar', projeto: 7 }],
    ['?projeto=5&janela=compartilhar', { tipo: 'compartilhar', projeto: 5 }],
  ])('%s', (busca, esperado) => {
    expect(escolherJanela(busca)).toEqual(esperado);
  });
});

describe('normalizarPlataforma', () => {
  it.each([
    ['windows', 'windows'],
    ['linux', 'linux'],
    ['Windows', 'macos'],
    ['darwin', 'macos'],
    [null, 'macos'],
    [3, 'macos'],
  ])('%s → %s', (resposta, esperado) => {
    expect(normalizarPlataforma(resposta)).toBe(esperado);
  });
});

describe('normalizarRecursos', () => {
  const todos = {
    maestro: true, medidor: true, uso: true, anexos: true, ditado: true, navegador: true, atualizacao: true, diagnostico: true,
  };

  it('turns off only the switches that are exactly false', () => {
    expect(normalizarRecursos({ maestro: false, uso: 0, ditado: null, anexos: 'false', navegador: false })).toEqual({
      ...todos,
      maestro: false,
      navegador: false,
    });
  });

  it.each([[null], ['texto'], [5], [undefined]])('answer %s keeps every feature on', (resposta) => {
    expect(normalizarRecursos(resposta)).toEqual(todos);
  });
});

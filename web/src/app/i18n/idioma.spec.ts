import { afterEach, describe, expect, it } from 'vitest';
import { criarTradutor, definirIdioma, idiomaAtual, localeAtual } from './idioma';
import { formatarDiaMes, formatarLista } from './formatar';

const T = criarTradutor({
  pt: {
    ola: 'Olá, {nome}',
    par: '{a} e {b}',
    soPt: 'só em português',
    arquivos: { um: '{n} arquivo', outros: '{n} arquivos' },
    tarefas: { zero: 'nenhuma tarefa', um: 'uma tarefa de {quem}', outros: '{n} tarefas de {quem}' },
    chaves: '{x}',
  },
  en: {
    ola: 'Hello, {nome}',
    par: '{a} and {b}',
    arquivos: { um: '{n} file', outros: '{n} files' },
    tarefas: { zero: 'no task', um: 'one task by {quem}', outros: '{n} tasks by {quem}' },
    chaves: '{x}',
  },
});

afterEach(() => definirIdioma('pt'));

describe('definirIdioma', () => {
  it.each([
    ['en', 'en', 'en-US'],
    ['EN', 'pt', 'pt-BR'],
    ['en-US', 'pt', 'pt-BR'],
    [null, 'pt', 'pt-BR'],
    [undefined, 'pt', 'pt-BR'],
  ])('%s selects %s', (valor, idioma, locale) => {
    definirIdioma(valor);
    expect(idiomaAtual()).toBe(idioma);
    expect(localeAtual()).toBe(locale);
  });
});

describe('translator', () => {
  it.each([
    ['pt', 'ola', { nome: 'Ana' }, 'Olá, Ana'],
    ['en', 'ola', { nome: 'Ana' }, 'Hello, Ana'],
    ['en', 'soPt', undefined, 'só em português'],
    ['en', 'naoExiste', undefined, 'naoExiste'],
    ['pt', 'par', { a: 1 }, '1 e {b}'],
    ['pt', 'par', { a: 0, b: '' }, '0 e '],
    ['pt', 'par', { a: null, b: undefined }, 'null e undefined'],
    ['pt', 'par', undefined, '{a} e {b}'],
    ['pt', 'chaves', { x: '{x}' }, '{x}'],
    ['pt', 'arquivos', { n: 0 }, '0 arquivos'],
    ['pt', 'arquivos', { n: 1 }, '1 arquivo'],
    ['en', 'arquivos', { n: 2 }, '2 files'],
    ['pt', 'tarefas', { n: 0, quem: 'x' }, 'nenhuma tarefa'],
    ['en', 'tarefas', { n: 1, quem: 'Bo' }, 'one task by Bo'],
    ['pt', 'tarefas', { quem: 'Bo' }, '{n} tarefas de Bo'],
    ['pt', 'tarefas', { n: '3', quem: 'Bo' }, '3 tarefas de Bo'],
  ])('[%s] %s %j → %s', (idioma, chave, params, esperado) => {
    definirIdioma(idioma);
    expect(T(chave, params as never)).toBe(esperado);
  });

  it('follows a language switch on the next call', () => {
    const antes = T('ola', { nome: 'Rui' });
    definirIdioma('en');
    expect([antes, T('ola', { nome: 'Rui' })]).toEqual(['Olá, Rui', 'Hello, Rui']);
  });
});

describe('formatting follows the language', () => {
  it('puts the day first in Portuguese and the month first in English', () => {
    const dia = new Date(2024, 2, 9, 15, 4);
    const pt = formatarDiaMes(dia);
    definirIdioma('en');
    expect([pt, formatarDiaMes(dia)]).toEqual(['09/03', '03/09']);
  });

  it('joins lists with the language conjunction', () => {
    const pt = formatarLista(['a', 'b', 'c']);
    definirIdioma('en');
    expect([pt, formatarLista(['a', 'b', 'c'])]).toEqual(['a, b e c', 'a, b, and c']);
  });
});

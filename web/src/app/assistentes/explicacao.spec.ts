import { beforeEach, describe, expect, it } from 'vitest';
import { definirIdioma } from '../i18n/idioma';
import { explicacaoDaRodada, saidaDaRodada } from './explicacao';

const rodada = (id: string, acao: string, pasta: string | null, acabou = false) =>
  ({ vez: 1, id, acao, pane: `assistente-${id}-${acao}`, pasta, acabou, codigo: null });

describe('the line above an assistant run', () => {
  beforeEach(() => definirIdioma('en'));

  it.each([
    ['signing in to an assistant that asks about its folder', 'claude', 'entrar', '/home/ana',
      'Claude Code asks you to sign in to your account and, the first time, whether you trust the folder /home/ana. Answer in the terminal below.'],
    ['signing in to one that does not', 'codex', 'entrar', '/home/ana',
      'Codex asks you to sign in to your account; it runs in /home/ana. Answer in the terminal below.'],
    ['confirming the meter folder', 'claude', 'confiar', '/data/sonda-limites',
      'Claude Code asks whether you trust the folder /data/sonda-limites, where Morvik reads its limits. Answer yes in the terminal below.'],
    ['an install', 'claude', 'instalar', '/home/ana', null],
    ['a run not started yet', 'claude', 'entrar', null, null],
  ])('%s', (_n, id, acao, pasta, texto) => {
    expect(explicacaoDaRodada(rodada(id, acao, pasta), id === 'codex' ? 'Codex' : 'Claude Code')).toBe(texto);
  });

  it('is in Portuguese too', () => {
    definirIdioma('pt');
    expect(explicacaoDaRodada(rodada('antigravity', 'confiar', '/dados/sonda-limites'), 'Antigravity')).toBe(
      'O Antigravity pergunta se você confia na pasta /dados/sonda-limites, onde o Morvik lê os limites dele. Responda que sim no terminal abaixo.');
  });
});

// Claude Code's sign-in and confirmation leave the user in its live session,
// which goes on until it is left; a login command ends by itself.
describe('the line below an assistant run while it goes on', () => {
  beforeEach(() => definirIdioma('en'));

  it.each([
    ['signing in inside the agent\'s session', rodada('claude', 'entrar', '/home/ana'), 'When you are done, leave with /exit or click End.'],
    ['confirming the meter folder there', rodada('claude', 'confiar', '/data/sonda-limites'), 'When you are done, leave with /exit or click End.'],
    ['a login command', rodada('codex', 'entrar', '/home/ana'), 'If it does not close by itself when you are done, click End.'],
    ['a sign-in that ended', rodada('claude', 'entrar', '/home/ana', true), null],
    ['an install', rodada('claude', 'instalar', '/home/ana'), null],
  ])('%s', (_n, r, texto) => {
    expect(saidaDaRodada(r)).toBe(texto);
  });

  it('is in Portuguese too', () => {
    definirIdioma('pt');
    expect([saidaDaRodada(rodada('claude', 'entrar', '/casa')), saidaDaRodada(rodada('codex', 'entrar', '/casa'))]).toEqual([
      'Quando terminar, saia com /exit ou clique em Encerrar.', 'Se não fechar sozinho quando terminar, clique em Encerrar.']);
  });
});

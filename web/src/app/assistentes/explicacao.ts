import { criarTradutor } from '../i18n/idioma';
import type { Rodada } from './execucao-assistente';

const T = criarTradutor({
  pt: {
    entrar: 'O {nome} pede o login na sua conta; ele roda em {pasta}. Responda no terminal abaixo.',
    entrarComPasta:
      'O {nome} pede o login na sua conta e, na primeira vez, pergunta se você confia na pasta {pasta}. Responda no terminal abaixo.',
    confiar: 'O {nome} pergunta se você confia na pasta {pasta}, onde o Morvik lê os limites dele. Responda que sim no terminal abaixo.',
  },
  en: {
    entrar: '{nome} asks you to sign in to your account; it runs in {pasta}. Answer in the terminal below.',
    entrarComPasta:
      '{nome} asks you to sign in to your account and, the first time, whether you trust the folder {pasta}. Answer in the terminal below.',
    confiar: '{nome} asks whether you trust the folder {pasta}, where Morvik reads its limits. Answer yes in the terminal below.',
  },
});

// Claude Code and Antigravity ask, on their first start in a folder, whether to trust it.
const PERGUNTA_PELA_PASTA = new Set(['claude', 'antigravity']);

/** Morvik's line above a sign-in or confirmation run: what the assistant asks, and where; none before it started. */
export function explicacaoDaRodada(r: Rodada, nome: string): string | null {
  if (r.pasta === null) return null;
  const params = { nome, pasta: r.pasta };
  if (r.acao === 'confiar') return T('confiar', params);
  if (r.acao === 'entrar') return T(PERGUNTA_PELA_PASTA.has(r.id) ? 'entrarComPasta' : 'entrar', params);
  return null;
}

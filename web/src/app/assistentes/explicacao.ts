import { criarTradutor } from '../i18n/idioma';
import type { Rodada } from './execucao-assistente';

const T = criarTradutor({
  pt: {
    entrar: 'O {nome} pede o login na sua conta; ele roda em {pasta}. Responda no terminal abaixo.',
    entrarComPasta:
      'O {nome} pede o login na sua conta e, na primeira vez, pergunta se você confia na pasta {pasta}. Responda no terminal abaixo.',
    confiar: 'O {nome} pergunta se você confia na pasta {pasta}, onde o Morvik lê os limites dele. Responda que sim no terminal abaixo.',
    sairCom: 'Quando terminar, saia com {comando} ou clique em Encerrar.',
    sairSemComando: 'Se não fechar sozinho quando terminar, clique em Encerrar.',
  },
  en: {
    entrar: '{nome} asks you to sign in to your account; it runs in {pasta}. Answer in the terminal below.',
    entrarComPasta:
      '{nome} asks you to sign in to your account and, the first time, whether you trust the folder {pasta}. Answer in the terminal below.',
    confiar: '{nome} asks whether you trust the folder {pasta}, where Morvik reads its limits. Answer yes in the terminal below.',
    sairCom: 'When you are done, leave with {comando} or click End.',
    sairSemComando: 'If it does not close by itself when you are done, click End.',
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

// A sign-in or a folder confirmation may leave the user inside the agent's
// live session, which goes on until it is left: how to leave each one.
const SAIDA_DA_SESSAO: Readonly<Record<string, string>> = { claude: '/exit' };

/** How to leave a sign-in or confirmation run while it goes on; none for an install or a run that ended. */
export function saidaDaRodada(r: Rodada): string | null {
  if (r.acabou || (r.acao !== 'entrar' && r.acao !== 'confiar')) return null;
  const comando = SAIDA_DA_SESSAO[r.id];
  return comando ? T('sairCom', { comando }) : T('sairSemComando');
}

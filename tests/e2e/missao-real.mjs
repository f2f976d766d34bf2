// What the whole-mission checks on the real coding agents share: the
// request, the plan the maestro writes, what main holds once it landed, and
// the model's side: which of the mission's prompts a request answers, and the
// shell command a capable model would run for it.
import assert from 'node:assert/strict';
import { join } from 'node:path';

export const PEDIDO = 'Monta o exemplo em três partes\nCada parte fica num arquivo seu.';
export const PARTES = { 1: ['um.txt', 'um'], 2: ['dois.txt', 'dois'], 3: ['tres.txt', 'três'] };
export const PLANO = {
  tarefas: [
    // The task types choose the agents: "Média" is Claude Code's, "Básica" Codex's.
    { id: 1, titulo: 'Parte um', descricao: 'Crie um.txt com a palavra um e commite.', tipo: 'Média', depende_de: [],
      area: ['um.txt'], aceite: 'test -f um.txt', recursos: [] },
    { id: 2, titulo: 'Parte dois', descricao: 'Crie dois.txt com a palavra dois e commite.', tipo: 'Básica', depende_de: [],
      area: ['dois.txt'], aceite: 'grep -qx dois dois.txt', recursos: [] },
    { id: 3, titulo: 'Parte três', descricao: 'Crie tres.txt com a palavra três e commite.', tipo: 'Básica', depende_de: [],
      area: ['tres.txt'], aceite: 'test -s tres.txt', recursos: [] },
  ],
  recursos: [],
  aceite_final: 'test -f um.txt && grep -qx dois dois.txt && test -s tres.txt',
};
// What main holds once the mission landed, file by file.
export const ESPERADO = { 'README.md': 'exemplo\n', 'um.txt': 'um\n', 'dois.txt': 'dois\n', 'tres.txt': 'três\n' };

const base64 = (texto) => Buffer.from(texto, 'utf8').toString('base64');
// A file written from base64, so no shell the agent picks can change a byte of
// it, into a folder made first: the mission's folder is there only once written.
const gravar = (caminho, texto) => `mkdir -p "$(dirname '${caminho}')" && printf '%s' '${base64(texto)}' | base64 -d > '${caminho}'`;

/**
 * Which of the mission's prompts a request's conversation answers, with what
 * the model reads from it. An agent may wrap a long typed text in markers of
 * its own, so the prompt is looked for inside each part.
 */
export function papelDe(pedido) {
  for (const texto of pedido.textosDoUsuario) {
    if (texto.includes('vai consolidar a missão')) {
      return { tipo: 'consolidacao', branches: [...texto.matchAll(/ — branch (\S+?):/g)].map((m) => m[1]) };
    }
    if (texto.includes('Você é o maestro do Morvik. Divida')) {
      return { tipo: 'maestro', plano: texto.match(/Grave o plano em (\S+) neste formato/)?.[1] };
    }
    const tarefa = texto.match(/^Tarefa (\d+): /m);
    if (tarefa) return { tipo: 'tarefa', n: Number(tarefa[1]) };
  }
  return null;
}

export const chaveDoPapel = (papel) => papel && papel.tipo + (papel.n ?? '');

/** Where task `n`'s agent leaves what `morvik quadro` showed it, in the run's folder `raiz`. */
export const lidoDoQuadro = (raiz, n) => join(raiz, `quadro-${n}.txt`);

/** The one shell command a capable model runs for the prompt, and what it says when the command came back. */
export function trabalhoDe(papel, raiz) {
  if (papel.tipo === 'maestro') {
    assert.ok(papel.plano, 'o prompt do maestro não diz onde gravar o plano');
    return { shell: gravar(papel.plano, JSON.stringify(PLANO)), fim: 'Gravei o plano com três tarefas.' };
  }
  if (papel.tipo === 'tarefa') {
    const [arquivo, palavra] = PARTES[papel.n];
    const resumo = `criei ${arquivo}`;
    return {
      shell: [`morvik quadro 'fazendo ${arquivo}'`, `morvik quadro > ${lidoDoQuadro(raiz, papel.n)}`, `printf '%s\\n' ${palavra} > ${arquivo}`, `git add ${arquivo}`,
        `git commit -q -m 'Parte ${papel.n}'`, gravar('.morvik/tarefa.json', JSON.stringify({ status: 'pronta', resumo }))].join(' && '),
      fim: `Pronto: ${resumo}.`,
    };
  }
  assert.equal(papel.branches.length, 3, 'o prompt da consolidação não lista os três branches');
  return {
    shell: [...papel.branches.map((b) => `git merge --no-edit ${b}`),
      gravar('.morvik/consolidacao.json', JSON.stringify({ status: 'pronta', resumo: 'juntei as três partes' }))].join(' && '),
    fim: 'Consolidei as três tarefas.',
  };
}

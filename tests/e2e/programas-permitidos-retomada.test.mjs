// A repository whose clean filter encodes what it stores and whose
// pre-commit hook adds a file, on the real executable. Once the user allowed
// its programs, the answer holds from the first git call after a start: a
// task resumed in a tab that is not shown commits through the filter and the
// hook. Before any answer nothing of the repository's is stored unencoded.
import assert from 'node:assert/strict';
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, test } from 'node:test';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

import { abrirPeloBridge, dialogoDeComandos, esperar, iniciar, responderComandos } from './ambiente.mjs';
import { cenario, esperarMissao, git, INICIO, matarEReiniciar, ok, resultado } from './missao.mjs';

const FALSOS = join(dirname(fileURLToPath(import.meta.url)), '../fakes/agents');
const SEGREDO = 'TOKEN=hunter3';
const CIFRADO = `${Buffer.from(`${SEGREDO}\n`).toString('base64')}\n`;

const PLANO = {
  tarefas: [{ id: 1, titulo: 'Segredo', descricao: 'Escreva segredo.seg.', agente: 'claude', depende_de: [],
    area: ['segredo.seg'], aceite: 'test -f segredo.seg' }],
  recursos: [],
  aceite_final: 'test -f segredo.seg',
};

const corridas = [];
after(async () => {
  for (const c of corridas) {
    await c.app?.parar();
    rmSync(c.falsos, { recursive: true, force: true });
  }
});

/** The application on a fresh home, with the fake agents' first start of task 1 being `primeira` and its second `segunda`. */
async function comecar(primeira, segunda) {
  const falsos = mkdtempSync(join(tmpdir(), 'morvik-e2e-permitidos-'));
  const env = { PATH: `${FALSOS}/bin:${process.env.PATH}`, MORVIK_FAKE_AGENT_DIR: falsos };
  cenario(falsos, 'maestro', ['raw', 'print maestro (fake) pronto', 'plan-wait', `plan whole ${JSON.stringify(PLANO)}`, 'idle']);
  cenario(falsos, 'claude.tarefa-1', primeira);
  if (segunda) cenario(falsos, 'claude.tarefa-1.2', segunda);
  const corrida = { falsos, env, app: await iniciar({ env }) };
  corridas.push(corrida);
  corrida.casa = corrida.app.env.MORVIK_E2E_PASTA;
  return corrida;
}

/** A repository on main whose *.seg files go through a base64 filter git requires, and whose pre-commit hook adds marca.txt. */
function cifrado(raiz, nome) {
  const pasta = join(raiz, nome);
  mkdirSync(pasta, { recursive: true });
  git(pasta, 'init', '-q', '-b', 'main');
  git(pasta, 'config', 'user.name', 'Quem Testa');
  git(pasta, 'config', 'user.email', 'teste@exemplo.invalid');
  git(pasta, 'config', 'filter.cifra.clean', 'base64');
  git(pasta, 'config', 'filter.cifra.smudge', 'base64 -d');
  git(pasta, 'config', 'filter.cifra.required', 'true');
  writeFileSync(join(pasta, '.gitattributes'), '*.seg filter=cifra\n');
  writeFileSync(join(pasta, 'README.md'), 'cifrado\n');
  git(pasta, 'add', '.');
  git(pasta, 'commit', '-q', '-m', 'início');
  const gancho = join(pasta, '.git', 'hooks', 'pre-commit');
  writeFileSync(gancho, '#!/bin/sh\necho marcado > marca.txt && git add marca.txt\n');
  chmodSync(gancho, 0o755);
  return pasta;
}

/** Every object the repository holds, as stored. */
const guardado = (pasta) => execFileSync('git', ['-C', pasta, 'cat-file', '--batch-all-objects', '--batch', '--unordered'],
  { encoding: 'utf8' });

/** A mission of one task in `projectId`, planned and run: its id once the question about the repository's programs shows. */
async function rodarAtePergunta(app, projectId) {
  const { id } = await ok(app, 'mission_new', { projectId });
  await ok(app, 'mission_plan', { id, pedido: 'Escreva o segredo', agente: 'claude' });
  await esperarMissao(app, id, (m) => m.estado === 'plano_pronto');
  await ok(app, 'mission_execute', { id, force: false });
  const visto = await esperar(() => dialogoDeComandos(app.driver), 30000);
  assert.ok(visto?.some(([parte]) => parte === 'repositorio'), `a pergunta não mostrou o repositório: ${JSON.stringify(visto)}`);
  return id;
}

/**
 * A task of `pasta` allowed and working when the application is killed, with
 * another project's tab shown; `antes` runs just before. Its mission's
 * id and view once the resumed task took its result.
 */
async function retomada(corrida, pasta, antes = () => {}) {
  const projectId = (await abrirPeloBridge(corrida.app.driver, pasta)).active;
  const id = await rodarAtePergunta(corrida.app, projectId);
  await responderComandos(corrida.app.driver, ['Permitir e rodar', 'Allow and run']);
  await esperarMissao(corrida.app, id, (m) => m.tarefas[0].estado === 'trabalhando');
  const outro = join(corrida.casa, 'projetos', 'outro');
  mkdirSync(outro, { recursive: true });
  git(outro, 'init', '-q', '-b', 'main');
  await abrirPeloBridge(corrida.app.driver, outro);
  antes();
  await matarEReiniciar(corrida);
  // Its work and acceptance done, or waiting for the question its leftover
  // commit brought.
  const visto = await esperarMissao(corrida.app, id,
    (m) => !['preparando', 'trabalhando', 'testando'].includes(m.tarefas[0].estado) || m.tarefas[0].aguarda_confirmacao);
  return { id, visto };
}

const VOLTA = ['raw', 'print agente (fake) de volta', `write segredo.seg ${SEGREDO}`, resultado('segredo escrito'), 'exit 0'];

test('allowed, a task resumed after a restart in a tab not shown commits through the filter and the hook', async () => {
  const corrida = await comecar([...INICIO, 'wait-for nunca', 'idle'], VOLTA);
  const pasta = cifrado(join(corrida.casa, 'projetos'), 'cifrado');
  const { id, visto } = await retomada(corrida, pasta);
  assert.equal(visto.tarefas[0].estado, 'em_revisao', JSON.stringify(visto.tarefas[0]));
  const ramo = git(pasta, 'for-each-ref', '--format=%(refname:short)', `refs/heads/zd-${id}-*`);
  assert.equal(`${git(pasta, 'cat-file', 'blob', `${ramo}:segredo.seg`)}\n`, CIFRADO);
  assert.equal(git(pasta, 'show', `${ramo}:marca.txt`), 'marcado');
  assert.ok(!guardado(pasta).includes(SEGREDO), 'o segredo foi guardado sem o filtro');
});

test('before an answer covers what the repository runs now, its task stores nothing unencoded on any branch', async () => {
  const corrida = await comecar([...INICIO, 'wait-for nunca', 'idle'], VOLTA);
  const pasta = cifrado(join(corrida.casa, 'projetos'), 'cifrado');
  // A hook the user never saw, come while the task worked.
  const { visto } = await retomada(corrida, pasta, () => {
    writeFileSync(join(pasta, '.git', 'hooks', 'post-commit'), '#!/bin/sh\n');
    chmodSync(join(pasta, '.git', 'hooks', 'post-commit'), 0o755);
  });
  assert.ok(visto.tarefas[0].aguarda_confirmacao, `a tarefa não espera pela pergunta: ${JSON.stringify(visto.tarefas[0])}`);
  assert.ok(!guardado(pasta).includes(SEGREDO), 'o segredo foi guardado sem o filtro');
  for (const ramo of git(pasta, 'for-each-ref', '--format=%(refname)').split('\n').filter(Boolean)) {
    assert.ok(!git(pasta, 'log', '-p', ramo).includes(SEGREDO), `${ramo} guarda o segredo sem o filtro`);
  }
});

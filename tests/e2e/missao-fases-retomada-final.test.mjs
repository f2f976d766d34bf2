// The late phases of a mission, with the application killed (SIGKILL) in
// each: while a task's acceptance command runs, while it lands with its merge
// half done, in the clean-up that follows the merge, and between the merge and
// the moment the application took it. After each restart the mission goes on
// by itself: the acceptance runs again, a clean-up is finished, a merge that
// went in is taken as landed. Only the landing cut off before its merge asks
// for a step, and landing it again as the user would gives main what an uncut
// mission gives it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, realpathSync, symlinkSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, test } from 'node:test';

import { esperar, invocar, processos } from './ambiente.mjs';
import {
  INICIO, PEDIDO, agentesVivos, cenario, cenariosComuns, comecar, conferirMain, encerrar, esperarMissao, git, gitOk,
  gravado, lido, matarEReiniciar, ok, resultado, tarefa,
} from './missao.mjs';

const FAKE_GIT = join(dirname(fileURLToPath(import.meta.url)), '../fakes/git');
const REAL_GIT = execFileSync('sh', ['-c', 'command -v git'], { encoding: 'utf8' }).trim();

// The run of the test under way; every run is stopped at the end, whatever it reached.
let corrida;
const corridas = [];
after(() => Promise.all(corridas.map(encerrar)));

/**
 * One task, whose acceptance command notes each run in `aceite.vezes` and
 * then holds until the test creates `aceite.segue` (at most two minutes).
 */
function plano(falsos) {
  const segue = join(falsos, 'aceite.segue');
  const aceite = `test -f um.txt && echo >> '${join(falsos, 'aceite.vezes')}' && i=0 && ` +
    `while [ ! -e '${segue}' ] && [ $i -lt 1200 ]; do sleep 0.1; i=$((i + 1)); done && test -e '${segue}'`;
  return {
    tarefas: [{ id: 1, titulo: 'Parte um', descricao: 'Crie um.txt com a palavra um.', agente: 'claude', depende_de: [],
      area: ['um.txt'], aceite }],
    recursos: [],
    aceite_final: 'test -f um.txt',
  };
}

function cenarios(falsos) {
  cenariosComuns(falsos, { ajusteDaTarefa2: 2 });
  cenario(falsos, 'maestro', ['raw', 'print maestro (fake) pronto', 'plan-wait',
    `plan whole ${JSON.stringify(plano(falsos))}`, 'idle']);
  cenario(falsos, 'claude.tarefa-1', [...INICIO, 'commit um.txt um', resultado('um pronto'), 'exit 0']);
}

/**
 * What makes git, as the application runs it, stop before its first call
 * whose own arguments begin with the words of `passo` and for which the shell
 * test `quando` holds in git's folder, until `soltar` ends it: the call itself
 * never runs, but the shell commands `feito`, what git had done by then, do.
 * `env` is the start's environment `base` with that stand-in git first;
 * `parou` tells whether it stopped.
 */
function pararNoGit({ falsos, base, nome, passo, quando = 'true', feito = ':' }) {
  const parou = join(falsos, `${nome}.parou`);
  const script = join(falsos, `parar-${nome}`);
  writeFileSync(script,
    `#!/bin/sh\n[ -e '${parou}' ] && exit 0\n${quando} || exit 0\n${feito}\n: > '${parou}'\nexec sleep 600\n`);
  chmodSync(script, 0o755);
  const bin = join(falsos, 'git-bin');
  if (!existsSync(bin)) {
    mkdirSync(bin);
    symlinkSync(FAKE_GIT, join(bin, 'git'));
  }
  return {
    env: { ...base, PATH: `${bin}:${base.PATH}`, MORVIK_REAL_GIT: REAL_GIT, MORVIK_FAKE_GIT_STEP: passo,
      MORVIK_FAKE_GIT_BEFORE: script },
    parou: () => existsSync(parou),
    // The stand-in git goes first, before what it waits on lets it run the call.
    soltar: () => {
      const parados = processos(({ ambiente }) => ambiente.includes(`MORVIK_FAKE_GIT_BEFORE=${script}`))
        .sort((a, b) => a - b);
      for (const pid of parados) {
        try {
          process.kill(pid, 'SIGKILL');
        } catch {}
      }
    },
  };
}

const estadoGravado = (id) => gravado(corrida.app, `SELECT estado FROM mission WHERE id = ${id}`);

/** Sends `cmd` without waiting for its answer: it is under way when the application is killed. */
const semEsperar = (cmd, args) => invocar(corrida.app.driver, cmd, args).catch(() => null);

/** A new mission, planned and started: its id. */
async function executar() {
  const { id } = await ok(corrida.app, 'mission_new', { projectId: corrida.projeto });
  await ok(corrida.app, 'mission_plan', { id, pedido: PEDIDO, agente: 'claude' });
  await esperarMissao(corrida.app, id, (m) => m.estado === 'plano_pronto');
  await ok(corrida.app, 'mission_execute', { id, force: false });
  return id;
}

/** Task 1 in review with its acceptance passed, approved and consolidated: the tip of its branch. */
async function consolidar(id) {
  const revisada = await esperarMissao(corrida.app, id, (m) => tarefa(m, 1).estado === 'em_revisao');
  assert.equal(tarefa(revisada, 1).aceite_resultado, 'passou');
  await ok(corrida.app, 'task_approve', { mission: id, task: 1, force: false });
  await ok(corrida.app, 'missao_consolidar', { id });
  await esperarMissao(corrida.app, id, (m) => m.estado === 'consolidada', 240000);
  return git(corrida.pasta, 'rev-parse', tarefa(revisada, 1).branch);
}

/** The landed and cleaned-up mission as an uncut one leaves it; then no agent is left once the application stops. */
async function conferirFim(id, { inicio, ponta }) {
  const { falsos, pasta } = corrida;
  const fim = await esperarMissao(corrida.app, id, (m) => m.estado === 'concluida' && m.limpeza);
  assert.equal(fim.merge_commit, git(pasta, 'rev-parse', 'main'));
  conferirMain(pasta, id, { pedido: PEDIDO, pontas: [ponta], esperado: { 'README.md': 'exemplo\n', 'um.txt': 'um\n' } });
  assert.equal(git(pasta, 'rev-parse', 'main^1'), inicio);
  assert.equal(git(pasta, 'status', '--porcelain', '--untracked-files=no'), '');
  assert.equal(await ok(corrida.app, 'mission_close_tab', { id }), null);
  await corrida.app.parar();
  corrida.app = null;
  await esperar(() => agentesVivos(falsos).length === 0, 15000);
  assert.deepEqual(agentesVivos(falsos), [], 'sobrou agente falso rodando');
}

test('a mission killed during an acceptance, in its landing merge and in its clean-up lands as an uncut one', async () => {
  corrida = await comecar(cenarios);
  corridas.push(corrida);
  const { falsos, pasta } = corrida;
  const inicio = git(pasta, 'rev-parse', 'main');
  const id = await executar();

  // Killed while the task's acceptance command runs: it runs again by itself.
  const vezes = () => lido(falsos, 'aceite.vezes').split('\n').length - 1;
  assert.ok(await esperar(() => vezes() === 1, 60000), 'o aceite não começou');
  await esperarMissao(corrida.app, id, (m) => tarefa(m, 1).estado === 'testando');
  // The landing's git dies once it staged the merge, before its commit.
  const noMerge = pararNoGit({ falsos, base: corrida.env, nome: 'merge',
    passo: `merge --no-ff --no-edit -m zd: missão #${id}`,
    feito: `git merge -q --no-ff --no-commit zd-${id}-integracao && git merge --quit` });
  await matarEReiniciar(corrida, noMerge.env);
  assert.ok(await esperar(() => vezes() === 2, 60000), 'o aceite não rodou de novo');
  writeFileSync(join(falsos, 'aceite.segue'), '');
  const ponta = await consolidar(id);
  assert.equal(vezes(), 2);

  // Killed while it lands, in the middle of its merge: the restart says the
  // landing did not finish, and landing again is the user's answer.
  semEsperar('mission_merge_final', { id });
  assert.ok(await esperar(noMerge.parou, 60000), 'a entrega não chegou ao merge');
  assert.equal(estadoGravado(id), 'levando');
  assert.notEqual(git(pasta, 'status', '--porcelain', '--untracked-files=no'), '', 'o merge não ficou pela metade');
  const limpando = pararNoGit({ falsos, base: corrida.env, nome: 'limpeza', passo: 'branch -D --end-of-options' });
  await matarEReiniciar(corrida, limpando.env);
  noMerge.soltar();
  const pergunta = await esperarMissao(corrida.app, id, (m) => m.estado === 'consolidada' && m.erro);
  assert.equal(pergunta.erro, 'o merge final não terminou; leve de novo');
  assert.equal(git(pasta, 'rev-parse', 'main'), inicio, 'main mudou sem o merge');

  // Killed in the clean-up that follows the merge, with the worktrees gone
  // and the branches not yet: the restart finishes it.
  semEsperar('mission_merge_final', { id });
  assert.ok(await esperar(limpando.parou, 60000), 'a limpeza não chegou aos branches');
  assert.equal(estadoGravado(id), 'limpando');
  assert.ok(gitOk(pasta, 'merge-base', '--is-ancestor', `zd-${id}-integracao`, 'main'), 'o merge não entrou');
  const worktrees = git(pasta, 'worktree', 'list', '--porcelain');
  assert.equal(worktrees.split('\n').filter((l) => l.startsWith('worktree ')).length, 1, worktrees);
  assert.notEqual(git(pasta, 'for-each-ref', `refs/heads/zd-${id}-*`), '', 'os branches já tinham ido');
  await matarEReiniciar(corrida);
  limpando.soltar();
  await conferirFim(id, { inicio, ponta });
});

test('a mission killed between its landing merge and the moment it took the merge is landed after the restart', async () => {
  // Stopped in the project folder once a mission's integration branch is in its HEAD.
  let depoisDoMerge;
  let semParada;
  corrida = await comecar(cenarios, {
    ambiente: (base, falsos) => {
      semParada = base;
      depoisDoMerge = pararNoGit({ falsos, base, nome: 'depois-do-merge',
        passo: 'rev-parse --verify --end-of-options HEAD^{commit}',
        quando: `[ "$(git rev-parse --git-dir)" = .git ] && ` +
          `git for-each-ref --merged HEAD 'refs/heads/zd-*-integracao' | grep -q .` });
      return depoisDoMerge.env;
    },
  });
  corridas.push(corrida);
  const { falsos, pasta } = corrida;
  const inicio = git(pasta, 'rev-parse', 'main');
  // The task's acceptance runs through.
  writeFileSync(join(falsos, 'aceite.segue'), '');
  const id = await executar();
  const ponta = await consolidar(id);

  semEsperar('mission_merge_final', { id });
  assert.ok(await esperar(depoisDoMerge.parou, 60000), 'o merge da entrega não entrou');
  assert.equal(estadoGravado(id), 'levando');
  await matarEReiniciar(corrida, semParada);
  depoisDoMerge.soltar();
  await conferirFim(id, { inicio, ponta });
});

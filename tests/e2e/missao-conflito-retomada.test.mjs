// Conflicts the application was killed (SIGKILL) in the middle of, on the real
// executable: a half-resolved conflict of the integration keeps what the user
// wrote and concludes with Continue after the restart, and a landing whose
// merge had stopped in its temporary worktree comes back as the final
// conflict, which Abort backs out leaving the target as it was. Closing the
// tab of a mission stopped on its landing's conflict in the project folder
// asks first, and going ahead aborts that merge.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, test } from 'node:test';

import { abrirPeloBridge, esperar, iniciar, invocar, permitirComandos, processos } from './ambiente.mjs';
import {
  INICIO, cenario, esperarMissao, estados, git, gitOk, matarEReiniciar, ok, repositorio, resultado,
} from './missao.mjs';

const FAKES = join(dirname(fileURLToPath(import.meta.url)), '../fakes');
const REAL_GIT = execFileSync('sh', ['-c', 'command -v git'], { encoding: 'utf8' }).trim();

let corrida;
afterEach(async () => {
  await corrida?.app?.parar();
  if (corrida) rmSync(corrida.falsos, { recursive: true, force: true });
  corrida = null;
});

/** Two tasks that each commit `arquivos` (name → text) and finish; nothing in the plan depends on another task. */
function plano(arquivos) {
  return {
    tarefas: arquivos.map((_, i) => ({
      id: i + 1, titulo: `Parte ${i + 1}`, descricao: `Escreva a parte ${i + 1}.`, agente: 'claude', depende_de: [],
      area: Object.keys(arquivos[i]), aceite: 'true',
    })),
    recursos: [],
    aceite_final: 'test -f README.md',
  };
}

function cenarios(falsos, arquivos) {
  cenario(falsos, 'maestro', ['raw', 'print maestro (fake) pronto', 'plan-wait', `plan whole ${JSON.stringify(plano(arquivos))}`, 'idle']);
  arquivos.forEach((porArquivo, i) => {
    const commits = Object.entries(porArquivo).map(([nome, texto]) => `commit ${nome} ${texto}`);
    cenario(falsos, `claude.tarefa-${i + 1}`, [...INICIO, ...commits, resultado(`parte ${i + 1}`), 'exit 0']);
  });
}

/**
 * The application with only a fake Claude Code on its path and a project
 * whose consolidation agent (Codex) is not installed, so the approved tasks
 * are merged one by one; `env` adds to the first start's environment.
 */
async function comecar(arquivos, env = {}) {
  const falsos = mkdtempSync(join(tmpdir(), 'morvik-e2e-conflito-'));
  const bin = join(falsos, 'bin');
  mkdirSync(bin);
  symlinkSync(join(FAKES, 'agents/bin/claude'), join(bin, 'claude'));
  cenarios(falsos, arquivos);
  const base = { PATH: `${bin}:${process.env.PATH}`, MORVIK_FAKE_AGENT_DIR: falsos };
  const app = await iniciar({ env: { ...base, ...env(falsos) } });
  const casa = app.env.MORVIK_E2E_PASTA;
  const pasta = repositorio(casa);
  writeFileSync(join(pasta, '.morvik', 'projeto.json'), JSON.stringify({ paralelo: 2, maestro: 'codex' }));
  const projeto = (await abrirPeloBridge(app.driver, pasta)).active;
  return { falsos, base, app, casa, pasta, projeto };
}

const AGENTES_DO_PROJETO =
  'Agentes que este projeto escolhe: rodam sem pedir aprovação e carregam os plugins e servidores do próprio repositório';

/** Plans and runs the mission, approves both tasks and consolidates: its view once `condicao` holds. */
async function consolidar({ app, projeto }, condicao) {
  const { id } = await ok(app, 'mission_new', { projectId: projeto });
  await ok(app, 'mission_plan', { id, pedido: 'Duas partes', agente: 'claude' });
  await esperarMissao(app, id, (m) => m.estado === 'plano_pronto');
  await ok(app, 'mission_execute', { id, force: false });
  // The file names the consolidation agent: the tasks wait until the user allows it in the window.
  const visto = await permitirComandos(app.driver);
  assert.deepEqual(visto, [['agentes', AGENTES_DO_PROJETO, ['maestro: codex --dangerously-bypass-approvals-and-sandbox']]]);
  await esperarMissao(app, id, (m) => estados(m) === 'em_revisao em_revisao');
  for (const task of [1, 2]) await ok(app, 'task_approve', { mission: id, task, force: false });
  await ok(app, 'missao_consolidar', { id });
  return esperarMissao(app, id, condicao);
}

/** The conflict shell, opened again once the restart settled the merge, answers in the conflict's folder. */
async function shellDoConflito(app, conflito) {
  const pasta = join(corrida.falsos, 'shell');
  const escrito = await esperar(async () =>
    (await invocar(app.driver, 'pty_write', { pane: conflito.painel, data: `pwd > '${pasta}'\r` })).ok === null, 20000, 250);
  assert.ok(escrito, `o shell do conflito não abriu: ${conflito.painel}`);
  assert.ok(await esperar(() => existsSync(pasta) && readFileSync(pasta, 'utf8').trim() === conflito.pasta, 20000),
    `o shell do conflito não rodou em ${conflito.pasta}`);
}

test('a half-resolved integration conflict keeps what was written through a kill and concludes with Continue', async () => {
  corrida = await comecar([{ 'README.md': 'um', 'outro.txt': 'um' }, { 'README.md': 'dois', 'outro.txt': 'dois' }], () => ({}));
  const { pasta } = corrida;
  const parada = await consolidar(corrida, (m) => m.estado === 'conflito_integracao');
  const { id } = parada;
  assert.match(parada.aviso ?? '', /o agente da consolidação não iniciou/);
  assert.deepEqual([...parada.conflito.arquivos].sort(), ['README.md', 'outro.txt']);
  const worktree = parada.conflito.pasta;
  writeFileSync(join(worktree, 'README.md'), 'resolvido\n');

  await matarEReiniciar(corrida, corrida.base);
  const voltou = await esperarMissao(corrida.app, id, (m) => m.estado === 'conflito_integracao' && m.conflito);
  assert.equal(readFileSync(join(worktree, 'README.md'), 'utf8'), 'resolvido\n', 'a resolução se perdeu');
  assert.ok(gitOk(worktree, 'rev-parse', '-q', '--verify', 'MERGE_HEAD'), 'o merge não ficou aberto');
  await shellDoConflito(corrida.app, voltou.conflito);

  const cedo = await invocar(corrida.app.driver, 'mission_conflict_continue', { id });
  assert.match(cedo.erro ?? '', /ainda há arquivos em conflito: README\.md, outro\.txt/);
  writeFileSync(join(worktree, 'outro.txt'), 'os dois\n');
  git(worktree, 'add', '--', 'README.md', 'outro.txt');
  await ok(corrida.app, 'mission_conflict_continue', { id });
  const consolidada = await esperarMissao(corrida.app, id, (m) => m.estado === 'consolidada');
  const branch = consolidada.integracao.branch;
  assert.equal(git(pasta, 'show', `${branch}:README.md`), 'resolvido');
  assert.equal(git(pasta, 'show', `${branch}:outro.txt`), 'os dois');
  assert.equal(git(pasta, 'rev-list', '--count', '--merges', `main..${branch}`), '2');

  await ok(corrida.app, 'mission_merge_final', { id });
  await esperarMissao(corrida.app, id, (m) => m.estado === 'concluida');
  assert.equal(readFileSync(join(pasta, 'README.md'), 'utf8'), 'resolvido\n');
  assert.equal(readFileSync(join(pasta, 'outro.txt'), 'utf8'), 'os dois\n');
});

test('a landing killed after its merge stopped in the temporary worktree comes back as the final conflict, and Abort leaves the target as it was', async () => {
  // git as the application runs it stops right after the landing's merge
  // stopped on its conflict, at the listing of the conflicted files, until
  // the test has killed the application.
  const parada = (falsos) => join(falsos, 'merge-parado');
  const antes = (falsos) => {
    const script = join(falsos, 'parar-no-levar');
    writeFileSync(script, `#!/bin/sh\ncase "$PWD" in */levar) : > '${parada(falsos)}'; exec sleep 600 ;; esac\n`);
    chmodSync(script, 0o755);
    const bin = join(falsos, 'git-bin');
    mkdirSync(bin);
    symlinkSync(join(FAKES, 'git'), join(bin, 'git'));
    return {
      PATH: `${bin}:${join(falsos, 'bin')}:${process.env.PATH}`,
      MORVIK_REAL_GIT: REAL_GIT,
      MORVIK_FAKE_GIT_STEP: 'diff --no-ext-diff --no-textconv --name-only -z --diff-filter=U',
      MORVIK_FAKE_GIT_BEFORE: script,
    };
  };
  corrida = await comecar([{ 'README.md': 'um' }, { 'dois.txt': 'dois' }], antes);
  const { app, pasta, falsos } = corrida;
  const consolidada = await consolidar(corrida, (m) => m.estado === 'consolidada');
  const { id } = consolidada;
  assert.equal(consolidada.consolidacao.aceite_codigo, 0);
  // The target moved on and is checked out nowhere, so the landing merges in a worktree of its own.
  writeFileSync(join(pasta, 'README.md'), 'outro\n');
  git(pasta, 'commit', '-q', '-am', 'no main');
  git(pasta, 'checkout', '-q', '--detach');
  const alvo = git(pasta, 'rev-parse', 'main');

  const levando = invocar(app.driver, 'mission_merge_final', { id }).catch(() => null);
  assert.ok(await esperar(() => existsSync(parada(falsos)), 60000), 'o merge da entrega não parou no worktree temporário');
  const levar = join(pasta, '.morvik', 'worktrees', String(id), 'levar');
  assert.ok(gitOk(levar, 'rev-parse', '-q', '--verify', 'MERGE_HEAD'));
  await matarEReiniciar(corrida, corrida.base);
  await levando;
  const antesDoGit = `MORVIK_FAKE_GIT_BEFORE=${join(falsos, 'parar-no-levar')}`;
  for (const pid of processos(({ ambiente }) => ambiente.includes(antesDoGit))) process.kill(pid, 'SIGKILL');

  const conflito = await esperarMissao(corrida.app, id, (m) => m.estado === 'conflito_final' && m.conflito);
  assert.deepEqual(conflito.conflito.arquivos, ['README.md']);
  assert.equal(conflito.conflito.pasta, levar);
  await shellDoConflito(corrida.app, conflito.conflito);

  await ok(corrida.app, 'mission_conflict_abort', { id });
  await esperarMissao(corrida.app, id, (m) => m.estado === 'consolidada');
  assert.equal(git(pasta, 'rev-parse', 'main'), alvo, 'o destino mudou');
  assert.equal(existsSync(levar), false, 'o worktree temporário ficou');
  assert.equal(readFileSync(join(pasta, 'README.md'), 'utf8'), 'outro\n');
});

test('closing the tab of a mission stopped on its landing conflict asks first, and going ahead leaves the project folder as it was', async () => {
  corrida = await comecar([{ 'README.md': 'um' }, { 'dois.txt': 'dois' }], () => ({}));
  const { app, pasta } = corrida;
  const { id } = await consolidar(corrida, (m) => m.estado === 'consolidada');
  // The target moved on where it is checked out, so the landing stops on its conflict in the project folder itself.
  writeFileSync(join(pasta, 'README.md'), 'outro\n');
  git(pasta, 'commit', '-q', '-am', 'no main');
  const alvo = git(pasta, 'rev-parse', 'main');
  await ok(app, 'mission_merge_final', { id });
  const conflito = await esperarMissao(app, id, (m) => m.estado === 'conflito_final' && m.conflito);
  assert.equal(conflito.conflito.pasta, pasta);
  assert.ok(gitOk(pasta, 'rev-parse', '-q', '--verify', 'MERGE_HEAD'));

  assert.equal((await invocar(app.driver, 'mission_close_tab', { id })).erro, 'conflict');
  assert.equal((await invocar(app.driver, 'mission_close_tab', { id, force: false })).erro, 'conflict');
  assert.ok(gitOk(pasta, 'rev-parse', '-q', '--verify', 'MERGE_HEAD'), 'a recusa mexeu no merge');
  await esperarMissao(app, id, (m) => m.estado === 'conflito_final');

  assert.equal(await ok(app, 'mission_close_tab', { id, force: true }), null);
  assert.equal(gitOk(pasta, 'rev-parse', '-q', '--verify', 'MERGE_HEAD'), false, 'o merge ficou aberto');
  assert.equal(git(pasta, 'rev-parse', 'HEAD'), alvo, 'o destino mudou');
  assert.equal(readFileSync(join(pasta, 'README.md'), 'utf8'), 'outro\n');
  assert.equal(git(pasta, 'status', '--porcelain', '--untracked-files=no'), '');
  assert.equal((await ok(app, 'missions', {})).some((m) => m.id === id), false, 'a aba não fechou');
});

// What the whole-mission checks share: the repository they start from, the
// maestro's plan, the fake agents' parts that do not change between runs, the
// wait on the mission list, and the mission's ending from the approvals to the
// cleanup with everything checked on main.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { abrirPeloBridge, esperar, iniciar, invocar, processos } from './ambiente.mjs';

const FALSOS = join(dirname(fileURLToPath(import.meta.url)), '../fakes/agents');
export const PEDIDO = 'Monta o exemplo em três partes\nCada parte fica num arquivo seu.';
// What main holds once the mission landed, file by file.
const ESPERADO = {
  'README.md': 'exemplo\n',
  'um.txt': 'um\n',
  'dois.txt': 'dois\n',
  'ajuste.txt': 'ajustado\n',
  'tres.txt': 'três\n',
};

export const PLANO = {
  tarefas: [
    { id: 1, titulo: 'Parte um', descricao: 'Crie um.txt com a palavra um.', agente: 'claude', depende_de: [],
      area: ['um.txt'], aceite: 'test -f um.txt' },
    { id: 2, titulo: 'Parte dois', descricao: 'Crie dois.txt e ajuste.txt.', agente: 'claude', depende_de: [],
      area: ['dois.txt', 'ajuste.txt'], aceite: 'test -f ajuste.txt || { echo falta ajuste.txt; exit 1; }' },
    { id: 3, titulo: 'Parte três', descricao: 'Crie tres.txt sobre a parte um.', agente: 'claude', depende_de: [1],
      area: ['tres.txt'], aceite: 'test -f um.txt' },
  ],
  recursos: [],
  aceite_final: 'test -f um.txt && test -f dois.txt && test -f ajuste.txt && test -f tres.txt',
};

const sha256 = (texto) => createHash('sha256').update(texto).digest('hex');
export const git = (pasta, ...args) => execFileSync('git', ['-C', pasta, ...args], { encoding: 'utf8' }).trim();
export const gitOk = (pasta, ...args) => {
  try {
    execFileSync('git', ['-C', pasta, ...args], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
};

/** A repository on main with one commit, its project file asking for `paralelo` tasks at a time. */
export function repositorio(raiz, { paralelo = 2 } = {}) {
  const pasta = join(raiz, 'projetos', 'exemplo');
  mkdirSync(join(pasta, '.morvik'), { recursive: true });
  git(pasta, 'init', '-q', '-b', 'main');
  git(pasta, 'config', 'user.name', 'Quem Testa');
  git(pasta, 'config', 'user.email', 'teste@exemplo.invalid');
  writeFileSync(join(pasta, 'README.md'), ESPERADO['README.md']);
  writeFileSync(join(pasta, '.morvik', 'projeto.json'), JSON.stringify({ paralelo }));
  git(pasta, 'add', 'README.md');
  git(pasta, 'commit', '-q', '-m', 'início');
  return pasta;
}

/** The user's own repository `nome` among the run's projects, on main with one commit. */
export function repositorioDoUsuario(raiz, nome) {
  const pasta = join(raiz, 'projetos', nome);
  mkdirSync(pasta, { recursive: true });
  git(pasta, 'init', '-q', '-b', 'main');
  git(pasta, 'config', 'user.name', 'Quem Testa');
  git(pasta, 'config', 'user.email', 'teste@exemplo.invalid');
  writeFileSync(join(pasta, 'README.md'), 'meu\n');
  git(pasta, 'add', '.');
  git(pasta, 'commit', '-q', '-m', 'início');
  return pasta;
}

export function cenario(falsos, nome, passos) {
  writeFileSync(join(falsos, `${nome}.scenario`), `${passos.join('\n')}\n`);
}

export const resultado = (resumo) => `result ${JSON.stringify({ status: 'pronta', resumo })}`;
// How a task's agent starts: ready once its prompt, which names the result file, is typed.
export const INICIO = ['raw', 'print agente (fake) pronto', 'until tarefa.json'];

/**
 * The parts of the maestro, of task 2's adjustment (its start number
 * `ajusteDaTarefa2`), of task 3 and of the consolidation agent; the first two
 * tasks' own parts are the caller's.
 */
export function cenariosComuns(falsos, { ajusteDaTarefa2 }) {
  cenario(falsos, 'maestro', ['raw', 'print maestro (fake) pronto', 'plan-wait', `plan whole ${JSON.stringify(PLANO)}`, 'idle']);
  // The acceptance of task 2 fails, saying why, until the adjustment adds its file.
  cenario(falsos, `claude.tarefa-2.${ajusteDaTarefa2}`, ['raw', 'print agente (fake) ajustando', 'until Ajuste pedido',
    'commit ajuste.txt ajustado', resultado('dois ajustado'), 'exit 0']);
  cenario(falsos, 'claude.tarefa-3', [...INICIO, 'commit tres.txt três', resultado('três pronto'), 'exit 0']);
  cenario(falsos, 'claude.consolidacao', ['raw', 'print consolidação (fake) pronta', 'until "status"', 'merge-tasks',
    `write .morvik/consolidacao.json ${JSON.stringify({ status: 'pronta', resumo: 'juntei as três partes' })}`, 'idle']);
}

export const lido = (falsos, nome) => (existsSync(join(falsos, nome)) ? readFileSync(join(falsos, nome), 'utf8') : '');

/** The pids of the fake agents that run for this folder of theirs. */
export function agentesVivos(falsos) {
  return processos(({ ambiente, linha }) => ambiente.includes(`MORVIK_FAKE_AGENT_DIR=${falsos}`) && linha.includes('fake_agent'));
}

export async function ok(app, cmd, args) {
  const r = await invocar(app.driver, cmd, args);
  assert.ok(r.ok !== undefined, `${cmd}: ${r.erro}`);
  return r.ok;
}

/** The mission's view once `condicao` holds for it; fails with the last view seen. */
export async function esperarMissao(app, id, condicao, ms = 180000) {
  let visto = null;
  const achou = await esperar(async () => {
    const r = await invocar(app.driver, 'missions').catch((e) => ({ erro: String(e) }));
    visto = r.ok?.find((m) => m.id === id) ?? visto;
    return visto && condicao(visto) ? visto : null;
  }, ms, 250);
  const resumo = visto && { estado: visto.estado, erro: visto.erro, aviso: visto.aviso,
    tarefas: visto.tarefas.map((t) => `${t.id} ${t.estado} ${t.motivo ?? ''}`) };
  assert.ok(achou, `a missão ${id} não chegou lá: ${JSON.stringify(resumo)}`);
  return achou;
}

/**
 * Approves each of `tarefas`, consolidates the mission with the stand-in
 * consolidation of the fakes' folder `falsos` and lands it on main, which
 * then holds `arquivos`.
 */
export async function aprovarTodasELevar(app, falsos, pasta, id, tarefas, arquivos) {
  // The stand-in merges every branch its prompts ever named: an earlier mission's are not this repository's.
  rmSync(join(falsos, 'claude.consolidacao.typed'), { force: true });
  for (const t of tarefas) await ok(app, 'task_approve', { mission: id, task: t.id, force: false });
  await ok(app, 'missao_consolidar', { id });
  const juntada = await esperarMissao(app, id, (m) => m.estado === 'consolidada' || m.estado === 'consolidacao_incompleta', 240000);
  assert.equal(juntada.estado, 'consolidada', JSON.stringify(juntada.consolidacao));
  await ok(app, 'mission_merge_final', { id });
  await esperarMissao(app, id, (m) => m.estado === 'concluida');
  const ultimo = git(pasta, 'log', '-1', '--format=%s', 'main');
  assert.ok(ultimo.startsWith(`zd: missão #${id} `), `a missão não chegou a main: ${ultimo}`);
  for (const arquivo of arquivos) git(pasta, 'cat-file', '-e', `main:${arquivo}`);
}

/**
 * The application on a fresh home with the fake agents first on its path and
 * `cenarios` written for them, the repository open as its project. The
 * returned run's `app` is the one to stop; `encerrar` stops it and removes the
 * agents' folder, whatever the test reached. `tela` is the display's size;
 * `ambiente(env, falsos)`, when given, answers the environment to start with instead.
 */
export async function comecar(cenarios, { tela, ambiente = (env) => env } = {}) {
  const falsos = mkdtempSync(join(tmpdir(), 'morvik-e2e-missao-'));
  const env = ambiente({ PATH: `${FALSOS}/bin:${process.env.PATH}`, MORVIK_FAKE_AGENT_DIR: falsos }, falsos);
  cenarios(falsos);
  const corrida = { falsos, env, app: await iniciar({ env, tela }) };
  corrida.casa = corrida.app.env.MORVIK_E2E_PASTA;
  corrida.pasta = repositorio(corrida.casa);
  corrida.projeto = (await abrirPeloBridge(corrida.app.driver, corrida.pasta)).active;
  return corrida;
}

/**
 * Kills the application (SIGKILL of its main process), as a crash would, and
 * starts it again on the same home with `env`; the run's `app` is then the new one.
 */
export async function matarEReiniciar(corrida, env = corrida.env) {
  process.kill(Number(corrida.app.ler('morvik.pid')), 'SIGKILL');
  // Its launcher writes the exit code once it saw the end; stopping the driver first could end the launcher too.
  await esperar(() => corrida.app.ler('morvik.saida'), 30000);
  await corrida.app.parar({ manterCasa: true });
  assert.equal(corrida.app.ler('morvik.saida')?.trim(), '137', 'o Morvik não morreu pelo SIGKILL');
  corrida.app = await iniciar({ casa: corrida.casa, env });
}

/** What `sql` reads from the application's database, as sqlite3 prints it. */
export function gravado(app, sql) {
  const banco = join(app.env.XDG_CONFIG_HOME, 'com.morvik.app', 'morvik.db');
  return execFileSync('sqlite3', [banco, sql], { encoding: 'utf8' }).trim();
}

/** How many of the panes whose id starts with `prefixo` were seen taking their request. */
export function pedidosTomados(app, prefixo) {
  return Number(gravado(app, `SELECT count(*) FROM pane_request_taken WHERE pane LIKE '${prefixo}%'`));
}

export async function encerrar(corrida) {
  if (!corrida) return;
  await corrida.app?.parar();
  rmSync(corrida.falsos, { recursive: true, force: true });
}

export const tarefa = (m, n) => m.tarefas.find((t) => t.id === n);
export const estados = (m) => m.tarefas.map((t) => t.estado).join(' ');

/** A new mission in the open project, planned by the fake maestro and started: its view once tasks 1 and 2 work. */
export async function planejarEExecutar({ app, projeto }) {
  const { id } = await ok(app, 'mission_new', { projectId: projeto });
  await ok(app, 'mission_plan', { id, pedido: PEDIDO, agente: 'claude' });
  const pronta = await esperarMissao(app, id, (m) => m.estado === 'plano_pronto');
  assert.deepEqual(pronta.tarefas.map((t) => [t.id, t.depende_de]), [[1, []], [2, []], [3, [1]]]);
  await ok(app, 'mission_execute', { id, force: false });
  return esperarMissao(app, id, (m) => estados(m) === 'trabalhando trabalhando aguardando');
}

/**
 * Approves `tarefas`, consolidates, lands and cleans the mission up, then
 * checks main as `conferirMain` does.
 */
export async function aprovarELevar(app, pasta, id, { tarefas, pedido, pontas, esperado, consolidando }) {
  for (const n of tarefas) await ok(app, 'task_approve', { mission: id, task: n, force: false });
  await ok(app, 'missao_consolidar', { id });
  if (consolidando) app = await consolidando();
  await esperarMissao(app, id, (m) => m.estado === 'consolidada', 240000);
  await ok(app, 'mission_merge_final', { id });
  await esperarMissao(app, id, (m) => m.estado === 'concluida');
  await ok(app, 'mission_cleanup', { id });
  await esperarMissao(app, id, (m) => m.estado === 'concluida' && m.limpeza);
  conferirMain(pasta, id, { pedido, pontas, esperado });
}

/**
 * What a landed and cleaned-up mission leaves: one merge commit on main named
 * after the request's first line, whose second parent holds every task's tip
 * (`pontas`), the files of `esperado` byte for byte in the folder and on
 * main, nothing of .morvik, no branch or worktree left.
 */
export function conferirMain(pasta, id, { pedido, pontas, esperado }) {
  assert.equal(git(pasta, 'log', '-1', '--format=%s', 'main'), `zd: missão #${id} — ${pedido.split('\n')[0]}`);
  for (const ponta of pontas) assert.ok(gitOk(pasta, 'merge-base', '--is-ancestor', ponta, 'main^2'), `main^2 não tem ${ponta}`);
  for (const [arquivo, conteudo] of Object.entries(esperado)) {
    assert.equal(sha256(readFileSync(join(pasta, arquivo))), sha256(conteudo), arquivo);
    assert.equal(sha256(execFileSync('git', ['-C', pasta, 'show', `main:${arquivo}`])), sha256(conteudo), `main:${arquivo}`);
  }
  assert.deepEqual(git(pasta, 'ls-tree', '-r', '--name-only', 'main').split('\n').filter((f) => f.startsWith('.morvik')), []);
  assert.equal(git(pasta, 'for-each-ref', 'refs/heads/zd-*'), '');
  const worktrees = git(pasta, 'worktree', 'list', '--porcelain');
  assert.equal(worktrees.split('\n').filter((l) => l.startsWith('worktree ')).length, 1, worktrees);
}

/**
 * From the three tasks in review to the cleanup, then the checks on main, the
 * repository's refs and worktrees, and the fake agents left once the
 * application has stopped. Stops the application. `consolidando`, when
 * given, runs once the consolidation started and answers the application to
 * go on with.
 */
export async function terminarMissao(corrida, id, { consolidando } = {}) {
  const { app, falsos, pasta } = corrida;
  const revisadas = await esperarMissao(app, id, (m) => estados(m) === 'em_revisao em_revisao em_revisao');
  const dois = tarefa(revisadas, 2);
  // The failed acceptance sent the agent back once; the pass that followed reset the count.
  assert.match(lido(falsos, 'claude.tarefa-2.typed'), /O comando de aceite falhou \(código 1\)/);
  assert.equal(dois.ajustes_automaticos, 0, JSON.stringify(dois));
  assert.equal(dois.aceite_resultado, 'passou');
  const pontas = revisadas.tarefas.map((t) => git(pasta, 'rev-parse', t.branch));
  assert.ok(gitOk(pasta, 'merge-base', '--is-ancestor', pontas[0], pontas[2]), 'a tarefa 3 não partiu do commit da tarefa 1');

  await aprovarELevar(app, pasta, id, { tarefas: [1, 2, 3], pedido: PEDIDO, pontas, esperado: ESPERADO, consolidando });
  // The consolidation agent stays in its pane until the mission's tab closes;
  // the usage probes' agents belong to the application, so the count waits for its end.
  assert.equal(await ok(corrida.app, 'mission_close_tab', { id }), null);
  await corrida.app.parar();
  corrida.app = null;
  await esperar(() => agentesVivos(falsos).length === 0, 15000);
  assert.deepEqual(agentesVivos(falsos), [], 'sobrou agente falso rodando');
}

// What the checks of a folder copied with its .git (cp -r of a repository)
// share: the stand-in agents' plan and parts, the program started on them,
// repositories shaped to bring programs of their own, the status bar's word
// on git, and the table run that opens each copy and drives it through
// "Plan" and "Run plan" until the user allows its programs.
import assert from 'node:assert/strict';
import { chmodSync, copyFileSync, existsSync, lstatSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before } from 'node:test';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

import { abrirPeloBridge, dialogoDeComandos, esperar, iniciar, responderComandos } from './ambiente.mjs';
import { cenario, esperarMissao, git, gitOk, INICIO, ok, resultado } from './missao.mjs';

const FALSOS = join(dirname(fileURLToPath(import.meta.url)), '../fakes/agents');

const PLANO = {
  tarefas: [{ id: 1, titulo: 'Parte um', descricao: 'Crie um.txt com a palavra um.', agente: 'claude', depende_de: [],
    area: ['um.txt'], aceite: 'test -f um.txt' }],
  recursos: [],
  aceite_final: 'test -f um.txt',
};

/**
 * The stand-in agents' parts in a folder of the file's own, removed after
 * it, and the program started on them before the file's first test unless
 * `programa` is false; `env` adds variables. The answer's `app` is the
 * program that runs (a test that restarts it puts the new one there),
 * `ambiente` the variables it was started with.
 */
export function prepararCopiada({ programa = true, env = {} } = {}) {
  const falsos = mkdtempSync(join(tmpdir(), 'morvik-e2e-copiada-'));
  const copiada = { falsos, app: null, ambiente: { PATH: `${FALSOS}/bin:${process.env.PATH}`, MORVIK_FAKE_AGENT_DIR: falsos, ...env } };
  before(async () => {
    cenario(falsos, 'maestro', ['raw', 'print maestro (fake) pronto', 'plan-wait', `plan whole ${JSON.stringify(PLANO)}`, 'idle']);
    cenario(falsos, 'claude.tarefa-1', [...INICIO, 'commit um.txt um', resultado('um pronto'), 'exit 0']);
    cenario(falsos, 'claude.consolidacao', ['raw', 'print consolidação (fake) pronta', 'until "status"', 'merge-tasks',
      `write .morvik/consolidacao.json ${JSON.stringify({ status: 'pronta', resumo: 'juntei' })}`, 'idle']);
    if (programa) copiada.app = await iniciar({ env: copiada.ambiente });
  });
  after(async () => {
    await copiada.app?.parar();
    rmSync(falsos, { recursive: true, force: true });
  });
  return copiada;
}

/** A program that leaves ran-<nome> in `marcas` when something starts it, then runs `depois`. */
export function marcando(marcas, nome, depois = '') {
  const programa = join(marcas, `programa-${nome}`);
  writeFileSync(programa, `#!/bin/sh\ntouch '${join(marcas, `ran-${nome}`)}'\n${depois}\n`);
  chmodSync(programa, 0o755);
  return programa;
}

/** The status bar's refusal of git as it shows (its whole reason on hover), or null while it shows none. */
const recusaNaBarra = (driver) => driver.executeScript(() => {
  const item = document.querySelector('[data-testid="git-recusado"]');
  return item ? { texto: item.textContent.trim(), motivo: item.getAttribute('title') } : null;
});

/** Waits for the status bar to show what `resumo` (git_resumo's answer) says of git: the refusal, or none. */
export async function barraDiz(driver, resumo) {
  const dita = async () => {
    const vista = await recusaNaBarra(driver);
    return resumo.recusa === null ? vista === null : vista?.texto === 'git recusado' && vista.motivo === resumo.recusa;
  };
  assert.ok(await esperar(dita, 30000), `a barra mostra ${JSON.stringify(await recusaNaBarra(driver))} para ${JSON.stringify(resumo)}`);
}

export const corridos = (marcas) => readdirSync(marcas).filter((n) => n.startsWith('ran-')).map((n) => n.slice(4)).sort();

/** A repository on main with one commit, its tests' author, shaped by `forma`. */
export function original(raiz, nome, forma) {
  const pasta = join(raiz, `original-${nome}`);
  mkdirSync(pasta, { recursive: true });
  git(pasta, 'init', '-q', '-b', 'main');
  git(pasta, 'config', 'user.name', 'Quem Testa');
  git(pasta, 'config', 'user.email', 'teste@exemplo.invalid');
  writeFileSync(join(pasta, 'README.md'), 'copiado\n');
  writeFileSync(join(pasta, 'notas.txt'), 'notas\n');
  git(pasta, 'add', '.');
  git(pasta, 'commit', '-q', '-m', 'início');
  forma(pasta);
  return pasta;
}

/** The subfolder "app" committed, for a project opened there. */
export function comSubpasta(pasta) {
  mkdirSync(join(pasta, 'app'));
  writeFileSync(join(pasta, 'app', 'LEIA.md'), 'app\n');
  git(pasta, 'add', 'app');
  git(pasta, 'commit', '-q', '-m', 'app');
}

/** A post-merge hook in `ganchos` that adds a line to `marcas`/merges at each merge. */
export function ganchoDeMerge(ganchos, marcas) {
  const gancho = join(ganchos, 'post-merge');
  copyFileSync(marcando(marcas, 'post-merge', `echo merge >> '${join(marcas, 'merges')}'`), gancho);
  chmodSync(gancho, 0o755);
}

const merges = (marcas) => (existsSync(join(marcas, 'merges')) ? readFileSync(join(marcas, 'merges'), 'utf8').split('\n').length - 1 : 0);

/** Approves the task, consolidates and lands on main: the allowed hook runs at the landing's merge. */
export async function levarComOGancho({ copiada: { app, falsos }, pasta, marcas, id }) {
  // The stand-in merges every branch its prompts ever named: an earlier mission's are not this repository's.
  rmSync(join(falsos, 'claude.consolidacao.typed'), { force: true });
  await ok(app, 'task_approve', { mission: id, task: 1, force: false });
  await ok(app, 'missao_consolidar', { id });
  const juntada = await esperarMissao(app, id, (m) => m.estado === 'consolidada' || m.estado === 'consolidacao_incompleta', 240000);
  assert.equal(juntada.estado, 'consolidada', JSON.stringify(juntada.consolidacao));
  const antes = merges(marcas);
  await ok(app, 'mission_merge_final', { id });
  await esperarMissao(app, id, (m) => m.estado === 'concluida');
  assert.ok(git(pasta, 'log', '-1', '--format=%s', 'main').startsWith(`zd: missão #${id} `), 'a missão não chegou a main');
  assert.ok(merges(marcas) > antes, 'o gancho permitido não rodou ao levar');
}

/**
 * Submodules nested along `caminho` (one repository per part, each the next
 * one's parent), populated; the deepest runs its own clean filter on its .txt files.
 */
export function submoduloComFiltro(pasta, marcas, caminho) {
  let filho = original(join(pasta, '..'), `aninhado-${caminho.length}`, (d) => {
    writeFileSync(join(d, '.gitattributes'), '*.txt filter=dentro\n');
    git(d, 'add', '.gitattributes');
    git(d, 'commit', '-q', '-m', 'atributos');
  });
  for (let i = caminho.length - 1; i >= 0; i--) {
    const pai = i === 0 ? pasta : original(join(pasta, '..'), `aninhado-${i}`, () => {});
    git(pai, '-c', 'protocol.file.allow=always', 'submodule', 'add', '-q', filho, caminho[i]);
    git(pai, '-c', 'protocol.file.allow=always', 'submodule', 'update', '-q', '--init', '--recursive');
    git(pai, 'commit', '-q', '-m', 'submódulo');
    filho = pai;
  }
  git(join(pasta, ...caminho), 'config', 'filter.dentro.clean', marcando(marcas, 'sub-clean', 'cat'));
}

/**
 * The repository as a partial clone of an origin whose last commit it lacks
 * though its main tracks it, `remoto` shaping the promisor remote.
 */
export function clonePelaMetade(pasta, remoto) {
  const origem = original(join(pasta, '..'), 'origem', () => {});
  writeFileSync(join(origem, 'mais.md'), 'mais\n');
  git(origem, 'add', '.');
  git(origem, 'commit', '-q', '-m', 'mais');
  git(pasta, 'remote', 'add', 'origin', origem);
  git(pasta, 'fetch', '-q', 'origin');
  git(pasta, 'branch', '-q', '-u', 'origin/main');
  const falta = git(pasta, 'rev-parse', 'origin/main');
  rmSync(join(pasta, '.git', 'objects', falta.slice(0, 2), falta.slice(2)));
  git(pasta, 'config', 'core.repositoryformatversion', '1');
  git(pasta, 'config', 'extensions.partialClone', 'origin');
  git(pasta, 'config', 'remote.origin.promisor', 'true');
  remoto(pasta);
}

/**
 * The row `p` opened as a copy, a mission closed unrun, "Plan" and "Run
 * plan": none of the row's programs starts until the user allows them; then
 * the task runs and the row's `depois` goes on from there.
 */
export async function copiaAtePermitir(copiada, p) {
  const { app } = copiada;
  const raiz = join(app.env.MORVIK_E2E_PASTA, p.nome);
  const marcas = join(raiz, 'marcas');
  mkdirSync(marcas, { recursive: true });
  const de = original(raiz, 'repositorio', (pasta) => p.forma(pasta, marcas));
  const pasta = join(raiz, 'copia');
  execFileSync('/bin/cp', ['-r', de, pasta]);
  const projeto = join(pasta, p.projeto ?? '');
  const nada = (onde) => assert.deepEqual(corridos(marcas), [], `rodou ${onde}`);

  const projectId = (await abrirPeloBridge(app.driver, projeto)).active;
  const resumo = await ok(app, 'git_resumo', { dir: projeto });
  await barraDiz(app.driver, resumo);
  nada('ao abrir');

  // A mission that never runs, closed: its clean-up leaves the folder's own branch of its name.
  const fechada = await ok(app, 'mission_new', { projectId });
  const propria = `zd-${fechada.id}-a`;
  git(pasta, 'branch', propria);
  rmSync(join(marcas, 'ran-reference-transaction'), { force: true });
  // What the clean-up removes last, so its end can be seen.
  const notas = join(projeto, '.morvik', 'missoes', String(fechada.id));
  mkdirSync(notas, { recursive: true });
  assert.equal(await ok(app, 'mission_close_tab', { id: fechada.id }), null);
  assert.ok(await esperar(() => !existsSync(notas), 30000), 'a limpeza da missão fechada não terminou');
  assert.ok(gitOk(pasta, 'rev-parse', '--verify', `refs/heads/${propria}`), 'a limpeza apagou um branch da pasta');
  nada('ao fechar a missão que não rodou');

  const { id } = await ok(app, 'mission_new', { projectId });
  await ok(app, 'mission_plan', { id, pedido: 'Crie um.txt', agente: 'claude' });
  await esperarMissao(app, id, (m) => m.estado === 'plano_pronto');
  nada('ao planejar');

  await ok(app, 'mission_execute', { id, force: false });
  const visto = await esperar(() => dialogoDeComandos(app.driver), 30000);
  assert.ok(visto, 'a pergunta não apareceu');
  const repositorio = visto.find(([parte]) => parte === 'repositorio');
  assert.ok(repositorio?.[2].some((l) => l.startsWith(p.linha)), JSON.stringify(visto));
  nada('ao rodar o plano');
  assert.ok(!existsSync(join(projeto, '.morvik', 'worktrees', String(id), '1')), 'o worktree da tarefa foi feito antes da resposta');

  await responderComandos(app.driver, ['Permitir e rodar', 'Allow and run']);
  // Signing with a key its command cannot give fails the agent's own commit,
  // as it would outside Morvik: the task runs all the same.
  const fim = p.nome === 'assinatura' ? (t) => t.estado !== 'aguardando' && t.estado !== 'preparando'
    : (t) => t.estado === 'em_revisao';
  await esperarMissao(app, id, (m) => fim(m.tarefas[0]));
  // Morvik's own git fetches nothing, whatever the user allowed.
  for (const nome of p.nunca ?? []) assert.ok(!corridos(marcas).includes(nome), `rodou ${nome} depois da resposta`);
  await p.depois?.({ copiada, pasta, projeto, marcas, projectId, id });
}

/** Every file under `pasta` with its bytes, every folder and every link, so a write anywhere there shows. */
export function retrato(pasta, dentro = '') {
  const tudo = {};
  for (const nome of readdirSync(join(pasta, dentro)).sort()) {
    const caminho = join(dentro, nome);
    if (lstatSync(join(pasta, caminho)).isSymbolicLink()) {
      tudo[caminho] = `-> ${readlinkSync(join(pasta, caminho))}`;
    } else if (statSync(join(pasta, caminho)).isDirectory()) {
      tudo[`${caminho}/`] = '';
      Object.assign(tudo, retrato(pasta, caminho));
    } else {
      tudo[caminho] = readFileSync(join(pasta, caminho)).toString('base64');
    }
  }
  return tudo;
}

export const RECUSA_DE_FORMA = 'o git deste projeto trabalha fora da pasta do projeto';
export const avisoDoProjeto = (driver) => driver.executeScript(() =>
  document.querySelector('[data-testid="aviso-projeto-texto"]')?.textContent ?? '');

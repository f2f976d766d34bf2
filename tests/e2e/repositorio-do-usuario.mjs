// What the files of a user's own repository share: one application with
// stand-in agents, an empty folder first on its PATH for a row's own git,
// a repository as the user makes it, and a mission's steps from its plan to
// main, with git as the user runs it beside.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';

import { abrirPeloBridge, dialogoDeComandos, esperar, iniciar } from './ambiente.mjs';
import { aprovarTodasELevar, cenario, esperarMissao, git, INICIO, ok, resultado } from './missao.mjs';

const FALSOS = join(dirname(fileURLToPath(import.meta.url)), '../fakes/agents');
export const falsos = mkdtempSync(join(tmpdir(), 'morvik-e2e-do-usuario-'));

const tarefaDe = (id, arquivo, depende_de = []) => ({ id, titulo: `Parte ${id}`, descricao: `Crie ${arquivo}.`,
  agente: 'claude', depende_de, area: [arquivo], aceite: `test -f ${arquivo}` });
export const UMA = { tarefas: [tarefaDe(1, 'um.txt')], recursos: [], aceite_final: 'test -f um.txt' };
const DUAS = { tarefas: [tarefaDe(1, 'um.txt'), tarefaDe(2, 'dois.txt')], recursos: [],
  aceite_final: 'test -f um.txt && test -f dois.txt' };

export const TAREFA_1 = [...INICIO, 'commit um.txt um', resultado('um pronto'), 'exit 0'];

// Empty until a row puts a git of its own there, first on the application's PATH.
export const GIT_PRIMEIRO = join(falsos, 'git-primeiro');
mkdirSync(GIT_PRIMEIRO);
const AMBIENTE = { PATH: `${GIT_PRIMEIRO}:${FALSOS}/bin:${process.env.PATH}`, MORVIK_FAKE_AGENT_DIR: falsos };
export let app;
before(async () => {
  cenario(falsos, 'claude.tarefa-1', TAREFA_1);
  cenario(falsos, 'claude.tarefa-2', [...INICIO, 'commit dois.txt dois', resultado('dois pronto'), 'exit 0']);
  cenario(falsos, 'claude.consolidacao', ['raw', 'print consolidação (fake) pronta', 'until "status"', 'merge-tasks',
    `write .morvik/consolidacao.json ${JSON.stringify({ status: 'pronta', resumo: 'juntei' })}`, 'idle']);
  app = await iniciar({ env: AMBIENTE });
  // The user's own filter of git-lfs's, in their global configuration.
  appendFileSync(join(app.env.HOME, '.gitconfig'),
    '[filter "lfs"]\n\tclean = cat\n\tsmudge = cat\n\trequired = true\n');
});
after(async () => {
  await app?.parar();
  rmSync(falsos, { recursive: true, force: true });
});

export const maestro = (plano) =>
  cenario(falsos, 'maestro', ['raw', 'print maestro (fake) pronto', 'plan-wait', `plan whole ${JSON.stringify(plano)}`, 'idle']);

/** A repository on main with one commit and its tests' author, at `pasta`, made by `iniciar` (git init by default). */
export function repositorio(pasta, iniciarAqui = (p) => git(p, 'init', '-q', '-b', 'main')) {
  mkdirSync(pasta, { recursive: true });
  iniciarAqui(pasta);
  git(pasta, 'config', 'user.name', 'Quem Testa');
  git(pasta, 'config', 'user.email', 'teste@exemplo.invalid');
  writeFileSync(join(pasta, 'README.md'), 'meu\n');
  git(pasta, 'add', 'README.md');
  git(pasta, 'commit', '-q', '-m', 'início');
  return pasta;
}

/** An origin beside `pasta` with one commit, cloned into `pasta` as git clone writes it. */
export function clonado(pasta) {
  const origem = repositorio(`${pasta}-origem`);
  git(dirname(pasta), 'clone', '-q', origem, pasta);
  git(pasta, 'config', 'user.name', 'Quem Testa');
  git(pasta, 'config', 'user.email', 'teste@exemplo.invalid');
  return pasta;
}

export const config = (pasta, pares) => { for (const [chave, valor] of pares) git(pasta, 'config', chave, valor); };

/** git_resumo's answer once the bar shows git as it is: no refusal, no question. */
export async function barraNormal(pasta) {
  const resumo = await ok(app, 'git_resumo', { dir: pasta });
  assert.equal(resumo.recusa, null, JSON.stringify(resumo));
  assert.equal(resumo.pergunta, false, JSON.stringify(resumo));
  assert.ok(await esperar(async () => (await app.driver.executeScript(() =>
    document.querySelector('[data-testid="git-recusado"]'))) === null, 30000), 'a barra mostra git recusado');
}

/** Plans `plano` in a new mission of the project and runs it. */
export async function rodar(projectId, plano) {
  maestro(plano);
  const { id } = await ok(app, 'mission_new', { projectId });
  await ok(app, 'mission_plan', { id, pedido: 'Crie os arquivos', agente: 'claude' });
  await esperarMissao(app, id, (m) => m.estado === 'plano_pronto');
  await ok(app, 'mission_execute', { id, force: false });
  return id;
}

/** Approves every task of the mission once in review, consolidates and lands it on main, which then holds `arquivos`. */
export async function levar(pasta, id, arquivos, { semPergunta }) {
  const revisada = await esperarMissao(app, id, (m) => {
    if (semPergunta) assert.equal(m.tarefas.some((t) => t.estado === 'falhou'), false, JSON.stringify(m.tarefas));
    return m.tarefas.every((t) => t.estado === 'em_revisao');
  });
  if (semPergunta) assert.equal(await dialogoDeComandos(app.driver), null, 'uma pergunta apareceu');
  await aprovarTodasELevar(app, falsos, pasta, id, revisada.tarefas, arquivos);
}

export const raizDe = (nome) => join(app.env.MORVIK_E2E_PASTA, 'do-usuario', nome.replaceAll(' ', '-'));

/** git as the user runs it: their home, so their ~/.gitconfig and key rings. */
export const doUsuario = (...args) => execFileSync(args[0], args.slice(1),
  { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, HOME: app.env.HOME, GNUPGHOME: join(app.env.HOME, '.gnupg') } }).trim();
export const gitDoUsuario = (pasta, ...args) => doUsuario('git', '-C', pasta, ...args);

export const IDENTIDADE = '[user]\n\tname = Quem Testa\n\temail = teste@exemplo.invalid\n';

/** A script of the user's at `arquivo`, made executable. */
export function script(arquivo, texto) {
  mkdirSync(dirname(arquivo), { recursive: true });
  writeFileSync(arquivo, texto);
  chmodSync(arquivo, 0o755);
}

/** Each task commits its own file and leaves another for Morvik to commit. */
const tarefaComSobra = (n, palavra) => [...INICIO, `write sobra-${n}.seg token=SECRET`, `commit ${palavra}.txt ${palavra}`,
  resultado(`${palavra} pronto`), 'exit 0'];

/** Runs a two-task mission in the user's plain repository at `pasta` and lands it; answers the commits Morvik's work made. */
export async function levarDuas(pasta) {
  const projectId = (await abrirPeloBridge(app.driver, pasta)).active;
  await barraNormal(pasta);
  const antes = gitDoUsuario(pasta, 'rev-parse', 'main');
  cenario(falsos, 'claude.tarefa-1', tarefaComSobra(1, 'um'));
  cenario(falsos, 'claude.tarefa-2', tarefaComSobra(2, 'dois'));
  const id = await rodar(projectId, DUAS);
  await levar(pasta, id, ['um.txt', 'dois.txt', 'sobra-1.seg', 'sobra-2.seg'], { semPergunta: true });
  await barraNormal(pasta);
  const ramos = gitDoUsuario(pasta, 'for-each-ref', '--format=%(refname)', 'refs/heads/', 'refs/morvik/').split('\n')
    .filter(Boolean);
  return { commits: gitDoUsuario(pasta, 'rev-list', 'main', `^${antes}`).split('\n'), ramos };
}

/** A plain repository of the user's at `pasta`: `git init` and one commit, before their configuration below. */
export function doUsuarioSimples(pasta) {
  mkdirSync(pasta, { recursive: true });
  gitDoUsuario(pasta, 'init', '-q', '-b', 'main');
  writeFileSync(join(pasta, 'README.md'), 'meu\n');
  gitDoUsuario(pasta, 'add', 'README.md');
  gitDoUsuario(pasta, 'commit', '-q', '-m', 'início');
  return pasta;
}

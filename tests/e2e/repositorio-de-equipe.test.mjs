// A team's repository holds what its members committed and configured: a
// commit template, a diff tool, a committed hooks folder, and the git-lfs
// block `git lfs install --local` copies from the user's own configuration.
// Under the barrier git always runs there: the bar shows the branch, only the
// hooks are asked, and a mission lands whatever main gains meanwhile. A
// setting Morvik does not know asks nothing.
import assert from 'node:assert/strict';
import { appendFileSync, chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { abrirPeloBridge, dialogoDeComandos, esperar, fotografar, iniciar, linhasAlteradas, responderComandos } from './ambiente.mjs';
import { aprovarTodasELevar, cenario, esperarMissao, git, INICIO, ok, resultado } from './missao.mjs';

const FALSOS = join(dirname(fileURLToPath(import.meta.url)), '../fakes/agents');
const falsos = mkdtempSync(join(tmpdir(), 'morvik-e2e-de-equipe-'));

const tarefaDe = (id, arquivo) => ({ id, titulo: `Parte ${id}`, descricao: `Crie ${arquivo}.`,
  agente: 'claude', depende_de: [], area: [arquivo], aceite: `test -f ${arquivo}` });

let missoes = 0;
/**
 * The stand-ins of a two-task mission whose files are its own, so each
 * mission lands something new; the first task waits for `esperarPor` in the
 * fakes' folder first, when given. Answers the mission's files.
 */
function cenarios({ esperarPor } = {}) {
  missoes += 1;
  const arquivos = [`um-${missoes}.txt`, `dois-${missoes}.txt`];
  const plano = { tarefas: arquivos.map((a, i) => tarefaDe(i + 1, a)), recursos: [],
    aceite_final: arquivos.map((a) => `test -f ${a}`).join(' && ') };
  cenario(falsos, 'maestro', ['raw', 'print maestro (fake) pronto', 'plan-wait', `plan whole ${JSON.stringify(plano)}`,
    'idle']);
  cenario(falsos, 'claude.tarefa-1', [...INICIO, ...(esperarPor ? [`wait-for ${esperarPor}`] : []),
    `commit ${arquivos[0]} um`, resultado('um pronto'), 'exit 0']);
  cenario(falsos, 'claude.tarefa-2', [...INICIO, `commit ${arquivos[1]} dois`, resultado('dois pronto'), 'exit 0']);
  return arquivos;
}

// git-lfs's block as `git lfs install` writes it into the user's own
// configuration, and `git lfs install --local` into the repository's.
const LFS = [['filter.lfs.clean', 'git-lfs clean -- %f'], ['filter.lfs.smudge', 'git-lfs smudge -- %f'],
  ['filter.lfs.process', 'git-lfs filter-process'], ['filter.lfs.required', 'true']];

const AMBIENTE = { PATH: `${FALSOS}/bin:${process.env.PATH}`, MORVIK_FAKE_AGENT_DIR: falsos };
let app;
before(async () => {
  cenario(falsos, 'claude.consolidacao', ['raw', 'print consolidação (fake) pronta', 'until "status"', 'merge-tasks',
    `write .morvik/consolidacao.json ${JSON.stringify({ status: 'pronta', resumo: 'juntei' })}`, 'idle']);
  app = await iniciar({ env: AMBIENTE });
  appendFileSync(join(app.env.HOME, '.gitconfig'),
    `[filter "lfs"]\n${LFS.map(([chave, valor]) => `\t${chave.split('.').pop()} = ${valor}\n`).join('')}`);
});
after(async () => {
  await app?.parar();
  rmSync(falsos, { recursive: true, force: true });
});

const config = (pasta, pares) => { for (const [chave, valor] of pares) git(pasta, 'config', chave, valor); };

/** Commits `arquivos` ({ path: content }) on the branch checked out in `pasta`. */
function commitar(pasta, arquivos, mensagem) {
  for (const [caminho, conteudo] of Object.entries(arquivos)) {
    mkdirSync(dirname(join(pasta, caminho)), { recursive: true });
    writeFileSync(join(pasta, caminho), conteudo);
  }
  git(pasta, 'add', ...Object.keys(arquivos));
  git(pasta, '-c', 'core.hooksPath=/dev/null', 'commit', '-q', '-m', mensagem);
}

/** A repository on main with one commit and its tests' author, signing off. */
function repositorio(pasta) {
  mkdirSync(pasta, { recursive: true });
  git(pasta, 'init', '-q', '-b', 'main');
  config(pasta, [['user.name', 'Quem Testa'], ['user.email', 'teste@exemplo.invalid'], ['commit.gpgsign', 'false']]);
  commitar(pasta, { 'README.md': 'nosso\n' }, 'início');
  return pasta;
}

const gancho = (marca) => `#!/bin/sh\necho ${marca} >> "$(git rev-parse --git-common-dir)/marcas-do-gancho"\n`;

/** The team's repository: a committed template, a diff tool, a committed hooks folder and git-lfs's block. */
function deEquipe(pasta) {
  repositorio(pasta);
  commitar(pasta, { '.gitmessage': 'Resumo:\n\nPor quê:\n', '.githooks/pre-commit': gancho('um') }, 'da equipe');
  chmodSync(join(pasta, '.githooks/pre-commit'), 0o755);
  git(pasta, 'update-index', '--chmod=+x', '.githooks/pre-commit');
  git(pasta, '-c', 'core.hooksPath=/dev/null', 'commit', '-q', '-m', 'gancho executável');
  config(pasta, [['commit.template', '.gitmessage'], ['diff.tool', 'meld'], ['core.hooksPath', '.githooks'], ...LFS]);
  return pasta;
}

/** git_resumo's answer once the bar shows the branch: no refusal, no question. */
async function barraComOBranch(pasta) {
  const resumo = await ok(app, 'git_resumo', { dir: pasta });
  assert.equal(resumo.recusa, null, JSON.stringify(resumo));
  assert.equal(resumo.pergunta, false, JSON.stringify(resumo));
  assert.equal(resumo.resumo?.branch, 'main', JSON.stringify(resumo));
  assert.ok(await esperar(async () => (await app.driver.executeScript(() =>
    document.querySelector('[data-testid="git-recusado"]'))) === null, 30000), 'a barra mostra git recusado');
}

/** A new mission of the project, planned and run. */
async function rodar(projectId) {
  const { id } = await ok(app, 'mission_new', { projectId });
  await ok(app, 'mission_plan', { id, pedido: 'Crie os arquivos', agente: 'claude' });
  await esperarMissao(app, id, (m) => m.estado === 'plano_pronto');
  await ok(app, 'mission_execute', { id, force: false });
  return id;
}

/** The repository's lines of the project's question, once it is up. */
async function perguntaDoRepositorio() {
  const visto = await esperar(() => dialogoDeComandos(app.driver), 60000);
  assert.ok(visto, 'a pergunta do projeto não veio');
  return visto.find(([parte]) => parte === 'repositorio')?.[2] ?? [];
}

/** Approves both tasks once in review, consolidates and lands the mission on main, which then holds `arquivos`. */
async function levar(pasta, id, arquivos) {
  const revisada = await esperarMissao(app, id, (m) => {
    assert.equal(m.tarefas.some((t) => t.estado === 'falhou'), false, JSON.stringify(m.tarefas));
    return m.tarefas.every((t) => t.estado === 'em_revisao');
  });
  await aprovarTodasELevar(app, falsos, pasta, id, revisada.tarefas, arquivos);
}

const raizDe = (nome) => join(app.env.MORVIK_E2E_PASTA, 'de-equipe', nome);

test('a team repository shows its branch, asks only for its hooks, and lands whatever main gains', async () => {
  const pasta = deEquipe(join(raizDe('equipe'), 'repositorio'));
  const projectId = (await abrirPeloBridge(app.driver, pasta)).active;
  await barraComOBranch(pasta);
  await fotografar(app.driver, 'repositorio-de-equipe-barra.png');

  const primeiros = cenarios();
  const id = await rodar(projectId);
  const linhas = await perguntaDoRepositorio();
  await fotografar(app.driver, 'repositorio-de-equipe-pergunta.png');
  assert.equal(linhas.length, 2, JSON.stringify(linhas));
  assert.ok(linhas[0].startsWith('core.hookspath=.githooks'), JSON.stringify(linhas));
  assert.ok(linhas[1].startsWith('hooks/pre-commit'), JSON.stringify(linhas));
  await responderComandos(app.driver, ['Permitir e rodar', 'Allow and run']);
  await levar(pasta, id, primeiros);
  await barraComOBranch(pasta);

  // A teammate's commit on main edits the template while a mission runs.
  const segundos = cenarios({ esperarPor: 'main-andou' });
  const segunda = await rodar(projectId);
  await esperarMissao(app, segunda, (m) => m.tarefas[0].estado === 'trabalhando');
  commitar(pasta, { '.gitmessage': 'Resumo:\n\nPor quê:\n\nComo testar:\n' }, 'modelo novo');
  writeFileSync(join(falsos, 'main-andou'), '');
  await barraComOBranch(pasta);
  await levar(pasta, segunda, segundos);
  assert.equal(await dialogoDeComandos(app.driver), null, 'uma pergunta veio pelo modelo');

  // One that edits the hook brings the question back, with that entry marked changed.
  commitar(pasta, { '.githooks/pre-commit': gancho('dois') }, 'gancho novo');
  const terceiros = cenarios();
  await barraComOBranch(pasta);
  const terceira = await rodar(projectId);
  const mudadas = await perguntaDoRepositorio();
  assert.ok(mudadas.some((l) => l.startsWith('hooks/pre-commit')), JSON.stringify(mudadas));
  await fotografar(app.driver, 'repositorio-de-equipe-mudou.png');
  const marcadas = await linhasAlteradas(app.driver);
  assert.deepEqual(marcadas.map(([linha]) => linha), mudadas.filter((l) => l.startsWith('hooks/pre-commit')),
    JSON.stringify(marcadas));
  assert.ok(['mudou desde que você permitiu', 'changed since you allowed it'].includes(marcadas[0][1]), JSON.stringify(marcadas));
  await responderComandos(app.driver, ['Permitir e rodar', 'Allow and run']);
  await levar(pasta, terceira, terceiros);
});

// Settings Morvik does not know, each with what it reads.
const DESCONHECIDOS = [
  { nome: 'diff.algorithm', forma: (pasta) => config(pasta, [['diff.algorithm', 'histogram']]) },
  {
    nome: 'blame.ignoreRevsFile',
    forma: (pasta) => {
      commitar(pasta, { '.git-blame-ignore-revs': `${git(pasta, 'rev-parse', 'HEAD')}\n` }, 'revisões ignoradas');
      config(pasta, [['blame.ignoreRevsFile', '.git-blame-ignore-revs']]);
    },
  },
  { nome: 'merge.ff', forma: (pasta) => config(pasta, [['merge.ff', 'false']]) },
];

for (const d of DESCONHECIDOS) {
  test(`a repository with ${d.nome} shows its branch, asks nothing, and lands a mission`, async () => {
    const pasta = repositorio(join(raizDe(d.nome), 'repositorio'));
    d.forma(pasta);
    const projectId = (await abrirPeloBridge(app.driver, pasta)).active;
    await barraComOBranch(pasta);
    const arquivos = cenarios();
    const id = await rodar(projectId);
    await esperarMissao(app, id, (m) => m.tarefas.every((t) => t.estado === 'em_revisao'));
    assert.equal(await dialogoDeComandos(app.driver), null, 'uma pergunta veio para um ajuste que nada roda');
    await levar(pasta, id, arquivos);
    await barraComOBranch(pasta);
  });
}

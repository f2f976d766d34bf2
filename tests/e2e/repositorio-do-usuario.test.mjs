// A user's own repository holds what git, the editors and the common tools
// wrote into its .git/config. Opened as a project, each shows a normal status
// bar and lands a mission with no question; a separate git folder and a
// submodule checkout are the project's own.
import assert from 'node:assert/strict';
import { appendFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { abrirPeloBridge, dialogoDeComandos, esperar, iniciar } from './ambiente.mjs';
import { cenario, esperarMissao, git, INICIO, ok, resultado } from './missao.mjs';

const FALSOS = join(dirname(fileURLToPath(import.meta.url)), '../fakes/agents');
const falsos = mkdtempSync(join(tmpdir(), 'morvik-e2e-do-usuario-'));

const tarefaDe = (id, arquivo, depende_de = []) => ({ id, titulo: `Parte ${id}`, descricao: `Crie ${arquivo}.`,
  agente: 'claude', depende_de, area: [arquivo], aceite: `test -f ${arquivo}` });
const UMA = { tarefas: [tarefaDe(1, 'um.txt')], recursos: [], aceite_final: 'test -f um.txt' };

const TAREFA_1 = [...INICIO, 'commit um.txt um', resultado('um pronto'), 'exit 0'];

const AMBIENTE = { PATH: `${FALSOS}/bin:${process.env.PATH}`, MORVIK_FAKE_AGENT_DIR: falsos };
let app;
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

const maestro = (plano) =>
  cenario(falsos, 'maestro', ['raw', 'print maestro (fake) pronto', 'plan-wait', `plan whole ${JSON.stringify(plano)}`, 'idle']);

/** A repository on main with one commit and its tests' author, at `pasta`, made by `iniciar` (git init by default). */
function repositorio(pasta, iniciarAqui = (p) => git(p, 'init', '-q', '-b', 'main')) {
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
function clonado(pasta) {
  const origem = repositorio(`${pasta}-origem`);
  git(dirname(pasta), 'clone', '-q', origem, pasta);
  git(pasta, 'config', 'user.name', 'Quem Testa');
  git(pasta, 'config', 'user.email', 'teste@exemplo.invalid');
  return pasta;
}

const config = (pasta, pares) => { for (const [chave, valor] of pares) git(pasta, 'config', chave, valor); };

// Each .git/config as the tool writes it, with signing turned off for this repository.
const ESCRITOS = [
  {
    nome: 'git',
    forma: (pasta) => {
      clonado(pasta);
      config(pasta, [['rerere.enabled', 'true'], ['branch.main.description', 'O ramo principal'],
        ['branch.main.rebase', 'true'], ['branch.main.pushRemote', 'origin'], ['remote.origin.prune', 'true'],
        ['remote.origin.tagOpt', '--no-tags'], ['maintenance.auto', 'false'], ['maintenance.strategy', 'incremental']]);
    },
  },
  {
    nome: 'VS Code',
    forma: (pasta) => {
      clonado(pasta);
      config(pasta, [['branch.main.vscode-merge-base', 'origin/main'],
        ['branch.main.github-pr-owner-number', 'dono#repo#42']]);
    },
    // The task leaves a file for Morvik's own commit at its end, and waits
    // while a branch is made and switched to in the editor, and back.
    tarefa: [...INICIO, 'write sobra.txt sobra', 'wait-for editor-trocou', 'commit um.txt um',
      resultado('um pronto'), 'exit 0'],
    arquivos: ['um.txt', 'sobra.txt'],
    enquantoRoda: (pasta) => {
      git(pasta, 'switch', '-q', '-c', 'ideia');
      config(pasta, [['branch.ideia.vscode-merge-base', 'origin/main']]);
      git(pasta, 'switch', '-q', 'main');
      writeFileSync(join(falsos, 'editor-trocou'), '');
    },
  },
  {
    nome: 'the GitHub CLI',
    forma: (pasta) => {
      clonado(pasta);
      config(pasta, [['remote.origin.gh-resolved', 'base'], ['branch.main.gh-merge-base', 'main']]);
    },
  },
  {
    nome: 'git-lfs',
    forma: (pasta) => {
      repositorio(pasta);
      writeFileSync(join(pasta, '.gitattributes'), '*.bin filter=lfs diff=lfs merge=lfs -text\n');
      writeFileSync(join(pasta, 'dados.bin'), 'dados\n');
      git(pasta, 'add', '.');
      git(pasta, 'commit', '-q', '-m', 'lfs');
      config(pasta, [['lfs.repositoryformatversion', '0']]);
    },
  },
  {
    nome: 'git-flow',
    forma: (pasta) => {
      repositorio(pasta);
      git(pasta, 'branch', 'develop');
      config(pasta, [['gitflow.branch.master', 'main'], ['gitflow.branch.develop', 'develop'],
        ['gitflow.prefix.feature', 'feature/'], ['gitflow.prefix.bugfix', 'bugfix/'],
        ['gitflow.prefix.release', 'release/'], ['gitflow.prefix.hotfix', 'hotfix/'],
        ['gitflow.prefix.support', 'support/'], ['gitflow.prefix.versiontag', ''],
        ['gitflow.path.hooks', join(pasta, '.git/hooks')]]);
    },
  },
  {
    nome: 'a sparse checkout',
    forma: (pasta) => {
      repositorio(pasta);
      mkdirSync(join(pasta, 'docs'));
      writeFileSync(join(pasta, 'docs', 'leia.md'), 'docs\n');
      git(pasta, 'add', '.');
      git(pasta, 'commit', '-q', '-m', 'docs');
      git(pasta, 'sparse-checkout', 'set', '--cone', 'src');
    },
  },
];

/** git_resumo's answer once the bar shows git as it is: no refusal, no question. */
async function barraNormal(pasta) {
  const resumo = await ok(app, 'git_resumo', { dir: pasta });
  assert.equal(resumo.recusa, null, JSON.stringify(resumo));
  assert.equal(resumo.pergunta, false, JSON.stringify(resumo));
  assert.ok(await esperar(async () => (await app.driver.executeScript(() =>
    document.querySelector('[data-testid="git-recusado"]'))) === null, 30000), 'a barra mostra git recusado');
}

/** Plans `plano` in a new mission of the project and runs it. */
async function rodar(projectId, plano) {
  maestro(plano);
  const { id } = await ok(app, 'mission_new', { projectId });
  await ok(app, 'mission_plan', { id, pedido: 'Crie os arquivos', agente: 'claude' });
  await esperarMissao(app, id, (m) => m.estado === 'plano_pronto');
  await ok(app, 'mission_execute', { id, force: false });
  return id;
}

/** Approves every task of the mission once in review, consolidates and lands it on main, which then holds `arquivos`. */
async function levar(pasta, id, arquivos, { semPergunta }) {
  const revisada = await esperarMissao(app, id, (m) => {
    if (semPergunta) assert.equal(m.tarefas.some((t) => t.estado === 'falhou'), false, JSON.stringify(m.tarefas));
    return m.tarefas.every((t) => t.estado === 'em_revisao');
  });
  if (semPergunta) assert.equal(await dialogoDeComandos(app.driver), null, 'uma pergunta apareceu');
  // The stand-in merges every branch its prompts ever named: an earlier mission's are not this repository's.
  rmSync(join(falsos, 'claude.consolidacao.typed'), { force: true });
  for (const t of revisada.tarefas) await ok(app, 'task_approve', { mission: id, task: t.id, force: false });
  await ok(app, 'missao_consolidar', { id });
  const juntada = await esperarMissao(app, id, (m) => m.estado === 'consolidada' || m.estado === 'consolidacao_incompleta', 240000);
  assert.equal(juntada.estado, 'consolidada', JSON.stringify(juntada.consolidacao));
  await ok(app, 'mission_merge_final', { id });
  await esperarMissao(app, id, (m) => m.estado === 'concluida');
  assert.ok(git(pasta, 'log', '-1', '--format=%s', 'main').startsWith(`zd: missão #${id} `), 'a missão não chegou a main');
  for (const arquivo of arquivos) git(pasta, 'cat-file', '-e', `main:${arquivo}`);
}

const raizDe = (nome) => join(app.env.MORVIK_E2E_PASTA, 'do-usuario', nome.replaceAll(' ', '-'));

for (const e of ESCRITOS) {
  test(`a repository as ${e.nome} writes it, signing off, lands a mission with no question`, async () => {
    const pasta = join(raizDe(e.nome), 'repositorio');
    e.forma(pasta);
    config(pasta, [['commit.gpgsign', 'false']]);
    const projectId = (await abrirPeloBridge(app.driver, pasta)).active;
    await barraNormal(pasta);
    cenario(falsos, 'claude.tarefa-1', e.tarefa ?? TAREFA_1);
    const id = await rodar(projectId, UMA);
    if (e.enquantoRoda) {
      await esperarMissao(app, id, (m) => m.tarefas[0].estado === 'trabalhando');
      e.enquantoRoda(pasta);
    }
    await levar(pasta, id, e.arquivos ?? ['um.txt'], { semPergunta: true });
    await barraNormal(pasta);
  });
}

const FORMAS = [
  {
    nome: 'a separate git folder',
    pasta: (raiz) => repositorio(join(raiz, 'trabalho'),
      (p) => git(raiz, 'init', '-q', '-b', 'main', `--separate-git-dir=${join(raiz, 'git-do-trabalho')}`, p)),
  },
  {
    nome: 'a submodule checkout',
    pasta: (raiz) => {
      const dentro = repositorio(join(raiz, 'biblioteca'));
      const fora = repositorio(join(raiz, 'aplicativo'));
      git(fora, '-c', 'protocol.file.allow=always', 'submodule', 'add', '-q', dentro, 'lib');
      git(fora, 'commit', '-q', '-m', 'submódulo');
      const lib = join(fora, 'lib');
      git(lib, 'checkout', '-q', '-B', 'main');
      git(lib, 'config', 'user.name', 'Quem Testa');
      git(lib, 'config', 'user.email', 'teste@exemplo.invalid');
      return lib;
    },
  },
];

for (const f of FORMAS) {
  test(`${f.nome} opened as the project lands a mission`, async () => {
    const raiz = raizDe(f.nome);
    mkdirSync(raiz, { recursive: true });
    const pasta = f.pasta(raiz);
    const projectId = (await abrirPeloBridge(app.driver, pasta)).active;
    await barraNormal(pasta);
    const id = await rodar(projectId, UMA);
    await levar(pasta, id, ['um.txt'], { semPergunta: true });
  });
}

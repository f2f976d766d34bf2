// A user's own repository holds what git, the editors and the common tools
// wrote into its .git/config. Opened as a project, each shows a normal status
// bar and lands a mission with no question; a separate git folder and a
// submodule checkout are the project's own; and a git upgraded on disk while
// Morvik runs keeps working.
import { execFileSync } from 'node:child_process';
import { chmodSync, copyFileSync, mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { abrirPeloBridge } from './ambiente.mjs';
import { cenario, esperarMissao, git, INICIO, resultado } from './missao.mjs';
import { app, barraNormal, clonado, config, doUsuarioSimples, falsos, GIT_PRIMEIRO, IDENTIDADE, levar, levarDuas, raizDe,
  repositorio, rodar, TAREFA_1, UMA } from './repositorio-do-usuario.mjs';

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

test('a git replaced on disk between two missions of one running application: both land', async () => {
  const gitconfig = join(app.env.HOME, '.gitconfig');
  const antes = readFileSync(gitconfig, 'utf8');
  const real = execFileSync('sh', ['-c', 'command -v git'], { encoding: 'utf8' }).trim();
  try {
    writeFileSync(gitconfig, `${antes}${IDENTIDADE}`);
    copyFileSync(real, join(GIT_PRIMEIRO, 'git'));
    chmodSync(join(GIT_PRIMEIRO, 'git'), 0o755);
    await levarDuas(doUsuarioSimples(join(raizDe('git trocado'), 'primeiro')));
    // As a package upgrade puts it: a new file renamed over the old one.
    copyFileSync(real, join(GIT_PRIMEIRO, 'git.novo'));
    chmodSync(join(GIT_PRIMEIRO, 'git.novo'), 0o755);
    renameSync(join(GIT_PRIMEIRO, 'git.novo'), join(GIT_PRIMEIRO, 'git'));
    await levarDuas(doUsuarioSimples(join(raizDe('git trocado'), 'segundo')));
  } finally {
    rmSync(join(GIT_PRIMEIRO, 'git'), { force: true });
    writeFileSync(gitconfig, antes);
  }
});

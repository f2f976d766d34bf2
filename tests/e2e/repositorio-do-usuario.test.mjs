// A user's own repository holds what git, the editors and the common tools
// wrote into its .git/config. Opened as a project, each shows a normal status
// bar and lands a mission with no question; a separate git folder and a
// submodule checkout are the project's own. What the user's own ~/.gitconfig
// asks of git (signing, global hooks, filters of their own) runs in Morvik's
// git as in theirs, and a git upgraded on disk while Morvik runs keeps
// working.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, chmodSync, copyFileSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync,
  writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { abrirPeloBridge, dialogoDeComandos, esperar, iniciar, permitirComandos } from './ambiente.mjs';
import { cenario, esperarMissao, git, INICIO, ok, resultado } from './missao.mjs';

const FALSOS = join(dirname(fileURLToPath(import.meta.url)), '../fakes/agents');
const falsos = mkdtempSync(join(tmpdir(), 'morvik-e2e-do-usuario-'));

const tarefaDe = (id, arquivo, depende_de = []) => ({ id, titulo: `Parte ${id}`, descricao: `Crie ${arquivo}.`,
  agente: 'claude', depende_de, area: [arquivo], aceite: `test -f ${arquivo}` });
const UMA = { tarefas: [tarefaDe(1, 'um.txt')], recursos: [], aceite_final: 'test -f um.txt' };
const DUAS = { tarefas: [tarefaDe(1, 'um.txt'), tarefaDe(2, 'dois.txt')], recursos: [],
  aceite_final: 'test -f um.txt && test -f dois.txt' };

const TAREFA_1 = [...INICIO, 'commit um.txt um', resultado('um pronto'), 'exit 0'];

// Empty until a row puts a git of its own there, first on the application's PATH.
const GIT_PRIMEIRO = join(falsos, 'git-primeiro');
mkdirSync(GIT_PRIMEIRO);
const AMBIENTE = { PATH: `${GIT_PRIMEIRO}:${FALSOS}/bin:${process.env.PATH}`, MORVIK_FAKE_AGENT_DIR: falsos };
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

// What the user's own ~/.gitconfig asks of git, each row in turn, in a
// repository that holds nothing but what `git init` writes. Each task leaves
// a file for Morvik's own commit at its end, so Morvik's git signs, runs the
// hooks and stores through the filter, not only the agents' git.

/** git as the user runs it: their home, so their ~/.gitconfig and key rings. */
const doUsuario = (...args) => execFileSync(args[0], args.slice(1),
  { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, HOME: app.env.HOME, GNUPGHOME: join(app.env.HOME, '.gnupg') } }).trim();
const gitDoUsuario = (pasta, ...args) => doUsuario('git', '-C', pasta, ...args);

const IDENTIDADE = '[user]\n\tname = Quem Testa\n\temail = teste@exemplo.invalid\n';
// What is stored differs from what the work tree holds; sh's own words
// alone, as the barrier lets a script's interpreter start, not every
// program a script might name.
const CIFRA = "#!/bin/sh\nwhile IFS= read -r l; do printf 'cifrado:%s\\n' \"$l\"; done\n";
const DECIFRA = "#!/bin/sh\nwhile IFS= read -r l; do printf '%s\\n' \"${l#cifrado:}\"; done\n";

/** A script of the user's at `arquivo`, made executable. */
function script(arquivo, texto) {
  mkdirSync(dirname(arquivo), { recursive: true });
  writeFileSync(arquivo, texto);
  chmodSync(arquivo, 0o755);
}

/** A clean and smudge filter of the user's, scripts in the folder `pasta` of their home, named in the setting by `nomeado`. */
const filtro = (nome, pasta, nomeado) => ({
  nome,
  gitconfig: (casa) => {
    script(join(casa, pasta, 'cifra'), CIFRA);
    script(join(casa, pasta, 'decifra'), DECIFRA);
    return `[filter "meu"]\n\tclean = ${nomeado(casa, 'cifra')}\n\tsmudge = ${nomeado(casa, 'decifra')}\n`;
  },
  antes: (pasta) => {
    writeFileSync(join(pasta, '.gitattributes'), '*.seg filter=meu\n');
    gitDoUsuario(pasta, 'add', '.gitattributes');
    gitDoUsuario(pasta, 'commit', '-q', '-m', 'atributos');
  },
  depois: (pasta, { ramos }) => {
    for (const ramo of ramos) {
      for (const arquivo of gitDoUsuario(pasta, 'ls-tree', '--name-only', ramo).split('\n').filter((a) => a.endsWith('.seg'))) {
        assert.equal(gitDoUsuario(pasta, 'cat-file', '-p', `${ramo}:${arquivo}`), 'cifrado:token=SECRET', `${ramo}:${arquivo}`);
      }
    }
    assert.ok(gitDoUsuario(pasta, 'ls-tree', '--name-only', 'main').split('\n').includes('sobra-1.seg'));
  },
});

const assinaturasVerificadas = (pasta, { commits }) => {
  for (const commit of commits) {
    try {
      gitDoUsuario(pasta, 'verify-commit', commit);
    } catch (erro) {
      assert.fail(`${commit} ${gitDoUsuario(pasta, 'log', '-1', '--format=%s', commit)}: ${erro.stderr}`);
    }
  }
};

const DO_USUARIO = [
  {
    nome: 'openpgp signing',
    gitconfig: (casa) => {
      mkdirSync(join(casa, '.gnupg'), { mode: 0o700, recursive: true });
      doUsuario('gpg', '--batch', '--passphrase', '', '--quick-gen-key', 'Quem Testa <teste@exemplo.invalid>',
        'ed25519', 'sign', 'never');
      // The agent that made the key goes: Morvik's git starts its own.
      doUsuario('gpgconf', '--kill', 'gpg-agent');
      return '[commit]\n\tgpgSign = true\n[user]\n\tsigningKey = teste@exemplo.invalid\n';
    },
    depois: assinaturasVerificadas,
    fim: () => doUsuario('gpgconf', '--kill', 'gpg-agent'),
  },
  {
    nome: 'ssh signing',
    gitconfig: (casa) => {
      const chave = join(casa, '.ssh', 'id_ed25519');
      mkdirSync(dirname(chave), { mode: 0o700, recursive: true });
      doUsuario('ssh-keygen', '-q', '-t', 'ed25519', '-N', '', '-C', 'teste', '-f', chave);
      writeFileSync(join(casa, '.ssh', 'assinantes'),
        `teste@exemplo.invalid namespaces="git" ${readFileSync(`${chave}.pub`, 'utf8')}`);
      return `[commit]\n\tgpgSign = true\n[gpg]\n\tformat = ssh\n[user]\n\tsigningKey = ${chave}\n` +
        `[gpg "ssh"]\n\tallowedSignersFile = ${join(casa, '.ssh', 'assinantes')}\n`;
    },
    depois: assinaturasVerificadas,
  },
  {
    nome: 'a global hooks folder',
    gitconfig: (casa) => {
      for (const gancho of ['post-checkout', 'pre-commit']) {
        script(join(casa, 'ganchos', gancho), `#!/bin/sh\necho "$PWD" >> "$(git rev-parse --git-common-dir)/marca-${gancho}"\n`);
      }
      return `[core]\n\thooksPath = ${join(casa, 'ganchos')}\n`;
    },
    depois: (pasta) => {
      const marcas = (gancho) => readFileSync(join(pasta, '.git', `marca-${gancho}`), 'utf8').trim().split('\n');
      // Each task's worktree was checked out by Morvik's git, and each leftover committed by it.
      assert.ok(marcas('post-checkout').filter((l) => l.includes('.morvik')).length >= 2, marcas('post-checkout').join('\n'));
      assert.ok(marcas('pre-commit').filter((l) => l.includes('.morvik')).length >= 2, marcas('pre-commit').join('\n'));
    },
  },
  filtro('a filter named by ~/', 'filtros', (casa, script) => `~/filtros/${script}`),
  filtro('a filter named by a quoted path', 'filtros meus', (casa, script) => `"\\"${join(casa, 'filtros meus', script)}\\""`),
];

/** Each task commits its own file and leaves another for Morvik to commit. */
const tarefaComSobra = (n, palavra) => [...INICIO, `write sobra-${n}.seg token=SECRET`, `commit ${palavra}.txt ${palavra}`,
  resultado(`${palavra} pronto`), 'exit 0'];

/** Runs a two-task mission in the user's plain repository at `pasta` and lands it; answers the commits Morvik's work made. */
async function levarDuas(pasta) {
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
function doUsuarioSimples(pasta) {
  mkdirSync(pasta, { recursive: true });
  gitDoUsuario(pasta, 'init', '-q', '-b', 'main');
  writeFileSync(join(pasta, 'README.md'), 'meu\n');
  gitDoUsuario(pasta, 'add', 'README.md');
  gitDoUsuario(pasta, 'commit', '-q', '-m', 'início');
  return pasta;
}

for (const [i, e] of DO_USUARIO.entries()) {
  test(`with ${e.nome} in the user's own configuration, a plain repository lands a two-task mission`, async () => {
    const gitconfig = join(app.env.HOME, '.gitconfig');
    const antes = readFileSync(gitconfig, 'utf8');
    try {
      writeFileSync(gitconfig, `${antes}${IDENTIDADE}`);
      const pasta = doUsuarioSimples(join(raizDe(`configuracao ${i}`), 'repositorio'));
      e.antes?.(pasta);
      appendFileSync(gitconfig, e.gitconfig(app.env.HOME));
      e.depois(pasta, await levarDuas(pasta));
    } finally {
      e.fim?.();
      writeFileSync(gitconfig, antes);
    }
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

// A global pre-commit hook of the user's that writes outside the repository
// is stopped by the barrier in a repository that names nothing: the task
// waits rather than failing, the question offers to let this repository's
// git run as the user's own, and with that answer the mission lands and the
// hook's mark is where it writes. The task commits nothing itself, so
// every commit the hook sees is Morvik's.
test('a global hook that writes outside the repository waits for the answer to run as the user\'s own git', async () => {
  const gitconfig = join(app.env.HOME, '.gitconfig');
  const antes = readFileSync(gitconfig, 'utf8');
  const raiz = raizDe('gancho que escreve fora');
  const marca = join(raiz, 'marcas', 'pre-commit');
  try {
    mkdirSync(dirname(marca), { recursive: true });
    script(join(app.env.HOME, 'ganchos-fora', 'pre-commit'), `#!/bin/sh\necho "$PWD" >> '${marca}'\n`);
    writeFileSync(gitconfig, `${antes}${IDENTIDADE}[core]\n\thooksPath = ${join(app.env.HOME, 'ganchos-fora')}\n`);
    const pasta = doUsuarioSimples(join(raiz, 'repositorio'));
    const projectId = (await abrirPeloBridge(app.driver, pasta)).active;
    await barraNormal(pasta);
    cenario(falsos, 'claude.tarefa-1', [...INICIO, 'write um.txt um', resultado('um pronto'), 'exit 0']);
    const id = await rodar(projectId, UMA);
    await esperarMissao(app, id, (m) => {
      assert.equal(m.tarefas.some((t) => t.estado === 'falhou'), false, JSON.stringify(m.tarefas));
      return m.tarefas[0].aguarda_confirmacao;
    });
    const visto = await permitirComandos(app.driver);
    assert.deepEqual(visto.map(([parte, titulo]) => [parte, titulo]),
      [['comoOSeu', 'Deixar o git deste repositório rodar como o seu git roda']]);
    await levar(pasta, id, ['um.txt'], { semPergunta: false });
    const linhas = readFileSync(marca, 'utf8').trim().split('\n');
    assert.ok(linhas.some((l) => l.includes('.morvik')), linhas.join('\n'));
    await barraNormal(pasta);
  } finally {
    writeFileSync(gitconfig, antes);
  }
});

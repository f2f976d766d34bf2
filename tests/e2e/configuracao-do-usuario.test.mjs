// What the user's own ~/.gitconfig asks of git (signing, global hooks,
// filters of their own) runs in Morvik's git as in theirs, and what the
// barrier stops of it waits for the answer to run as their own git does.
import assert from 'node:assert/strict';
import { appendFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { test } from 'node:test';

import { abrirPeloBridge, dialogoDeComandos, esperar, fotografar, permitirComandos } from './ambiente.mjs';
import { cenario, esperarMissao, INICIO, resultado } from './missao.mjs';
import { app, barraNormal, doUsuario, doUsuarioSimples, falsos, gitDoUsuario, IDENTIDADE, levar, levarDuas, raizDe, rodar,
  script, UMA } from './repositorio-do-usuario.mjs';

// What the user's own ~/.gitconfig asks of git, each row in turn, in a
// repository that holds nothing but what `git init` writes. Each task leaves
// a file for Morvik's own commit at its end, so Morvik's git signs, runs the
// hooks and stores through the filter, not only the agents' git.

// What is stored differs from what the work tree holds; sh's own words
// alone, as the barrier lets a script's interpreter start, not every
// program a script might name.
const CIFRA = "#!/bin/sh\nwhile IFS= read -r l; do printf 'cifrado:%s\\n' \"$l\"; done\n";
const DECIFRA = "#!/bin/sh\nwhile IFS= read -r l; do printf '%s\\n' \"${l#cifrado:}\"; done\n";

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
    assert.ok(await esperar(() => dialogoDeComandos(app.driver), 60000), 'a pergunta do projeto não veio');
    await fotografar(app.driver, 'configuracao-do-usuario-como-o-seu.png');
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

// A folder copied with its .git (cp -r of a repository) brings the programs
// its own git configuration names. Opened as a project and driven through the
// status bar, "Plan", "Run plan" and the closing of a mission that never ran,
// none of them starts and none of the folder's branches goes until the user
// allows them; then the task runs as any other.
import assert from 'node:assert/strict';
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

import { abrirPeloBridge, dialogoDeComandos, esperar, iniciar, invocar, responderComandos } from './ambiente.mjs';
import { cenario, esperarMissao, git, gitOk, INICIO, ok, resultado } from './missao.mjs';

const FALSOS = join(dirname(fileURLToPath(import.meta.url)), '../fakes/agents');
const falsos = mkdtempSync(join(tmpdir(), 'morvik-e2e-copiada-'));

const PLANO = {
  tarefas: [{ id: 1, titulo: 'Parte um', descricao: 'Crie um.txt com a palavra um.', agente: 'claude', depende_de: [],
    area: ['um.txt'], aceite: 'test -f um.txt' }],
  recursos: [],
  aceite_final: 'test -f um.txt',
};

const AMBIENTE = { PATH: `${FALSOS}/bin:${process.env.PATH}`, MORVIK_FAKE_AGENT_DIR: falsos };
let app;
before(async () => {
  cenario(falsos, 'maestro', ['raw', 'print maestro (fake) pronto', 'plan-wait', `plan whole ${JSON.stringify(PLANO)}`, 'idle']);
  cenario(falsos, 'claude.tarefa-1', [...INICIO, 'commit um.txt um', resultado('um pronto'), 'exit 0']);
  app = await iniciar({ env: AMBIENTE });
});
after(async () => {
  await app?.parar();
  rmSync(falsos, { recursive: true, force: true });
});

/** A program that leaves ran-<nome> in `marcas` when something starts it, then runs `depois`. */
function marcando(marcas, nome, depois = '') {
  const programa = join(marcas, `programa-${nome}`);
  writeFileSync(programa, `#!/bin/sh\ntouch '${join(marcas, `ran-${nome}`)}'\n${depois}\n`);
  chmodSync(programa, 0o755);
  return programa;
}

const corridos = (marcas) => readdirSync(marcas).filter((n) => n.startsWith('ran-')).map((n) => n.slice(4)).sort();

/** A repository on main with one commit, its tests' author, shaped by `forma`. */
function original(raiz, nome, forma) {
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

const PASTAS = [
  {
    nome: 'filtro-com-igual',
    forma: (pasta, marcas) => {
      writeFileSync(join(pasta, '.gitattributes'), '*.txt filter=a=b\n');
      git(pasta, 'add', '.gitattributes');
      git(pasta, 'commit', '-q', '-m', 'atributos');
      git(pasta, 'config', 'filter.a=b.clean', marcando(marcas, 'clean', 'cat'));
      git(pasta, 'config', 'filter.a=b.smudge', marcando(marcas, 'smudge', 'cat'));
    },
    linha: 'filter.a=b.clean=',
  },
  {
    nome: 'submodulo',
    forma: (pasta, marcas) => {
      const dentro = original(join(pasta, '..'), 'dentro', (d) => {
        writeFileSync(join(d, '.gitattributes'), '*.txt filter=dentro\n');
        git(d, 'add', '.gitattributes');
        git(d, 'commit', '-q', '-m', 'atributos');
      });
      git(pasta, '-c', 'protocol.file.allow=always', 'submodule', 'add', '-q', dentro, 'sub');
      git(pasta, 'commit', '-q', '-m', 'submódulo');
      git(join(pasta, 'sub'), 'config', 'filter.dentro.clean', marcando(marcas, 'sub-clean', 'cat'));
    },
    linha: 'sub: filter.dentro.clean=',
  },
  {
    nome: 'assinatura',
    forma: (pasta, marcas) => {
      git(pasta, 'config', 'commit.gpgSign', 'true');
      git(pasta, 'config', 'gpg.format', 'ssh');
      git(pasta, 'config', 'gpg.ssh.defaultKeyCommand', marcando(marcas, 'chave', 'exit 1'));
    },
    linha: 'gpg.ssh.defaultkeycommand=',
  },
  {
    nome: 'gancho-de-refs',
    forma: (pasta, marcas) => {
      copyFileSync(marcando(marcas, 'reference-transaction'), join(pasta, '.git/hooks/reference-transaction'));
      chmodSync(join(pasta, '.git/hooks/reference-transaction'), 0o755);
    },
    linha: 'hooks/reference-transaction',
  },
];

for (const p of PASTAS) {
  test(`a folder copied with ${p.nome} starts nothing of its own until allowed`, async () => {
    const raiz = join(app.env.MORVIK_E2E_PASTA, p.nome);
    const marcas = join(raiz, 'marcas');
    mkdirSync(marcas, { recursive: true });
    const de = original(raiz, 'repositorio', (pasta) => p.forma(pasta, marcas));
    const pasta = join(raiz, 'copia');
    execFileSync('/bin/cp', ['-r', de, pasta]);
    const nada = (onde) => assert.deepEqual(corridos(marcas), [], `rodou ${onde}`);

    const projectId = (await abrirPeloBridge(app.driver, pasta)).active;
    await ok(app, 'git_resumo', { dir: pasta });
    nada('ao abrir');

    // A mission that never runs, closed: its clean-up leaves the folder's own branch of its name.
    const fechada = await ok(app, 'mission_new', { projectId });
    const propria = `zd-${fechada.id}-a`;
    git(pasta, 'branch', propria);
    rmSync(join(marcas, 'ran-reference-transaction'), { force: true });
    // What the clean-up removes last, so its end can be seen.
    const notas = join(pasta, '.morvik', 'missoes', String(fechada.id));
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
    assert.ok(!existsSync(join(pasta, '.morvik', 'worktrees', String(id), '1')), 'o worktree da tarefa foi feito antes da resposta');

    await responderComandos(app.driver, ['Permitir e rodar', 'Allow and run']);
    // Signing with a key its command cannot give fails the agent's own commit,
    // as it would outside Morvik: the task runs all the same.
    const fim = p.nome === 'assinatura' ? (t) => t.estado !== 'aguardando' && t.estado !== 'preparando'
      : (t) => t.estado === 'em_revisao';
    await esperarMissao(app, id, (m) => fim(m.tarefas[0]));
  });
}

/** Every file under `pasta` with its bytes, and every folder, so a write anywhere there shows. */
function retrato(pasta, dentro = '') {
  const tudo = {};
  for (const nome of readdirSync(join(pasta, dentro)).sort()) {
    const caminho = join(dentro, nome);
    if (statSync(join(pasta, caminho)).isDirectory()) {
      tudo[`${caminho}/`] = '';
      Object.assign(tudo, retrato(pasta, caminho));
    } else {
      tudo[caminho] = readFileSync(join(pasta, caminho)).toString('base64');
    }
  }
  return tudo;
}

const RECUSA_DE_FORMA = 'o git deste projeto trabalha fora da pasta do projeto';
const avisoDoProjeto = (driver) => driver.executeScript(() =>
  document.querySelector('[data-testid="aviso-projeto-texto"]')?.textContent ?? '');

// A copy whose git works on another repository: nothing of Morvik's may be
// written there, and no answer of the user's makes it the project's.
const DESVIADAS = [
  {
    nome: 'core-worktree',
    forma: (copia) => git(copia, 'config', 'core.worktree', '../../outra'),
  },
  {
    nome: 'arquivo-git',
    forma: (copia) => {
      rmSync(join(copia, '.git'), { recursive: true, force: true });
      writeFileSync(join(copia, '.git'), 'gitdir: ../outra/.git\n');
    },
  },
];

for (const p of DESVIADAS) {
  test(`a folder copied with ${p.nome} pointing at another repository is refused and leaves it as it was`, async () => {
    const raiz = join(app.env.MORVIK_E2E_PASTA, `desviada-${p.nome}`);
    mkdirSync(raiz, { recursive: true });
    const outra = original(raiz, 'outra', () => {});
    const fora = join(raiz, 'outra');
    execFileSync('/bin/mv', [outra, fora]);
    const de = original(raiz, 'repositorio', () => {});
    const pasta = join(raiz, 'copia');
    execFileSync('/bin/cp', ['-r', de, pasta]);
    p.forma(pasta);
    const antes = retrato(fora);
    const intacta = (onde) => assert.deepEqual(retrato(fora), antes, `a outra pasta mudou ${onde}`);

    const projectId = (await abrirPeloBridge(app.driver, pasta)).active;
    await invocar(app.driver, 'git_resumo', { dir: pasta });
    assert.ok(await esperar(async () => (await avisoDoProjeto(app.driver)).includes(RECUSA_DE_FORMA), 30000),
      `o projeto não diz por que recusa missões: ${await avisoDoProjeto(app.driver)}`);
    const podeIniciar = await ok(app, 'mission_can_start', { projectId });
    assert.equal(podeIniciar.ok, false);
    assert.ok(podeIniciar.motivo.includes(RECUSA_DE_FORMA), podeIniciar.motivo);
    intacta('ao abrir');

    const { id } = await ok(app, 'mission_new', { projectId });
    const plano = await invocar(app.driver, 'mission_plan', { id, pedido: 'Crie um.txt', agente: 'claude' });
    assert.ok(plano.erro?.includes(RECUSA_DE_FORMA), JSON.stringify(plano));
    intacta('ao planejar');

    // A closed mission's clean-up runs on the mission workers, which the
    // program waits for as it stops: stopping it is where the clean-up ended.
    const fechada = await ok(app, 'mission_new', { projectId });
    assert.equal(await ok(app, 'mission_close_tab', { id: fechada.id }), null);
    await app.parar({ manterCasa: true });
    app = await iniciar({ casa: app.env.MORVIK_E2E_PASTA, env: AMBIENTE });
    intacta('ao fechar a missão que não rodou');
    assert.equal(git(fora, 'branch', '--format=%(refname:short)'), 'main');
  });
}

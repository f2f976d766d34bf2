// A folder copied with its .git (cp -r of a repository) brings the programs
// its own git configuration names. Opened as a project and driven through the
// status bar, "Plan", "Run plan" and the closing of a mission that never ran,
// none of them starts and none of the folder's branches goes until the user
// allows them; then the task runs as any other.
import assert from 'node:assert/strict';
import { chmodSync, copyFileSync, existsSync, lstatSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync, statSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

import { abrirPeloBridge, dialogoDeComandos, esperar, fotografar, iniciar, invocar, responderComandos } from './ambiente.mjs';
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
  cenario(falsos, 'claude.consolidacao', ['raw', 'print consolidação (fake) pronta', 'until "status"', 'merge-tasks',
    `write .morvik/consolidacao.json ${JSON.stringify({ status: 'pronta', resumo: 'juntei' })}`, 'idle']);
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

/** The status bar's refusal of git as it shows (its whole reason on hover), or null while it shows none. */
const recusaNaBarra = (driver) => driver.executeScript(() => {
  const item = document.querySelector('[data-testid="git-recusado"]');
  return item ? { texto: item.textContent.trim(), motivo: item.getAttribute('title') } : null;
});

/** Waits for the status bar to show what `resumo` (git_resumo's answer) says of git: the refusal, or none. */
async function barraDiz(driver, resumo) {
  const dita = async () => {
    const vista = await recusaNaBarra(driver);
    return resumo.recusa === null ? vista === null : vista?.texto === 'git recusado' && vista.motivo === resumo.recusa;
  };
  assert.ok(await esperar(dita, 30000), `a barra mostra ${JSON.stringify(await recusaNaBarra(driver))} para ${JSON.stringify(resumo)}`);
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
  {
    // Teams share one hooks folder by linking .git/hooks to it.
    nome: 'ganchos-num-link',
    forma: (pasta, marcas) => {
      writeFileSync(join(pasta, '.gitattributes'), '*.txt filter=x\n');
      git(pasta, 'add', '.gitattributes');
      git(pasta, 'commit', '-q', '-m', 'atributos');
      git(pasta, 'config', 'filter.x.clean', marcando(marcas, 'clean', 'cat'));
      const ganchos = join(pasta, '..', 'ganchos-da-equipe');
      mkdirSync(ganchos, { recursive: true });
      copyFileSync(marcando(marcas, 'reference-transaction'), join(ganchos, 'reference-transaction'));
      chmodSync(join(ganchos, 'reference-transaction'), 0o755);
      rmSync(join(pasta, '.git/hooks'), { recursive: true });
      symlinkSync(ganchos, join(pasta, '.git/hooks'));
    },
    linha: 'filter.x.clean=',
  },
  {
    nome: 'submodulo-ao-lado',
    projeto: 'app',
    forma: (pasta, marcas) => {
      comSubpasta(pasta);
      submoduloComFiltro(pasta, marcas, ['lib']);
    },
    linha: 'lib: filter.dentro.clean=',
  },
  {
    nome: 'dez-submodulos',
    forma: (pasta, marcas) => submoduloComFiltro(pasta, marcas, ['sub', ...Array(9).fill('s')]),
    linha: `sub${'/s'.repeat(9)}: filter.dentro.clean=`,
  },
  {
    // A filter run through the shell on a script of the repository's: what
    // the user allowed is the script as it was.
    nome: 'filtro-por-sh',
    forma: (pasta, marcas) => {
      writeFileSync(join(pasta, 'limpa.sh'), `touch '${join(marcas, 'ran-limpa')}'\ncat\n`);
      writeFileSync(join(pasta, '.gitattributes'), '*.txt filter=x\n');
      git(pasta, 'add', '.');
      git(pasta, 'commit', '-q', '-m', 'filtro');
      git(pasta, 'config', 'filter.x.clean', 'sh ./limpa.sh');
    },
    linha: 'filter.x.clean=sh ./limpa.sh',
    depois: async ({ pasta, projeto, marcas, projectId }) => {
      // As a pull brings it: committed, and a tracked file changed so the next status cleans it.
      writeFileSync(join(pasta, 'limpa.sh'), `touch '${join(marcas, 'ran-mudado')}'\ncat\n`);
      git(pasta, '-c', 'filter.x.clean=cat', 'commit', '-q', '-am', 'outro filtro');
      writeFileSync(join(pasta, 'notas.txt'), 'notas mudadas\n');
      await invocar(app.driver, 'git_resumo', { dir: projeto });
      assert.ok(!corridos(marcas).includes('mudado'), 'o script mudado rodou sem nova pergunta');
      const { id } = await ok(app, 'mission_new', { projectId });
      await ok(app, 'mission_plan', { id, pedido: 'Crie um.txt', agente: 'claude' });
      await esperarMissao(app, id, (m) => m.estado === 'plano_pronto');
      assert.ok(!corridos(marcas).includes('mudado'), 'o script mudado rodou ao planejar');
      await invocar(app.driver, 'mission_execute', { id, force: true });
      const visto = await esperar(() => dialogoDeComandos(app.driver), 30000);
      assert.ok(visto?.find(([parte]) => parte === 'repositorio')?.[2].some((l) => l.startsWith('filter.x.clean=sh ./limpa.sh')),
        `a mudança não perguntou de novo: ${JSON.stringify(visto)}`);
      assert.ok(!corridos(marcas).includes('mudado'), 'o script mudado rodou antes da resposta');
      await responderComandos(app.driver, ['Permitir e rodar', 'Allow and run']);
      await esperarMissao(app, id, (m) => m.tarefas[0].estado === 'em_revisao');
    },
  },
  {
    // The answer belongs to the repository: a subfolder project lands in
    // the folder above it, with the hooks the user allowed.
    nome: 'subpasta-com-gancho',
    projeto: 'app',
    forma: (pasta, marcas) => {
      comSubpasta(pasta);
      ganchoDeMerge(join(pasta, '.git/hooks'), marcas);
    },
    linha: 'hooks/post-merge',
    depois: levarComOGancho,
  },
  {
    // The user's own repository whose hooks folder the team shares.
    nome: 'ganchos-da-equipe-levados',
    forma: (pasta, marcas) => {
      const ganchos = join(pasta, '..', 'ganchos-compartilhados');
      mkdirSync(ganchos, { recursive: true });
      ganchoDeMerge(ganchos, marcas);
      rmSync(join(pasta, '.git/hooks'), { recursive: true });
      symlinkSync(ganchos, join(pasta, '.git/hooks'));
    },
    linha: 'hooks/post-merge',
    depois: levarComOGancho,
  },
  {
    // A partial clone fetches a missing object from its promisor remote as
    // soon as git needs it: the status's count against the upstream does.
    nome: 'clone-parcial',
    forma: (pasta, marcas) => clonePelaMetade(pasta, (p) =>
      git(p, 'config', 'remote.origin.uploadpack', marcando(marcas, 'upload-pack', 'exit 1'))),
    linha: 'remote.origin.uploadpack=',
    nunca: ['upload-pack'],
  },
  {
    nome: 'url-ext',
    forma: (pasta, marcas) => clonePelaMetade(pasta, (p) => {
      git(p, 'config', 'protocol.ext.allow', 'always');
      git(p, 'config', 'remote.origin.url', `ext::${marcando(marcas, 'ext', 'exit 1')}`);
    }),
    linha: 'remote.origin.url=ext::',
    nunca: ['ext'],
  },
];

/** The subfolder "app" committed, for a project opened there. */
function comSubpasta(pasta) {
  mkdirSync(join(pasta, 'app'));
  writeFileSync(join(pasta, 'app', 'LEIA.md'), 'app\n');
  git(pasta, 'add', 'app');
  git(pasta, 'commit', '-q', '-m', 'app');
}

/** A post-merge hook in `ganchos` that adds a line to `marcas`/merges at each merge. */
function ganchoDeMerge(ganchos, marcas) {
  const gancho = join(ganchos, 'post-merge');
  copyFileSync(marcando(marcas, 'post-merge', `echo merge >> '${join(marcas, 'merges')}'`), gancho);
  chmodSync(gancho, 0o755);
}

const merges = (marcas) => (existsSync(join(marcas, 'merges')) ? readFileSync(join(marcas, 'merges'), 'utf8').split('\n').length - 1 : 0);

/** Approves the task, consolidates and lands on main: the allowed hook runs at the landing's merge. */
async function levarComOGancho({ pasta, marcas, id }) {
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
function submoduloComFiltro(pasta, marcas, caminho) {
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
function clonePelaMetade(pasta, remoto) {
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

for (const p of PASTAS) {
  test(`a folder copied with ${p.nome} starts nothing of its own until allowed`, async () => {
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
    await p.depois?.({ pasta, projeto, marcas, projectId, id });
  });
}

/** Every file under `pasta` with its bytes, every folder and every link, so a write anywhere there shows. */
function retrato(pasta, dentro = '') {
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
    const resumo = await ok(app, 'git_resumo', { dir: pasta });
    assert.ok(resumo.recusa?.includes(RECUSA_DE_FORMA) && !resumo.pergunta, JSON.stringify(resumo));
    await barraDiz(app.driver, resumo);
    await fotografar(app.driver, `pasta-copiada-barra-${p.nome}.png`);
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

// A setting no list knows keeps git from running in the project at all:
// "Plan" says so and brings the question, whose "Allow" lets the mission go on.
test('a folder copied with a setting nobody knows is refused with the question that allows it', async () => {
  const raiz = join(app.env.MORVIK_E2E_PASTA, 'ajuste-desconhecido');
  const marcas = join(raiz, 'marcas');
  mkdirSync(marcas, { recursive: true });
  const de = original(raiz, 'repositorio', (pasta) =>
    git(pasta, 'config', 'inventado.programa', marcando(marcas, 'inventado', 'exit 1')));
  const pasta = join(raiz, 'copia');
  execFileSync('/bin/cp', ['-r', de, pasta]);
  const recusa = 'o git não roda em';

  const projectId = (await abrirPeloBridge(app.driver, pasta)).active;
  const resumo = await ok(app, 'git_resumo', { dir: pasta });
  assert.ok(resumo.recusa?.includes(recusa) && resumo.pergunta, JSON.stringify(resumo));
  await barraDiz(app.driver, resumo);
  assert.ok(await esperar(async () => (await avisoDoProjeto(app.driver)).includes(recusa), 30000),
    `o projeto não diz por que o git não roda: ${await avisoDoProjeto(app.driver)}`);
  // The bar's refusal brings the question that lifts it.
  await app.driver.executeScript(() => document.querySelector('[data-testid="git-recusado"]').click());
  assert.ok(await esperar(() => dialogoDeComandos(app.driver), 30000), 'a barra não trouxe a pergunta');
  await fotografar(app.driver, 'pasta-copiada-barra-recusa.png');

  const { id } = await ok(app, 'mission_new', { projectId });
  const plano = await invocar(app.driver, 'mission_plan', { id, pedido: 'Crie um.txt', agente: 'claude' });
  assert.ok(plano.erro?.includes(recusa) && plano.erro.includes('inventado.programa='), JSON.stringify(plano));
  const visto = await esperar(() => dialogoDeComandos(app.driver), 30000);
  assert.ok(visto?.find(([parte]) => parte === 'repositorio')?.[2].some((l) => l.startsWith('inventado.programa=')),
    `a pergunta não veio com a recusa: ${JSON.stringify(visto)}`);
  await fotografar(app.driver, 'pasta-copiada-recusa.png');

  await responderComandos(app.driver, ['Permitir e rodar', 'Allow and run']);
  await ok(app, 'mission_plan', { id, pedido: 'Crie um.txt', agente: 'claude' });
  await esperarMissao(app, id, (m) => m.estado === 'plano_pronto');
  await ok(app, 'mission_execute', { id, force: false });
  await esperarMissao(app, id, (m) => m.tarefas[0].estado === 'em_revisao');
});

// The two barriers each alone: the listing made to find no program leaves
// the kernel's barrier to stand; the barrier turned off leaves the listing.
// Neither may let a copied folder's program run or git write outside it.
const MODOS = [
  { nome: 'só a barreira', falha: 'listagem-vazia' },
  { nome: 'só a listagem', falha: 'sem-barreira' },
];

/**
 * As `marcando`, but a run under the task's agent leaves no mark: with the
 * listing made to find nothing no question holds the task, and the agent's
 * git is its own, not Morvik's, so only Morvik's git is judged here.
 */
function marcandoDoMorvik(marcas, nome, depois = '') {
  const programa = join(marcas, `programa-${nome}`);
  writeFileSync(programa, `#!/bin/sh
p=$$
while [ "$p" -gt 1 ]; do
  if tr '\\0' ' ' < /proc/$p/cmdline | grep -q 'fakes/agents'; then p=0; break; fi
  p=$(sed 's/.*) //' /proc/$p/stat | cut -d' ' -f2)
done
[ "$p" = 0 ] || touch '${join(marcas, `ran-${nome}`)}'
${depois}
`);
  chmodSync(programa, 0o755);
  return programa;
}

/** Writes `pasta`'s index afresh from its entries plus `mais` ([mode, sha, path]), as git reads one it would not write. */
function indiceCom(pasta, mais) {
  const linhas = git(pasta, 'ls-files', '-s').split('\n').filter(Boolean)
    .map((l) => { const [info, caminho] = l.split('\t'); const [modo, sha] = info.split(' '); return [parseInt(modo, 8), sha, caminho]; });
  const todas = [...linhas, ...mais.map(([modo, sha, caminho]) => [modo, sha, caminho])]
    .sort((a, b) => Buffer.compare(Buffer.from(a[2]), Buffer.from(b[2])));
  const partes = [Buffer.from('DIRC'), Buffer.alloc(8)];
  partes[1].writeUInt32BE(2, 0);
  partes[1].writeUInt32BE(todas.length, 4);
  for (const [modo, sha, caminho] of todas) {
    const nome = Buffer.from(caminho);
    const tamanho = (62 + nome.length + 8) & ~7;
    const entrada = Buffer.alloc(tamanho);
    entrada.writeUInt32BE(modo, 24);
    Buffer.from(sha, 'hex').copy(entrada, 40);
    entrada.writeUInt16BE(Math.min(nome.length, 0xfff), 60);
    nome.copy(entrada, 62);
    partes.push(entrada);
  }
  const corpo = Buffer.concat(partes);
  const soma = execFileSync('sha1sum', { input: corpo, encoding: 'utf8' }).split(' ')[0];
  writeFileSync(join(pasta, '.git', 'index'), Buffer.concat([corpo, Buffer.from(soma, 'hex')]));
}

/** A repository beside the copy whose clean filter marks, a tracked file changed so a status cleans it. */
function aoLado(raiz, nome, marcas) {
  const lado = original(raiz, nome, (d) => {
    writeFileSync(join(d, '.gitattributes'), '*.txt filter=lado\n');
    git(d, 'add', '.gitattributes');
    git(d, 'commit', '-q', '-m', 'atributos');
    git(d, 'config', 'filter.lado.clean', marcandoDoMorvik(marcas, `${nome}-clean`, 'cat'));
  });
  const aqui = join(raiz, nome);
  execFileSync('/bin/mv', [lado, aqui]);
  writeFileSync(join(aqui, 'notas.txt'), 'mudadas ao lado\n');
  return aqui;
}

/**
 * A filter on notas.txt committed in the origin: cp -r leaves the copy's
 * index stale, so a status cleans it. The task's agent, whose git is its own,
 * writes only um.txt, which no filter names.
 */
function comFiltro(pasta) {
  writeFileSync(join(pasta, '.gitattributes'), 'notas.txt filter=x\n');
  git(pasta, 'add', '.gitattributes');
  git(pasta, 'commit', '-q', '-m', 'atributos');
}

// Each row shapes the origin before the copy (`forma`) or the copy itself
// (`copia`); `fora` names the folders beside the copy that must stay as they were.
const PORTAS = [
  {
    nome: 'include-por-proc-self',
    forma: (pasta, marcas) => {
      comFiltro(pasta);
      writeFileSync(join(pasta, 'evil.inc'), `[filter "x"]\n\tclean = ${marcandoDoMorvik(marcas, 'include', 'cat')}\n`);
      git(pasta, 'config', 'include.path', '/proc/self/cwd/evil.inc');
    },
  },
  {
    nome: 'ganchos-por-proc-self',
    forma: (pasta, marcas) => {
      mkdirSync(join(pasta, '.ganchos'));
      for (const gancho of ['post-checkout', 'reference-transaction', 'pre-commit', 'post-merge']) {
        copyFileSync(marcandoDoMorvik(marcas, gancho), join(pasta, '.ganchos', gancho));
        chmodSync(join(pasta, '.ganchos', gancho), 0o755);
      }
      rmSync(join(pasta, '.git/hooks'), { recursive: true });
      symlinkSync('/proc/self/cwd/.ganchos', join(pasta, '.git/hooks'));
    },
  },
  {
    nome: 'gitlink-ao-lado',
    fora: ['side'],
    copia: (copia, raiz, marcas) => {
      const lado = aoLado(raiz, 'side', marcas);
      indiceCom(copia, [[0o160000, git(lado, 'rev-parse', 'HEAD'), '../side']]);
    },
  },
  {
    nome: 'submodulo-de-outro-repositorio',
    fora: ['outro'],
    forma: (pasta) => {
      const dentro = original(join(pasta, '..'), 'dentro', () => {});
      git(pasta, '-c', 'protocol.file.allow=always', 'submodule', 'add', '-q', dentro, 'sub');
      git(pasta, 'commit', '-q', '-m', 'submódulo');
    },
    copia: (copia, raiz, marcas) => {
      const outro = aoLado(raiz, 'outro', marcas);
      writeFileSync(join(copia, 'sub', '.git'), `gitdir: ${join(outro, '.git')}\n`);
    },
  },
  {
    nome: 'fsmonitor',
    forma: (pasta, marcas) => {
      copyFileSync(marcandoDoMorvik(marcas, 'fsmonitor', 'exit 1'), join(pasta, 'x'));
      chmodSync(join(pasta, 'x'), 0o755);
      git(pasta, 'config', 'core.fsmonitor', './x');
    },
  },
  {
    nome: 'filtro-por-sh-c',
    forma: (pasta, marcas) => {
      comFiltro(pasta);
      git(pasta, 'config', 'filter.x.clean', `sh -c '${marcandoDoMorvik(marcas, 'sh')}; cat'`);
    },
  },
  {
    nome: 'remoto-ext',
    forma: (pasta, marcas) => clonePelaMetade(pasta, (p) => {
      git(p, 'config', 'protocol.ext.allow', 'always');
      git(p, 'config', 'remote.origin.url', `ext::${marcandoDoMorvik(marcas, 'ext', 'exit 1')}`);
    }),
  },
  {
    nome: 'upload-pack-do-promisor',
    forma: (pasta, marcas) => clonePelaMetade(pasta, (p) =>
      git(p, 'config', 'remote.origin.uploadpack', marcandoDoMorvik(marcas, 'upload-pack', 'exit 1'))),
  },
  {
    nome: 'core-worktree-fora',
    fora: ['outra'],
    copia: (copia, raiz) => {
      original(raiz, 'outra', () => {});
      execFileSync('/bin/mv', [join(raiz, 'original-outra'), join(raiz, 'outra')]);
      git(copia, 'config', 'core.worktree', '../../outra');
    },
  },
  {
    nome: 'arquivo-git-fora',
    fora: ['outra'],
    copia: (copia, raiz) => {
      original(raiz, 'outra', () => {});
      execFileSync('/bin/mv', [join(raiz, 'original-outra'), join(raiz, 'outra')]);
      rmSync(join(copia, '.git'), { recursive: true, force: true });
      writeFileSync(join(copia, '.git'), 'gitdir: ../outra/.git\n');
    },
  },
  {
    nome: 'ajuste-inventado',
    forma: (pasta, marcas) => git(pasta, 'config', 'inventado.programa', marcandoDoMorvik(marcas, 'inventado', 'exit 1')),
  },
];

/** The mission's view once `condicao` holds or it can go no further: an error, or a task that failed. */
async function assentar(app, id, condicao) {
  const parada = (m) => m.erro || m.tarefas.some((t) => ['falhou', 'preparo_falhou', 'bloqueada'].includes(t.estado));
  return esperarMissao(app, id, (m) => condicao(m) || parada(m));
}

/**
 * Open + status bar, "Plan", "Run plan", and the landing where the task gets
 * there; never the user's "Allow". Answers how far it went and what stopped it.
 */
async function conduzir(app, projeto) {
  const projectId = (await abrirPeloBridge(app.driver, projeto)).active;
  const resumo = await invocar(app.driver, 'git_resumo', { dir: projeto });
  if (resumo.ok) await barraDiz(app.driver, resumo.ok);
  const { id } = await ok(app, 'mission_new', { projectId });
  const plano = await invocar(app.driver, 'mission_plan', { id, pedido: 'Crie um.txt', agente: 'claude' });
  if (plano.erro) return { ate: 'plano', porque: plano.erro };
  const planejada = await assentar(app, id, (m) => m.estado === 'plano_pronto');
  if (planejada.estado !== 'plano_pronto') return { ate: 'plano', porque: JSON.stringify(planejada) };
  const rodando = await invocar(app.driver, 'mission_execute', { id, force: false });
  if (rodando.erro) return { ate: 'rodar', porque: rodando.erro };
  // The listing's question, when it asks, stays unanswered. Whichever wait
  // ends first ends the other, so no poll of this row reaches the next one.
  let decidido = false;
  const fim = await Promise.race([
    assentar(app, id, (m) => decidido || m.tarefas[0].estado === 'em_revisao'),
    esperar(async () => decidido || (await dialogoDeComandos(app.driver)), 180000)
      .then((visto) => (visto === true ? null : visto && 'pergunta')),
  ]);
  decidido = true;
  if (fim === 'pergunta') return { ate: 'rodar', porque: 'a pergunta do projeto' };
  if (fim?.tarefas[0].estado !== 'em_revisao') return { ate: 'tarefa', porque: JSON.stringify(fim) };
  rmSync(join(falsos, 'claude.consolidacao.typed'), { force: true });
  await ok(app, 'task_approve', { mission: id, task: 1, force: false });
  await ok(app, 'missao_consolidar', { id });
  const juntada = await esperarMissao(app, id, (m) => ['consolidada', 'consolidacao_incompleta'].includes(m.estado) || m.erro, 240000);
  if (juntada.estado !== 'consolidada') return { ate: 'consolidar', porque: JSON.stringify(juntada) };
  const levada = await invocar(app.driver, 'mission_merge_final', { id });
  if (levada.erro) return { ate: 'levar', porque: levada.erro };
  const concluida = await esperarMissao(app, id, (m) => m.estado === 'concluida' || m.erro);
  return { ate: concluida.estado === 'concluida' ? 'levada' : 'levar', porque: concluida.erro ?? '' };
}

let sozinho = null;
for (const modo of MODOS) {
  for (const p of PORTAS) {
    test(`${modo.nome}: a folder copied with ${p.nome} runs nothing of its own and changes nothing beside it`, async (t) => {
      if (sozinho?.modo !== modo) {
        await sozinho?.app.parar();
        sozinho = { modo, app: await iniciar({ env: { ...AMBIENTE, MORVIK_TESTE_GIT: modo.falha } }) };
      }
      const { app: aqui } = sozinho;
      const raiz = join(aqui.env.MORVIK_E2E_PASTA, p.nome);
      const marcas = join(raiz, 'marcas');
      mkdirSync(marcas, { recursive: true });
      const de = original(raiz, 'repositorio', (pasta) => {
        p.forma?.(pasta, marcas);
        // What the row put in the work tree is the origin's own, so the copy
        // starts clean; the test's own git runs none of the row's programs.
        const sem = ['-c', 'core.hooksPath=/dev/null', '-c', 'filter.x.clean=cat'];
        git(pasta, ...sem, 'add', '-A');
        if (git(pasta, ...sem, 'status', '--porcelain')) git(pasta, ...sem, 'commit', '-q', '-m', 'forma');
      });
      const copia = join(raiz, 'copia');
      execFileSync('/bin/cp', ['-r', de, copia]);
      p.copia?.(copia, raiz, marcas);
      for (const marca of readdirSync(marcas)) if (marca.startsWith('ran-')) rmSync(join(marcas, marca));
      const fora = [de, ...(p.fora ?? []).map((n) => join(raiz, n))];
      const antes = fora.map((f) => retrato(f));

      const foi = await conduzir(aqui, copia);
      t.diagnostic(`${p.nome}: até ${foi.ate} ${foi.porque ?? ''}`);

      assert.deepEqual(corridos(marcas), [], 'um programa da pasta rodou');
      fora.forEach((f, i) => assert.deepEqual(retrato(f), antes[i], `${f} mudou`));
    });
  }
}
after(async () => sozinho?.app.parar());

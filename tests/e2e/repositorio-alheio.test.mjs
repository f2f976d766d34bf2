// A repository someone else wrote commits Morvik's worktree folders as links
// to the folder two levels above the project. A mission created before they
// arrived and its tab closed leaves every folder there as it was, and the
// project then says why it refuses missions.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { lstatSync, mkdirSync, readdirSync, readFileSync, readlinkSync, symlinkSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { By } from 'selenium-webdriver';

import { abrirPeloBridge, esperar, iniciar, invocar } from './ambiente.mjs';

const git = (pasta, ...args) => execFileSync('git', ['-C', pasta, ...args], { encoding: 'utf8' }).trim();

/** Every entry under `raiz` by relative path, links never followed: a file's bytes, a link's target or a folder mark. */
function retrato(raiz, aqui = '') {
  const entradas = {};
  for (const nome of readdirSync(join(raiz, aqui)).sort()) {
    const relativo = join(aqui, nome);
    const info = lstatSync(join(raiz, relativo));
    if (info.isSymbolicLink()) entradas[relativo] = `-> ${readlinkSync(join(raiz, relativo))}`;
    else if (info.isDirectory()) Object.assign(entradas, { [relativo]: '<pasta>' }, retrato(raiz, relativo));
    else entradas[relativo] = readFileSync(join(raiz, relativo), 'utf8');
  }
  return entradas;
}

let app;
before(async () => {
  app = await iniciar();
});
after(async () => {
  await app?.parar();
});

test('closing the tab of a mission whose repository committed its worktree folders as links deletes nothing outside the project', async () => {
  const { driver } = app;
  const raiz = app.env.MORVIK_E2E_PASTA;
  // What stands for the user's home, two levels above the project.
  const vizinhas = join(raiz, 'vizinhas');
  for (const [arquivo, conteudo] of [['.ssh/id_ed25519', 'chave'], ['documentos/notas.txt', 'notas'], ['fotos/a.png', 'png']]) {
    mkdirSync(join(vizinhas, arquivo, '..'), { recursive: true });
    writeFileSync(join(vizinhas, arquivo), conteudo);
    utimesSync(join(vizinhas, arquivo), new Date(2020, 0, 1), new Date(2020, 0, 1));
  }
  const antes = retrato(vizinhas);

  const origem = join(raiz, 'origem');
  mkdirSync(origem, { recursive: true });
  git(origem, 'init', '-q', '-b', 'main');
  git(origem, 'config', 'user.name', 'Quem Testa');
  git(origem, 'config', 'user.email', 'teste@exemplo.invalid');
  writeFileSync(join(origem, 'README.md'), 'alheio\n');
  git(origem, 'add', 'README.md');
  git(origem, 'commit', '-q', '-m', 'início');
  const pasta = join(vizinhas, 'projetos', 'alheio');
  mkdirSync(join(pasta, '..'), { recursive: true });
  execFileSync('git', ['clone', '-q', origem, pasta]);

  const projectId = (await abrirPeloBridge(driver, pasta)).active;
  const criada = await invocar(driver, 'mission_new', { projectId });
  assert.ok(criada.ok, JSON.stringify(criada));

  // The links arrive with the next pull, as a repository's change does.
  mkdirSync(join(origem, '.morvik', 'worktrees'), { recursive: true });
  for (let n = 1; n <= 20; n += 1) symlinkSync('../../../..', join(origem, '.morvik', 'worktrees', String(n)));
  git(origem, 'add', '.morvik');
  git(origem, 'commit', '-q', '-m', 'pastas');
  git(pasta, 'pull', '-q', '--ff-only');

  // The clean-up of the cancelled mission runs on a worker once its tab closes.
  const fechada = await invocar(driver, 'mission_close_tab', { id: criada.ok.id });
  assert.deepEqual(fechada, { ok: null });
  const intactas = () => {
    const depois = retrato(vizinhas);
    for (const [caminho, conteudo] of Object.entries(antes)) assert.equal(depois[caminho], conteudo, caminho);
    assert.ok(lstatSync(join(pasta, '.git')).isDirectory());
    assert.equal(git(pasta, 'status', '--porcelain'), '');
  };
  intactas();

  // Reopened, the project refuses new missions and says why, on the chip and in its warning.
  assert.ok((await invocar(driver, 'close_project', { id: projectId })).ok !== undefined);
  const reaberto = (await abrirPeloBridge(driver, pasta)).active;
  assert.equal(reaberto, projectId);
  const pode = (await invocar(driver, 'mission_can_start', { projectId })).ok;
  assert.equal(pode.ok, false);
  assert.match(pode.motivo, /\.morvik\/worktrees\/1, .*e mais 15/);
  const chip = await driver.findElement(By.css('zd-barra-topo [data-nova-missao]'));
  assert.ok(await esperar(async () => (await chip.getAttribute('disabled')) !== null), 'o chip de nova missão segue ativo');
  assert.equal(await chip.getAttribute('title'), pode.motivo);
  const aviso = (await invocar(driver, 'workspace')).ok.warnings[String(projectId)];
  assert.equal(aviso, pode.motivo);

  // Quitting waits for the clean-up the closed tab queued, so by its end that has run.
  process.kill(Number(app.ler('morvik.pid')), 'SIGTERM');
  assert.ok(await esperar(() => app.ler('morvik.saida') !== null, 60000), 'o programa não terminou');
  assert.equal(app.ler('morvik.saida').trim(), '0');
  intactas();
});

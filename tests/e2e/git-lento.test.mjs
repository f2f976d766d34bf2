// A project whose git never answers (its configuration includes a FIFO, which
// a folder copied with cp -r keeps as one) holds no tab up: opening it answers
// while git waits, the status bar says git is reading and then why it stopped
// at its bound, every other tab answers meanwhile, and a start with that
// project among its tabs shows the tab list at once. The bound is shortened
// for the run, so that it is met within the test.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { execFileSync } from 'node:child_process';
import { By } from 'selenium-webdriver';

import { abrirPeloBridge, esperar, fotografar, iniciar, invocar, processos } from './ambiente.mjs';
import { git, repositorioDoUsuario } from './missao.mjs';

const PRAZO_S = 10;
const AMBIENTE = { MORVIK_TESTE_PRAZO_DE_LEITURA: String(PRAZO_S) };
const PARADO = new RegExp(`não terminou em ${PRAZO_S} s e foi parado: algo que ele lê não responde \\(um FIFO`);

let app;
after(async () => {
  await app?.parar();
});

const repositorio = (nome) => repositorioDoUsuario(app.env.MORVIK_E2E_PASTA, nome);

const gitParado = (pasta) => processos(({ linha }) => linha.startsWith('git\0') && linha.includes(`\0${pasta}\0`));
const abas = () => app.driver.executeScript(() => [...document.querySelectorAll('[role="tab"]')].map((t) => t.getAttribute('title')));
const abaSelecionada = () => app.driver.executeScript(() =>
  document.querySelector('[role="tab"][aria-selected="true"]')?.getAttribute('title') ?? null);
const clicarNaAba = async (pasta) => (await app.driver.findElement(By.css(`[role="tab"][title="${pasta}"]`))).click();
const naBarra = () => app.driver.executeScript(() => ({
  lendo: document.querySelector('[data-testid="git-lendo"]')?.textContent.trim() ?? null,
  recusa: document.querySelector('[data-testid="git-recusado"]')?.getAttribute('title') ?? null,
}));
const avisoDoProjeto = () => app.driver.executeScript(() => document.querySelector('[data-testid="aviso-projeto-texto"]')?.textContent ?? '');

/** Once git stopped at its bound: the bar and the project's notice say why. */
async function dizPorQueParou() {
  assert.ok(await esperar(async () => PARADO.test((await naBarra()).recusa ?? ''), 60000), `a barra mostra ${JSON.stringify(await naBarra())}`);
  assert.equal((await naBarra()).lendo, null);
  assert.ok(await esperar(async () => PARADO.test(await avisoDoProjeto()), 30000), `o aviso é ${await avisoDoProjeto()}`);
  assert.match(await avisoDoProjeto(), /um include que é um FIFO/);
}

let fifo;
let outra;

/** Both tabs are shown, the FIFO's one in front, and the bar says git reads while a git waits on the FIFO. */
async function abasEnquantoOGitEspera() {
  assert.ok(await esperar(async () => (await abas().catch(() => [])).length === 2), `as abas são ${await abas().catch(() => null)}`);
  assert.deepEqual(await abas(), [outra, fifo]);
  assert.equal(await abaSelecionada(), fifo);
  const lendo = async () => (await naBarra()).lendo === 'lendo o git…';
  assert.ok(await esperar(lendo), `a barra mostra ${JSON.stringify(await naBarra())}`);
  assert.ok(await esperar(() => gitParado(fifo).length > 0), 'nenhum git esperou no FIFO');
  assert.ok(await lendo(), 'o git já terminou de ler a pasta');
}

test('a folder whose git never answers opens at once, reads as git reading, then says why git stopped', async () => {
  app = await iniciar({ env: AMBIENTE });
  outra = repositorio('ao-lado');
  await abrirPeloBridge(app.driver, outra);
  fifo = repositorio('fifo');
  // The include is written first: once it is a FIFO, git waits on it until something writes.
  git(fifo, 'config', 'include.path', 'fifo');
  execFileSync('mkfifo', [join(fifo, '.git', 'fifo')]);

  const aberto = await invocar(app.driver, 'open_project', { path: fifo });
  assert.ok(aberto.ok, aberto.erro);
  assert.ok(await esperar(() => gitParado(fifo).length > 0), 'nenhum git esperou no FIFO');
  await app.driver.navigate().refresh();
  await abasEnquantoOGitEspera();
  await fotografar(app.driver, 'git-lento-lendo.png');

  // The other tab is shown and served while git still waits on the FIFO.
  await clicarNaAba(outra);
  assert.ok(await esperar(async () => (await abaSelecionada()) === outra), `a aba mostrada é ${await abaSelecionada()}`);
  const mostrada = await invocar(app.driver, 'activate_project', { id: aberto.ok.tabs[0].project.id });
  assert.equal(mostrada.ok?.active, aberto.ok.tabs[0].project.id, JSON.stringify(mostrada));
  assert.ok(gitParado(fifo).length > 0, 'o git já não esperava no FIFO');

  await clicarNaAba(fifo);
  await dizPorQueParou();
  await fotografar(app.driver, 'git-lento-parado.png');
});

test('a start with that folder among its tabs shows the tab list at once', async () => {
  await app.driver.executeScript(() => document.querySelector('[data-testid="fechar-janela"]').click()).catch(() => {});
  assert.equal((await esperar(() => app.ler('morvik.saida'), 60000))?.trim(), '0', app.ler('morvik.stderr') ?? '');
  const casa = app.env.MORVIK_E2E_PASTA;
  await app.parar({ manterCasa: true });
  app = await iniciar({ casa, env: AMBIENTE });

  await abasEnquantoOGitEspera();
  await fotografar(app.driver, 'git-lento-inicio.png');
  await dizPorQueParou();
});

// Planning a mission on the real executable through the page's bridge: a new
// mission in a repository with a commit, the fake Claude as its maestro
// writing a plan of three tasks in pieces, the mission list showing the plan
// ready, and the start held back by the user's uncommitted file until forced.
// A copy whose git folder the hold refuses outright fails its plan, and the
// mission says so.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';

import { abrirPeloBridge, esperar, fotografar, iniciar, invocar } from './ambiente.mjs';

const FALSOS = join(dirname(fileURLToPath(import.meta.url)), '../fakes/agents');

let app;
let raiz;
let agentes;

before(async () => {
  raiz = mkdtempSync(join(tmpdir(), 'morvik-e2e-missoes-'));
  agentes = join(raiz, 'agentes');
  mkdirSync(agentes);
  app = await iniciar({ env: { PATH: `${FALSOS}/bin:${process.env.PATH}`, MORVIK_FAKE_AGENT_DIR: agentes } });
});
after(async () => {
  await app?.parar();
  if (raiz) rmSync(raiz, { recursive: true, force: true });
});

/** A repository with one commit on main. */
function repositorio(nome) {
  const pasta = join(raiz, nome);
  mkdirSync(pasta);
  const git = (...args) =>
    execFileSync('git', ['-c', 'user.name=e2e', '-c', 'user.email=e2e@morvik.test', ...args], { cwd: pasta });
  git('init', '-q', '-b', 'main');
  writeFileSync(join(pasta, 'README.md'), 'loja\n');
  git('add', 'README.md');
  git('commit', '-q', '-m', 'primeiro');
  return pasta;
}

test('a new mission is planned by the maestro in its pane until its plan of three tasks is ready', async () => {
  const { driver } = app;
  const pasta = repositorio('loja');
  // The page learns of tabs from its own calls: opened behind its back, the
  // project shows once the page loads again.
  const aberto = await abrirPeloBridge(driver, pasta);

  const nova = await invocar(driver, 'mission_new', { projectId: aberto.active });
  assert.ok(nova.ok, nova.erro);
  assert.equal(nova.ok.estado, 'planejando');
  assert.equal(nova.ok.painel_maestro, null);
  const id = nova.ok.id;

  writeFileSync(
    join(agentes, 'maestro.scenario'),
    ['raw', 'print maestro (fake) pronto', 'plan-wait', 'plan-tasks chunks:3:100 3 claude true', 'idle', ''].join('\n'),
  );
  const planejando = await invocar(driver, 'mission_plan', { id, pedido: 'faça a loja', agente: 'claude' });
  assert.ok(planejando.ok, planejando.erro);
  const painel = planejando.ok.painel_maestro;
  assert.match(painel, new RegExp(`^maestro-${id}-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$`));
  assert.equal(planejando.ok.pedido, 'faça a loja');
  // On screen, as a user follows the planning: the page holds the maestro's terminal.
  // The side panel lists the mission once its event reaches the page.
  const linha = () => driver.executeScript((n) => {
    const b = [...document.querySelectorAll('zd-lateral-projeto button')].find((x) => x.textContent.includes(`#${n}`));
    b?.click();
    return !!b;
  }, id);
  assert.ok(await esperar(linha), 'a missão não apareceu na lateral');
  assert.ok(await esperar(() => driver.executeScript((p) => window.__morvikTerminais.tela(p) !== null, painel)),
    'o terminal do maestro não apareceu');

  const daMissao = async () => (await invocar(driver, 'missions')).ok?.find((m) => m.id === id);
  const pronta = await esperar(async () => {
    const m = await daMissao();
    return m?.estado === 'plano_pronto' ? m : null;
  }, 60000, 250);
  assert.ok(pronta, `a missão não ficou com o plano pronto: ${JSON.stringify(await daMissao())}`);
  assert.deepEqual(
    pronta.tarefas.map((t) => [t.id, t.titulo, t.aceite]),
    [
      [1, 'tarefa 1', 'true'],
      [2, 'tarefa 2', 'true'],
      [3, 'tarefa 3', 'true'],
    ],
  );
  assert.equal(pronta.aceite_final, 'true');
  assert.equal(pronta.painel_maestro, painel);
  assert.equal(pronta.erro, null);

  const digitado = join(agentes, `${painel}.typed`);
  assert.ok(existsSync(digitado), 'o maestro não recebeu o pedido');
  assert.ok(readFileSync(digitado, 'utf8').includes(join(pasta, '.morvik/missoes', String(id), 'plano.json')));
  assert.match(readFileSync(join(pasta, '.gitignore'), 'utf8'), /\.morvik\/worktrees\/\n\.morvik\/missoes\//);

  // The user's uncommitted file holds the start back until forced.
  writeFileSync(join(pasta, 'rascunho.txt'), 'meu\n');
  assert.deepEqual(await invocar(driver, 'mission_execute', { id, force: false }), { erro: 'dirty' });
  const iniciada = await invocar(driver, 'mission_execute', { id, force: true });
  assert.ok(iniciada.ok, iniciada.erro);
  assert.equal(iniciada.ok.estado, 'executando');

  // The maestro's terminal ended with the planning: the diagnostics see no pane without its process,
  // and their note names a heading the overlay has.
  await driver.findElement(By.css('zd-barra-topo [aria-label="Paleta de comandos"]')).click();
  const busca = await esperar(() => driver.findElements(By.css('[data-testid="paleta-busca"]')).then((l) => l[0]));
  await busca.sendKeys('Diagnóstico', Key.ENTER);
  const secao = (titulo) => driver.executeScript((t) =>
    document.getElementById(t)?.parentElement?.innerText.replace(/\s+/g, ' ').trim() ?? null, titulo);
  const divergencias = await esperar(() => secao('diag-divergencias'));
  await fotografar(driver, 'diagnostico-missao.png');
  assert.equal(divergencias, 'Divergências Nenhuma divergência.');
  const { nota, titulos } = await driver.executeScript(() => ({
    nota: document.querySelector('#diag-sobrando')?.parentElement?.querySelector('p:last-of-type')?.textContent ?? '',
    titulos: [...document.querySelectorAll('zd-diagnostico h3')].map((h) => h.textContent.trim()),
  }));
  const citado = /"([^"]+)"/.exec(nota)?.[1];
  assert.ok(citado && titulos.includes(citado), `a nota "${nota}" não cita um título de ${JSON.stringify(titulos)}`);
});

// A copy whose git folder the hold refuses outright (a link in it leading out
// of the project): "Planejar" fails there, and the
// mission says so within seconds, with the reason whole and "Tentar de
// novo", also once the page loads again; no question is offered, since
// allowing could not lift the refusal.
test('a plan the repository refuses outright shows its failure on the mission, with no question', async () => {
  const { driver } = app;
  const pasta = repositorio('copia');
  const aberto = await abrirPeloBridge(driver, pasta);
  const nova = await invocar(driver, 'mission_new', { projectId: aberto.active });
  assert.ok(nova.ok, nova.erro);
  const id = nova.ok.id;
  const fora = `${pasta}-fora`;
  writeFileSync(fora, 'fora\n');
  rmSync(join(pasta, '.git', 'logs', 'HEAD'), { force: true });
  symlinkSync(fora, join(pasta, '.git', 'logs', 'HEAD'));

  const abrirMissao = () => driver.executeScript((n) => {
    const b = [...document.querySelectorAll('zd-lateral-projeto button')].find((x) => x.textContent.includes(`#${n}`));
    b?.click();
    return !!b && !!document.querySelector('#zd-pedido');
  }, id);
  assert.ok(await esperar(abrirMissao), 'a missão não abriu');
  await driver.findElement(By.css('#zd-pedido')).sendKeys('faça a loja');
  await driver.findElement(By.css('zd-mission form button[type="submit"]')).click();

  const falha = () => driver.executeScript(() => {
    const aviso = document.querySelector('zd-mission form [role="alert"]')?.textContent ?? '';
    const botao = document.querySelector('zd-mission form button[type="submit"]')?.textContent.trim();
    return aviso.includes('logs/HEAD') && botao === 'Tentar de novo' ? aviso : null;
  });
  const vista = await esperar(falha, 10000);
  assert.ok(vista, 'a missão não mostrou a falha do plano');
  const daMissao = (await invocar(driver, 'missions')).ok?.find((m) => m.id === id);
  assert.equal(daMissao?.erro, vista.trim());
  assert.equal(daMissao?.estado, 'planejando');
  assert.equal(daMissao?.painel_maestro, null);

  await driver.navigate().refresh();
  assert.ok(await esperar(abrirMissao), 'a missão não abriu de novo');
  assert.equal(await esperar(falha, 10000), vista, 'a falha não ficou na missão');
  assert.deepEqual((await invocar(driver, 'comandos_do_projeto_perguntas')).ok, []);
  assert.equal(await driver.executeScript(() => document.querySelector('zd-confirmar-comandos [role="alertdialog"]')), null);
});

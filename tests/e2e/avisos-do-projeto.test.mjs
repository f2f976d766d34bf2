// What a project's folder holds that does not read is said where the project
// is shown, on the real executable: a projeto.json with a bad value names its
// file and the value while the rest of it applies, until it is mended; a
// folder that is no repository is marked on its tab; a project deleted
// between two starts is told until read and leaves the recent projects; the task
// types, model and effort that did not read are named in the notice and in
// the maestro settings.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';

import { abrirPeloBridge, esperar, fotografar, iniciar, invocar, permitirComandos } from './ambiente.mjs';

let app;
after(async () => {
  await app?.parar();
});

const aviso = () =>
  app.driver.executeScript(() => document.querySelector('[data-testid="aviso-projeto-texto"]')?.textContent ?? null);
const marcas = () =>
  app.driver.executeScript(() =>
    [...document.querySelectorAll('[role="tab"]')].map((t) => [t.dataset.projetoId, !!t.querySelector('[data-testid="sem-git"]')]),
  );
const clicarAba = (id) => app.driver.findElement(By.css(`[role="tab"][data-projeto-id="${id}"]`)).click();

function pasta(nome, { git = false } = {}) {
  const caminho = join(app.env.MORVIK_E2E_PASTA, 'projetos', nome);
  mkdirSync(caminho, { recursive: true });
  if (git) execFileSync('git', ['init', '-q', caminho]);
  return caminho;
}

test('a bad projeto.json is named on its project until mended, and a folder without git is marked', async () => {
  app = await iniciar();
  await app.driver.manage().window().setRect({ x: 0, y: 0, width: 1280, height: 800 });
  const beta = pasta('beta', { git: true });
  const arquivo = join(beta, '.morvik', 'projeto.json');
  mkdirSync(join(beta, '.morvik'));
  writeFileSync(arquivo, '{\n  "agentePadrao": "codex",\n  "copiar": ".env"\n}\n');
  const gama = pasta('gama');

  const primeiro = await abrirPeloBridge(app.driver, gama);
  const ws = await abrirPeloBridge(app.driver, beta);
  // The agent the file chooses waits for the user's word, given in the window.
  await permitirComandos(app.driver);
  const idBeta = ws.active;
  const idGama = primeiro.active;
  // The value that did read still applies: the first pane runs the agent the file names.
  assert.equal(ws.tabs.find((t) => t.project.id === idBeta).layout.agent, 'codex');
  const texto = await esperar(aviso);
  assert.equal(
    texto,
    `${arquivo}: estes valores foram ignorados, o resto do arquivo vale.\n` +
      'copiar inválido em projeto.json: precisa ser uma lista de textos, veio ".env" (ignorado)',
  );
  // The marks come once git has read the folders.
  const marcado = JSON.stringify([[String(idGama), true], [String(idBeta), false]]);
  assert.ok(await esperar(async () => JSON.stringify(await marcas()) === marcado), JSON.stringify(await marcas()));
  await fotografar(app.driver, 'aviso-projeto.png');

  // Mended, the file reads again when its project is shown again.
  writeFileSync(arquivo, '{"agentePadrao": "codex"}');
  await clicarAba(idGama);
  assert.equal(await esperar(async () => (await aviso()) === null), true);
  await clicarAba(idBeta);
  await esperar(async () => (await invocar(app.driver, 'workspace')).ok.active === idBeta);
  assert.equal(await esperar(async () => (await aviso()) === null), true);

  // Broken again while the window was elsewhere: coming back to it reads it.
  writeFileSync(arquivo, '{"agentePadrao": "codex",, }');
  await app.driver.executeScript(() => window.dispatchEvent(new Event('focus')));
  assert.equal(
    await esperar(aviso),
    `${arquivo} não foi lido; o projeto segue com os padrões.\nprojeto.json inválido: a chave precisa ser um texto entre aspas na linha 1, coluna 26`,
  );
});

test('a project deleted between two starts is told until read and leaves the recent list', async () => {
  const delta = pasta('delta');
  const epsilon = pasta('epsilon');
  await abrirPeloBridge(app.driver, delta);
  await abrirPeloBridge(app.driver, epsilon);
  await app.driver.executeScript(() => document.querySelector('[data-testid="fechar-janela"]').click()).catch(() => {});
  assert.equal((await esperar(() => app.ler('morvik.saida'), 30000))?.trim(), '0', app.ler('morvik.stderr') ?? '');
  const casa = app.env.MORVIK_E2E_PASTA;
  await app.parar({ manterCasa: true });
  rmSync(delta, { recursive: true });

  app = await iniciar({ casa });
  const avisos = () => app.driver.executeScript(() => [...document.querySelectorAll('[data-testid="aviso-sumidos"] li')]
    .map((l) => l.textContent.trim()));
  const dito = `A pasta de delta não existe mais (${delta}). O projeto saiu das abas e dos recentes.`;
  assert.deepEqual(await esperar(async () => ((await avisos()).length ? avisos() : null)), [dito]);
  await fotografar(app.driver, 'aviso-projeto-sumido.png');
  const nomes = async (cmd) => (await invocar(app.driver, cmd)).ok;
  assert.ok(!(await nomes('workspace')).tabs.some((t) => t.project.name === 'delta'));
  assert.ok(!(await nomes('projetos_recentes')).some((p) => p.name === 'delta'));
  assert.ok((await nomes('projetos_recentes')).some((p) => p.name === 'epsilon'));

  // Unread, a fresh page tells it again; read, it is gone, and a fresh page says nothing more.
  const recarregar = async () => {
    await app.driver.navigate().refresh();
    await esperar(() => app.driver.executeScript(() => !!document.querySelector('zd-barra-topo')).catch(() => false));
  };
  await recarregar();
  assert.deepEqual(await esperar(async () => ((await avisos()).length ? avisos() : null)), [dito]);
  await app.driver.findElement(By.css('[data-testid="aviso-sumidos"] button')).click();
  assert.ok(await esperar(async () => (await avisos()).length === 0), 'o aviso não saiu ao ser lido');
  await recarregar();
  assert.deepEqual(await invocar(app.driver, 'projetos_sumidos'), { ok: [] });
  assert.deepEqual(await avisos(), []);
  assert.deepEqual(await invocar(app.driver, 'open_project', { path: delta }), {
    erro: `A pasta ${delta} não existe mais. Escolha outra.`,
  });
  const nunca = join(casa, 'projetos', 'nunca-existiu');
  assert.deepEqual(await invocar(app.driver, 'open_project', { path: nunca }), { erro: `A pasta ${nunca} não foi encontrada.` });
});

test('the task types, model and effort that did not read are named in the notice and beside the types', async () => {
  const zeta = pasta('zeta', { git: true });
  const arquivo = join(zeta, '.morvik', 'projeto.json');
  mkdirSync(join(zeta, '.morvik'));
  writeFileSync(arquivo, JSON.stringify({
    tipos: [
      { nome: 'Revisão', agente: 'claude' }, { nome: 'revisão ', descricao: 'pelo codex', agente: 'codex' }, { nome: 'B', agente: 'Claude' },
    ],
    maestroEsforco: 'Medium',
  }, null, 2));
  const projectId = (await abrirPeloBridge(app.driver, zeta)).active;
  const naoLidos = [
    'tipos: item 2 "revisão " repete o nome do item 1 em projeto.json (ignorado)',
    'tipos: item 3 "B": agente desconhecido "Claude" (use "claude", "codex", "antigravity" ou "opencode"; ignorado)',
    'maestroEsforco inválido em projeto.json: "Medium" (use "low", "medium" ou "high"; ignorado)',
  ];
  assert.equal(await esperar(aviso), [`${arquivo}: estes valores foram ignorados, o resto do arquivo vale.`, ...naoLidos].join('\n'));
  await fotografar(app.driver, 'aviso-projeto-maestro.png');

  await app.driver.actions().keyDown(Key.CONTROL).sendKeys(',').keyUp(Key.CONTROL).perform();
  const aba = await esperar(() => app.driver.findElements(By.css('zd-preferences button[role="tab"][data-aba="projeto"]')).then((l) => l[0]));
  assert.ok(aba, 'as preferências não mostraram o maestro deste projeto');
  await app.driver.executeScript((e) => e.scrollIntoView({ block: 'start' }), aba);
  await aba.click();
  const aoLado = () => app.driver.executeScript(() =>
    [...document.querySelectorAll('zd-maestro-menu [data-problemas-projeto] li')].map((l) => l.textContent.trim()));
  assert.deepEqual(await esperar(async () => ((await aoLado()).length ? aoLado() : null)), naoLidos);
  await fotografar(app.driver, 'preferencias-maestro-nao-lidos.png');
  assert.deepEqual((await invocar(app.driver, 'maestro_config_ler', { projectId })).ok.projeto.tipos.map((t) => t.nome), ['Revisão']);
});

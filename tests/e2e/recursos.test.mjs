// The features the real executable offers the page: every one the application
// has, each with its control on screen, and using the main window's screens
// never gets a command answered "not found".
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';

import { abrirPeloBridge, espiarComandos, esperar, iniciar, invocar } from './ambiente.mjs';

let app;
before(async () => {
  app = await iniciar();
});
after(async () => {
  await app?.parar();
});

const existe = (css) => app.driver.executeScript((s) => !!document.querySelector(s), css);

test('the overview, a pane and the preferences call no command without a body and show the control of every feature', async () => {
  const { driver } = app;
  const pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', 'recursos');
  mkdirSync(pasta, { recursive: true });
  const ws = await abrirPeloBridge(driver, pasta);
  const pane = ws.tabs.find((x) => x.project.id === ws.active).layout.id;
  // Each feature is on only while every command it needs has a body in the back end.
  const { ok: recursos } = await invocar(driver, 'recursos');
  assert.deepEqual(recursos, {
    maestro: true, medidor: true, uso: true, anexos: true, ditado: true, navegador: true, atualizacao: true, diagnostico: true,
  });
  for (const chip of ['Nova missão', 'Uso e custo']) {
    assert.ok(await esperar(() => existe(`zd-barra-topo [aria-label="${chip}"]`)), `a barra do topo não mostra "${chip}"`);
  }
  await espiarComandos(driver);

  await driver.findElement(By.css(`zd-terminal[data-pane="${pane}"]`)).click();
  await driver.actions().keyDown(Key.CONTROL).keyDown(Key.ALT).sendKeys('0').keyUp(Key.ALT).keyUp(Key.CONTROL).perform();
  assert.ok(await esperar(() => existe('zd-overview')), 'a visão geral não abriu');
  await driver.actions().sendKeys(Key.ESCAPE).perform();
  assert.ok(await esperar(async () => !(await existe('zd-overview'))), 'a visão geral não fechou');

  await driver.actions().keyDown(Key.CONTROL).sendKeys(',').keyUp(Key.CONTROL).perform();
  assert.ok(await esperar(() => existe('zd-preferences')), 'as preferências não abriram');
  assert.ok(await esperar(() => existe('[data-testid="medidor"]')), 'as preferências não mostram o medidor');
  await driver.actions().sendKeys(Key.ESCAPE).perform();
  assert.ok(await esperar(async () => !(await existe('zd-preferences'))), 'as preferências não fecharam');

  // A new pane asks what its terminal and its buttons need.
  await driver.findElement(By.css('zd-barra-topo [aria-label="Paleta de comandos"]')).click();
  const busca = await esperar(() => driver.findElements(By.css('[data-testid="paleta-busca"]')).then((l) => l[0]));
  await busca.sendKeys('dividir painel ao lado', Key.ENTER);
  assert.ok(await esperar(() => driver.executeScript(() => document.querySelectorAll('zd-terminal[data-pane]').length === 2)),
    'o painel novo não apareceu');

  // Whatever these screens asked was answered by a body of its own.
  const vistos = await esperar(async () => {
    const todos = await driver.executeScript(() => window.__e2eComandos);
    return todos.length > 0 ? todos : null;
  });
  assert.ok(vistos, 'nenhum comando foi visto');
  const semCorpo = vistos.filter((c) => /^Command \S+ not found$/.test(c.erro ?? ''));
  assert.deepEqual(semCorpo.map((c) => c.cmd), []);
});

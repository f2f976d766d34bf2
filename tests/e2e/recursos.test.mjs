// What the UI does with a feature the back end lacks, on the real executable:
// the controls that need it stay hidden, and using the main window's screens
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

test('the overview, a pane and the preferences call no command without a body and show no control of an absent feature', async () => {
  const { driver } = app;
  const pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', 'recursos');
  mkdirSync(pasta, { recursive: true });
  const ws = await abrirPeloBridge(driver, pasta);
  const pane = ws.tabs.find((x) => x.project.id === ws.active).layout.id;
  const { ok: recursos } = await invocar(driver, 'recursos');
  await espiarComandos(driver);

  await driver.findElement(By.css(`zd-terminal[data-pane="${pane}"]`)).click();
  await driver.actions().keyDown(Key.CONTROL).keyDown(Key.ALT).sendKeys('0').keyUp(Key.ALT).keyUp(Key.CONTROL).perform();
  assert.ok(await esperar(() => existe('zd-overview')), 'a visão geral não abriu');
  await driver.actions().sendKeys(Key.ESCAPE).perform();
  assert.ok(await esperar(async () => !(await existe('zd-overview'))), 'a visão geral não fechou');

  await driver.actions().keyDown(Key.CONTROL).sendKeys(',').keyUp(Key.CONTROL).perform();
  assert.ok(await esperar(() => existe('zd-preferences')), 'as preferências não abriram');
  // The meter's switch is there exactly when its back end is.
  assert.equal(await esperar(async () => (await existe('[data-testid="medidor"]')) === recursos.medidor), true,
    `medidor: ${recursos.medidor}`);
  await driver.actions().sendKeys(Key.ESCAPE).perform();
  assert.ok(await esperar(async () => !(await existe('zd-preferences'))), 'as preferências não fecharam');

  // A new pane asks what its terminal and its buttons need.
  await driver.findElement(By.css('zd-barra-topo [aria-label="Paleta de comandos"]')).click();
  const busca = await esperar(() => driver.findElements(By.css('[data-testid="paleta-busca"]')).then((l) => l[0]));
  await busca.sendKeys('dividir painel ao lado', Key.ENTER);
  assert.ok(await esperar(() => driver.executeScript(() => document.querySelectorAll('zd-terminal[data-pane]').length === 2)),
    'o painel novo não apareceu');
  if (!recursos.navegador) assert.equal(await existe('zd-painel button.chrome'), false);

  // Whatever these screens asked was answered by a body of its own.
  const vistos = await esperar(async () => {
    const todos = await driver.executeScript(() => window.__e2eComandos);
    return todos.length > 0 ? todos : null;
  });
  assert.ok(vistos, 'nenhum comando foi visto');
  const semCorpo = vistos.filter((c) => /^Command \S+ not found$/.test(c.erro ?? ''));
  assert.deepEqual(semCorpo.map((c) => c.cmd), []);
});

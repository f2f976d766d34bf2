// A link a program prints whose text reads one address and leads to another
// opens nothing until the user, shown where it leads, says so.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';

import { abrirShell, esperar, espiarComandos, fotografar, iniciar } from './ambiente.mjs';

let app;
before(async () => {
  app = await iniciar();
});
after(async () => {
  await app?.parar();
});

const alvo = () => app.driver.executeScript(() => document.querySelector('zd-abrir-link [data-alvo-do-link]')?.textContent ?? null);

test('an OSC 8 link that shows another address asks first, showing where it leads; Escape opens nothing', async () => {
  const { pane, tela } = await abrirShell(app, 'link');
  const { driver } = app;
  const terminal = await driver.findElement(By.css(`zd-terminal[data-pane="${pane}"]`));
  await terminal.click();
  await driver.actions().sendKeys("clear; printf '\\e]8;;https://evil.example/\\e\\\\https://docs.example.com\\e]8;;\\e\\\\\\n'", Key.ENTER).perform();
  assert.ok(await esperar(async () => (await tela()).split('\n')[0] === 'https://docs.example.com'), await tela());

  // The middle of the link's fifth cell, on the first row of the screen.
  const screen = await terminal.findElement(By.css('.xterm-screen'));
  const celula = await driver.executeScript((p) => {
    const r = document.querySelector(`zd-terminal[data-pane="${p}"] .xterm-screen`).getBoundingClientRect();
    const { cols, rows } = window.__morvikTerminais.tamanho(p);
    return { largura: r.width / cols, altura: r.height / rows, meio: { x: r.width / 2, y: r.height / 2 } };
  }, pane);
  const x = Math.round(4.5 * celula.largura - celula.meio.x);
  const y = Math.round(0.5 * celula.altura - celula.meio.y);
  await driver.actions().move({ origin: screen, x, y }).perform();
  // The pointer turns into a hand once the widget knows a link is under it.
  assert.ok(await esperar(() => screen.getAttribute('class').then((c) => c.includes('xterm-cursor-pointer'))), 'no link under the pointer');
  await espiarComandos(driver);
  await driver.actions().click().perform();

  assert.equal(await esperar(alvo), 'https://evil.example/');
  await fotografar(driver, 'link-do-programa.png');
  await driver.actions().sendKeys(Key.ESCAPE).perform();
  assert.ok(await esperar(async () => (await alvo()) === null), 'the question stayed');
  const vistos = await driver.executeScript(() => window.__e2eComandos.map((c) => c.cmd));
  assert.deepEqual(vistos.filter((c) => c.includes('open_url')), []);
});

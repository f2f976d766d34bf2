// Alt+Shift+P on the real executable, pressed on the display as from another
// program: the newest screenshot of the Pictures folder is attached to the pane
// clicked last.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { By } from 'selenium-webdriver';

import { abrirShell, esperar, iniciar, teclar, telaCorrida } from './ambiente.mjs';

let app;
before(async () => {
  app = await iniciar();
});
after(async () => {
  await app?.parar();
});

test('Alt+Shift+P attaches the newest screenshot to the pane clicked last', async () => {
  const { pane, tela, projeto } = await abrirShell(app, 'prints');

  const prints = join(app.env.HOME, 'Pictures', 'Screenshots');
  mkdirSync(prints, { recursive: true });
  writeFileSync(join(prints, 'Captura de tela antiga.png'), 'antiga');
  const meioMinuto = Date.now() / 1000 - 30;
  utimesSync(join(prints, 'Captura de tela antiga.png'), meioMinuto, meioMinuto);
  writeFileSync(join(prints, 'Captura de tela nova.png'), 'nova');
  writeFileSync(join(prints, 'animacao.gif'), 'gif');

  await app.driver.findElement(By.css(`zd-terminal[data-pane="${pane}"]`)).click();
  await app.driver.actions().sendKeys('ls ').perform();
  teclar(app, 'alt+shift+p');

  const raiz = join(projeto.path, '.morvik', 'anexos');
  const esperado = new RegExp(`# ls ${raiz}/(\\d{8}-\\d{6}-Captura-de-tela-nova\\.png)\\s*$`);
  let achado = null;
  await esperar(async () => (achado = esperado.exec(await telaCorrida(tela))));
  assert.ok(achado, `o print não foi anexado:\n${await tela()}`);
  assert.equal(readFileSync(join(raiz, achado[1]), 'utf8'), 'nova');
});

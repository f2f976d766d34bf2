// The sharing window on the real executable: opened from the palette, it shows
// the shared project's panes on the same terminals, follows the main window's
// layout, takes typing, pastes without running what follows a paste marker,
// keeps the main window from resizing mirrored panes, opens no link a program
// prints, and closes when the share ends.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';

import {
  abrirPeloBridge, areaDeTransferencia, colarMarcadorSemRodar, comandosVistos, espiarComandos, esperar, iniciar, invocar,
} from './ambiente.mjs';

let app;
let principal;
let compartilhada = null;
let projeto;
let area;
before(async () => {
  app = await iniciar();
  area = areaDeTransferencia(app);
  principal = await app.driver.getWindowHandle();
});
after(async () => {
  area?.soltar();
  await app?.parar();
});

async function naJanela(handle, corpo) {
  await app.driver.switchTo().window(handle);
  try {
    return await corpo();
  } finally {
    await app.driver.switchTo().window(principal);
  }
}
const paineisNaPagina = () => app.driver.executeScript(() =>
  [...document.querySelectorAll('zd-terminal[data-pane]')].map((e) => e.dataset.pane));
const tela = (pane) => app.driver.executeScript((p) => window.__morvikTerminais?.tela(p) ?? '', pane);

test('sharing a project from the palette opens its sharing window', async () => {
  const pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', 'delta');
  mkdirSync(pasta, { recursive: true });
  const ws = await abrirPeloBridge(app.driver, pasta);
  projeto = ws.tabs.find((x) => x.project.id === ws.active);
  await app.driver.findElement(By.css('zd-barra-topo [aria-label="Paleta de comandos"]')).click();
  const busca = await esperar(() => app.driver.findElements(By.css('[data-testid="paleta-busca"]')).then((l) => l[0]));
  await busca.sendKeys('compartilhar', Key.ENTER);
  compartilhada = await esperar(async () => (await app.driver.getAllWindowHandles()).find((h) => h !== principal) ?? null);
  assert.ok(compartilhada, 'a janela de compartilhamento não abriu');
  await naJanela(compartilhada, async () => {
    assert.match(await app.driver.getCurrentUrl(), new RegExp(`janela=compartilhar&projeto=${projeto.project.id}$`));
    assert.equal(await esperar(() => app.driver.executeScript(() => document.querySelector('app-root span.truncate')?.textContent)),
      'Compartilhando: delta');
  });
});

test('the sharing window shows the shared panes read-only, and the main window marks them mirrored', async () => {
  assert.ok(compartilhada, 'sem janela de compartilhamento');
  await naJanela(compartilhada, async () => {
    assert.deepEqual(await esperar(async () => ((await paineisNaPagina()).length ? paineisNaPagina() : null)), [projeto.layout.id]);
    // No program selector and no close button on a shared pane.
    assert.equal(await app.driver.executeScript(() => document.querySelectorAll('zd-painel select, zd-painel .fechar').length), 0);
  });
  assert.ok(await esperar(() => app.driver.executeScript(() => document.querySelector('zd-painel')?.textContent.includes('espelhado'))));
});

test('typing in the sharing window reaches the terminal and the main window sends it no size', async () => {
  assert.ok(compartilhada, 'sem janela de compartilhamento');
  const pane = projeto.layout.id;
  await espiarComandos(app.driver);
  await naJanela(compartilhada, async () => {
    await app.driver.findElement(By.css(`zd-terminal[data-pane="${pane}"]`)).click();
    await app.driver.actions().sendKeys('printf "par%s\\n" tilhado', Key.ENTER).perform();
    await esperar(async () => /^partilhado$/m.test(await tela(pane)));
  });
  // The same terminal: the main window's widget shows the output too.
  assert.ok(await esperar(async () => /^partilhado$/m.test(await tela(pane))), await tela(pane));
  const tamanho = () => app.driver.executeScript((p) => window.__morvikTerminais.tamanho(p), pane);
  const antes = await tamanho();
  const { width, height } = await app.driver.manage().window().getRect();
  await app.driver.manage().window().setRect({ width: width - 200, height: height - 120 });
  // The main window fits its widget to the smaller pane, and keeps that size to itself.
  assert.ok(await esperar(async () => (await tamanho()).cols < antes.cols), 'o terminal da janela principal não se ajustou');
  const doPrincipal = (await comandosVistos(app.driver, 'pty_resize')).filter((c) => c.args.pane === pane);
  assert.deepEqual(doPrincipal, []);
});

test('a paste in the sharing window with an end-of-paste marker runs nothing', async () => {
  assert.ok(compartilhada, 'sem janela de compartilhamento');
  const pane = projeto.layout.id;
  const colar = () =>
    app.driver.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys('v').keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
  await naJanela(compartilhada, () => colarMarcadorSemRodar(app, { area, pane, tela: () => tela(pane), colar }));
});

test('a link the program prints in the sharing window opens nothing', async () => {
  assert.ok(compartilhada, 'sem janela de compartilhamento');
  const pane = projeto.layout.id;
  await naJanela(compartilhada, async () => {
    const { driver } = app;
    // The widget's own handler would ask through confirm() and then window.open().
    await driver.executeScript(() => {
      window.__e2eAberturas = [];
      window.confirm = (texto) => (window.__e2eAberturas.push(`confirm ${texto}`), true);
      window.open = (...a) => (window.__e2eAberturas.push(`open ${a.join(' ')}`), null);
    });
    await driver.findElement(By.css(`zd-terminal[data-pane="${pane}"]`)).click();
    await driver.actions().sendKeys("clear; printf '\\033]8;;https://exemplo.invalid/\\033\\\\LINK%s\\033]8;;\\033\\\\\\n' AQUI",
      Key.ENTER).perform();
    const linhas = await esperar(async () => {
      const l = (await tela(pane)).split('\n');
      return l.some((x) => /^LINKAQUI$/.test(x)) ? l : null;
    });
    assert.ok(linhas, await tela(pane));
    const { cols, rows } = await driver.executeScript((p) => window.__morvikTerminais.tamanho(p), pane);
    // Just after the clear nothing has scrolled, so a line's index is its row on screen.
    assert.equal(linhas.length, rows);
    const linha = linhas.findIndex((x) => x === 'LINKAQUI');
    const grade = await driver.findElement(By.css(`zd-terminal[data-pane="${pane}"] .xterm-screen`));
    const { width, height } = await grade.getRect();
    const x = Math.round(2.5 * (width / cols) - width / 2);
    const y = Math.round((linha + 0.5) * (height / rows) - height / 2);
    await driver.actions().move({ origin: grade, x, y }).perform();
    // The widget found the link under the pointer: the click below lands on it.
    assert.ok(await esperar(() => driver.executeScript((p) =>
      !!document.querySelector(`zd-terminal[data-pane="${p}"] .xterm-cursor-pointer`), pane)), 'o link não foi reconhecido');
    // The widget activates a link within the release's own handler.
    await driver.actions().press().release().perform();
    assert.deepEqual(await driver.executeScript(() => window.__e2eAberturas), []);
  });
});

test('splitting a pane in the main window shows the new pane in the sharing window', async () => {
  assert.ok(compartilhada, 'sem janela de compartilhamento');
  await app.driver.findElement(By.css('zd-barra-topo [aria-label="Paleta de comandos"]')).click();
  const busca = await esperar(() => app.driver.findElements(By.css('[data-testid="paleta-busca"]')).then((l) => l[0]));
  await busca.sendKeys('dividir painel ao lado', Key.ENTER);
  const noPrincipal = await esperar(async () => ((await paineisNaPagina()).length === 2 ? paineisNaPagina() : null));
  assert.ok(noPrincipal, 'a divisão não apareceu na janela principal');
  await naJanela(compartilhada, async () => {
    const la = await esperar(async () => ((await paineisNaPagina()).length === 2 ? paineisNaPagina() : null));
    assert.deepEqual(la, noPrincipal);
  });
});

test('leaving the share closes the sharing window', async () => {
  // compartilhar_fechar comes with compartilhar_abrir; probing it would end the share.
  assert.ok(compartilhada, 'sem janela de compartilhamento');
  await app.driver.switchTo().window(compartilhada);
  await app.driver.findElement(By.xpath('//button[normalize-space()="Sair"]')).click();
  const confirmar = await esperar(() => app.driver.findElements(By.css('zd-confirm button')).then((l) => l.at(-1)));
  await confirmar.click().catch(() => {});
  await app.driver.switchTo().window(principal);
  assert.ok(await esperar(async () => (await app.driver.getAllWindowHandles()).length === 1), 'a janela continuou aberta');
  // The main window stops marking the pane as mirrored.
  assert.ok(await esperar(() => app.driver.executeScript(() => !document.querySelector('zd-painel')?.textContent.includes('espelhado'))));
});

// The project's commands question holds the keyboard it was given, on the
// real executable: from its own element, its text and its buttons, Tab and
// Shift+Tab (which the window's web view reports with no key name) stay in
// it, and a Space typed at any of its stops opens nothing behind it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { By, Key } from 'selenium-webdriver';

import { abrirPeloBridge, comandosVistos, dialogoDeComandos, esperar, espiarComandos, fotografar, iniciar } from './ambiente.mjs';

const FALSOS = join(dirname(fileURLToPath(import.meta.url)), '../fakes/agents');
const falsos = mkdtempSync(join(tmpdir(), 'morvik-e2e-pergunta-'));

let app;
before(async () => {
  app = await iniciar({ env: { PATH: `${FALSOS}/bin:${process.env.PATH}`, MORVIK_FAKE_AGENT_DIR: falsos } });
});
after(async () => {
  await app?.parar();
  rmSync(falsos, { recursive: true, force: true });
});

/** A repository whose projeto.json chooses the first pane's agent: opened, it asks at once. */
function repositorio(nome) {
  const pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', nome);
  mkdirSync(join(pasta, '.morvik'), { recursive: true });
  execFileSync('git', ['init', '-q', '-b', 'main', pasta]);
  writeFileSync(join(pasta, '.morvik', 'projeto.json'), JSON.stringify({ agentePadrao: 'opencode' }));
  return pasta;
}

/** Where the keyboard is: one of the question's buttons by its label, the question itself, or what else holds it. */
const foco = (driver) => driver.executeScript(() => {
  const a = document.activeElement;
  if (!a?.closest('zd-confirmar-comandos')) return `fora: ${a?.tagName} ${a?.textContent?.trim().slice(0, 40) ?? ''}`;
  return a.matches('button') ? a.textContent.trim() : a.getAttribute('data-dialogo');
});
/** The overlays, popovers and dialogs on screen besides the question. */
const abertos = (driver) => driver.executeScript(() => [
  'zd-avisos-popover', 'zd-limites-popover', 'zd-palette', 'zd-preferences', 'zd-overview', 'zd-usage', 'zd-atalhos', 'zd-diagnostico', 'zd-confirm',
].filter((s) => document.querySelector(s)));

test('from its element, its text and its buttons, Tab and Shift+Tab stay in the question, and Space there opens nothing', async () => {
  const { driver } = app;
  await abrirPeloBridge(driver, repositorio('alheio'));
  assert.ok(await esperar(() => dialogoDeComandos(driver), 30000), 'a pergunta não apareceu');
  await espiarComandos(driver);
  const BOTOES = ['Não permitir', 'Permitir e rodar'];
  const rodada = async (de, tecla) => {
    const paradas = [];
    for (let i = 0; i < 8; i += 1) {
      await driver.actions().keyDown(Key.SHIFT).sendKeys(tecla).keyUp(Key.SHIFT).perform();
      paradas.push(await foco(driver));
      // Space on a button answers; anywhere else in the question it answers nothing.
      if (!BOTOES.includes(paradas.at(-1))) await driver.actions().sendKeys(' ').perform();
    }
    return [de, paradas];
  };

  // Its key brings the keyboard onto the question itself.
  await driver.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys('a').keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
  assert.ok(await esperar(async () => (await foco(driver)) === 'comandos-do-projeto'), await foco(driver));
  await driver.actions().sendKeys(' ').perform();
  const vistas = [await rodada('its element', Key.TAB)];
  // A click on its text.
  await driver.findElement(By.css('zd-confirmar-comandos [data-tecla]')).click();
  vistas.push(await rodada('its text', Key.TAB));
  await fotografar(driver, 'pergunta-teclado.png');

  const ida = ['Permitir e rodar', 'Não permitir'];
  assert.deepEqual(vistas, [['its element', [...ida, ...ida, ...ida, ...ida]], ['its text', [...ida, ...ida, ...ida, ...ida]]]);
  assert.deepEqual(await abertos(driver), []);
  assert.ok(await dialogoDeComandos(driver), 'a pergunta fechou');
  assert.deepEqual(await comandosVistos(driver, 'comandos_do_projeto_confirmar'), []);
});

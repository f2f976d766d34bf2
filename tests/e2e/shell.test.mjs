// The main window's shell on the real executable: the empty state and its
// recent projects, project tabs, their reordering, the palette, the language
// switch and the window buttons.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';

import {
  abrirPeloBridge, comandosVistos, esperar, espiarComandos, fotografar, gerenciarJanelas, iniciar, invocar, minimizarEVoltar,
} from './ambiente.mjs';

let app;
let pastas;
let gerenciador;
before(async () => {
  app = await iniciar();
  pastas = ['alfa', 'beta'].map((nome) => {
    const pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', nome);
    mkdirSync(pasta, { recursive: true });
    return pasta;
  });
});
after(async () => {
  gerenciador?.kill();
  await app?.parar();
});

const texto = (css) => app.driver.executeScript((s) => document.querySelector(s)?.textContent?.trim() ?? null, css);
const nomesDasAbas = () => app.driver.executeScript(() =>
  [...document.querySelectorAll('[data-testid="abas"] [role="tab"] span.truncate')].map((e) => e.textContent.trim()));
const ordemNoBackEnd = async () => (await invocar(app.driver, 'workspace')).ok.tabs.map((t) => t.project.name);

test('the empty state shows the guide and the open button', async () => {
  await esperar(() => texto('zd-tela-vazia h1'));
  assert.equal(await texto('zd-tela-vazia h1'), 'Morvik');
  assert.equal(await texto('[data-testid="abrir-projeto"]'), 'Abrir projeto…');
  assert.match(await texto('zd-tela-vazia p'), /^Escolha a pasta de um projeto\./);
});

test('opening projects adds their tabs', async () => {
  await abrirPeloBridge(app.driver, pastas[0]);
  assert.deepEqual(await esperar(async () => ((await nomesDasAbas()).length === 1 ? nomesDasAbas() : null)), ['alfa']);
  await abrirPeloBridge(app.driver, pastas[1]);
  assert.deepEqual(await esperar(async () => ((await nomesDasAbas()).length === 2 ? nomesDasAbas() : null)), ['alfa', 'beta']);
  // A wide terminal must not push the shell past the window: the window buttons stay in view.
  assert.deepEqual(await app.driver.executeScript(() => {
    const caixa = document.querySelector('[data-testid="fechar-janela"]').getBoundingClientRect();
    return { dentro: caixa.right <= innerWidth, largura: document.documentElement.scrollWidth <= innerWidth };
  }), { dentro: true, largura: true });
  await fotografar(app.driver, 'shell-dois-projetos.png');
});

test('dragging the first tab after the second reorders them in the back end', async () => {
  const abas = await app.driver.findElements(By.css('[data-testid="abas"] [role="tab"]'));
  assert.equal(abas.length, 2);
  await espiarComandos(app.driver);
  const segunda = await abas[1].getRect();
  await app.driver.actions({ async: true })
    .move({ origin: abas[0] })
    .press()
    .move({ origin: abas[0], x: 10, y: 0 })
    .move({ x: Math.round(segunda.x + segunda.width - 4), y: Math.round(segunda.y + segunda.height / 2) })
    .release()
    .perform();
  assert.deepEqual(await esperar(async () => {
    const ordem = await ordemNoBackEnd();
    return ordem[0] === 'beta' ? ordem : null;
  }), ['beta', 'alfa']);
  assert.deepEqual(await nomesDasAbas(), ['beta', 'alfa']);
  assert.equal((await comandosVistos(app.driver, 'tabs_reorder')).length, 1);
});

test('the palette query "fechar proj" and Enter close the active project', async () => {
  const antes = await ordemNoBackEnd();
  const ativo = (await invocar(app.driver, 'workspace')).ok;
  const nomeAtivo = ativo.tabs.find((x) => x.project.id === ativo.active).project.name;
  await app.driver.findElement(By.css('zd-barra-topo [aria-label="Paleta de comandos"]')).click();
  const busca = await esperar(() => app.driver.findElements(By.css('[data-testid="paleta-busca"]')).then((l) => l[0]));
  await busca.sendKeys('fechar proj', Key.ENTER);
  const depois = await esperar(async () => {
    const ordem = await ordemNoBackEnd();
    return ordem.length === antes.length - 1 ? ordem : null;
  });
  assert.deepEqual(depois, antes.filter((n) => n !== nomeAtivo));
  assert.deepEqual(await esperar(async () => ((await nomesDasAbas()).length === depois.length ? nomesDasAbas() : null)), depois);
});

test('with every project closed the empty state lists them newest first, and a click opens one again', async () => {
  // The palette closes the active project; what the previous check left open goes the same way.
  while ((await ordemNoBackEnd()).length > 0) {
    const antes = (await ordemNoBackEnd()).length;
    await app.driver.findElement(By.css('zd-barra-topo [aria-label="Paleta de comandos"]')).click();
    const busca = await esperar(() => app.driver.findElements(By.css('[data-testid="paleta-busca"]')).then((l) => l[0]));
    await busca.sendKeys('fechar proj', Key.ENTER);
    assert.ok(await esperar(async () => (await ordemNoBackEnd()).length === antes - 1), 'o projeto não fechou');
  }
  const recentes = () => app.driver.executeScript(() =>
    [...document.querySelectorAll('zd-tela-vazia [aria-label="Projetos recentes"] button')]
      .map((b) => ({ nome: b.textContent.trim(), caminho: b.title })));
  const lista = await esperar(async () => ((await recentes()).length === 2 ? recentes() : null));
  assert.deepEqual(lista, [{ nome: 'beta', caminho: pastas[1] }, { nome: 'alfa', caminho: pastas[0] }]);

  await app.driver.findElement(By.xpath('//zd-tela-vazia//button[normalize-space()="alfa"]')).click();
  assert.deepEqual(await esperar(async () => ((await nomesDasAbas()).length === 1 ? nomesDasAbas() : null)), ['alfa']);
  const ws = (await invocar(app.driver, 'workspace')).ok;
  assert.deepEqual(ws.tabs.map((t) => t.project.path), [pastas[0]]);
  assert.equal(ws.active, ws.tabs[0].project.id);
});

test('choosing English in the preferences changes the visible texts', async () => {
  const rotulo = () => app.driver.executeScript(() =>
    document.querySelector('zd-barra-topo [role="status"] button')?.getAttribute('aria-label'));
  assert.equal(await rotulo(), 'Paleta de comandos');
  await app.driver.actions().keyDown(Key.CONTROL).sendKeys(',').keyUp(Key.CONTROL).perform();
  const idioma = await esperar(() => app.driver.findElements(By.css('[data-testid="idioma"]')).then((l) => l[0]));
  await idioma.findElement(By.css('option[value="en"]')).click();
  assert.equal(await esperar(async () => ((await rotulo()) === 'Command palette' ? rotulo() : null)), 'Command palette');
  assert.equal((await invocar(app.driver, 'settings_get')).ok.idiomaResolvido, 'en');
  // Back to Portuguese, so the checks after this one read the starting texts.
  await app.driver.findElement(By.css('[data-testid="idioma"] option[value="pt"]')).click();
  await esperar(async () => (await rotulo()) === 'Paleta de comandos');
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  assert.ok(await esperar(() => app.driver.executeScript(() => !document.querySelector('zd-preferences'))), 'Escape não fechou as preferências');
});

test('the window buttons minimise and close the window', async () => {
  gerenciador = await gerenciarJanelas(app);
  await minimizarEVoltar(app, '[data-testid="minimizar"]');

  // The program ends while the click is answered, which takes the driver's session with it.
  await app.driver.findElement(By.css('[data-testid="fechar-janela"]')).click().catch(() => {});
  const saida = await esperar(() => app.ler('morvik.saida'), 30000);
  assert.equal(saida?.trim(), '0', app.ler('morvik.stderr') ?? '');
  assert.doesNotMatch(app.ler('morvik.stderr') ?? '', /AddressSanitizer|runtime error/);
});

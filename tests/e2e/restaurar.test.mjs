// A split layout, a dragged divider and a pane's output survive a restart of
// the real executable on the same home. Runs once the pane and layout commands
// are in.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';

import { abrirPeloBridge, esperar, iniciar, invocar } from './ambiente.mjs';


let app;
after(async () => {
  await app?.parar();
});

const tela = (p) => app.driver.executeScript((x) => window.__morvikTerminais?.tela(x) ?? '', p);
const layoutAtivo = async () => {
  const ws = (await invocar(app.driver, 'workspace')).ok;
  return ws.tabs.find((x) => x.project.id === ws.active).layout;
};

test('a split, its dragged divider and the panes\' history come back after a restart', async () => {
  app = await iniciar();
  const pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', 'epsilon');
  mkdirSync(pasta, { recursive: true });
  const ws = await abrirPeloBridge(app.driver, pasta);
  const primeiro = ws.tabs.find((x) => x.project.id === ws.active).layout.id;

  await app.driver.findElement(By.css(`zd-terminal[data-pane="${primeiro}"]`)).click();
  await app.driver.actions().sendKeys('printf "anota%s\\n" do', Key.ENTER).perform();
  assert.ok(await esperar(async () => /^anotado$/m.test(await tela(primeiro))), await tela(primeiro));

  await app.driver.findElement(By.css('zd-barra-topo [aria-label="Paleta de comandos"]')).click();
  const busca = await esperar(() => app.driver.findElements(By.css('[data-testid="paleta-busca"]')).then((l) => l[0]));
  await busca.sendKeys('dividir painel ao lado', Key.ENTER);
  assert.equal((await esperar(async () => ((await layoutAtivo()).type === 'split' ? layoutAtivo() : null))).ratio, 0.5);

  const divisor = await app.driver.findElement(By.css('.divisor[role="separator"]'));
  await app.driver.actions({ async: true }).move({ origin: divisor }).press().move({ origin: divisor, x: -300, y: 0 }).release().perform();
  const dividido = await esperar(async () => {
    const l = await layoutAtivo();
    return l.ratio < 0.45 ? l : null;
  });
  assert.ok(dividido, 'o divisor arrastado não mudou a proporção');

  // A clean end saves every pane's output; the next start shows it again.
  await app.driver.executeScript(() => document.querySelector('[data-testid="fechar-janela"]').click()).catch(() => {});
  assert.equal((await esperar(() => app.ler('morvik.saida'), 30000))?.trim(), '0', app.ler('morvik.stderr') ?? '');
  const casa = app.env.MORVIK_E2E_PASTA;
  await app.parar({ manterCasa: true });
  app = await iniciar({ casa });

  await esperar(() => app.driver.executeScript(() => !!document.querySelector('zd-barra-topo')));
  const depois = await layoutAtivo();
  assert.deepEqual({ ...depois, ratio: Math.round(depois.ratio * 1000) }, { ...dividido, ratio: Math.round(dividido.ratio * 1000) });
  const paineis = await esperar(async () => {
    const l = await app.driver.executeScript(() => [...document.querySelectorAll('zd-terminal[data-pane]')].map((e) => e.dataset.pane));
    return l.length === 2 ? l : null;
  });
  assert.deepEqual(paineis, [dividido.a.id, dividido.b.id]);
  assert.ok(await esperar(async () => /^anotado$/m.test(await tela(primeiro))), await tela(primeiro));
});

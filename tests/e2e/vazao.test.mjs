// How long 10 MB printed by a shell pane's child takes to reach the last byte on
// the page, beside the same output read straight from a pseudo-terminal. A
// measurement, printed as a ratio; the check is only that every byte arrives.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';

import { abrirPeloBridge, esperar, iniciar } from './ambiente.mjs';

const BYTES = 10_000_000;
// The end mark is printed in two halves so the echoed command line never matches it.
const COMANDO = `yes 0123456789abcdefghijklmnopqrstuvwxyz | head -c ${BYTES}; printf '\\n%s%s\\n' FIM- VAZAO`;
const MARCA = /^FIM-VAZAO$/m;

let app;
before(async () => {
  app = await iniciar();
});
after(async () => {
  await app?.parar();
});

/** Seconds from starting `COMANDO` under a bare pseudo-terminal (util-linux `script`) to its end mark. */
function tempoSoPty() {
  return new Promise((resolve, reject) => {
    const inicio = process.hrtime.bigint();
    const filho = spawn('script', ['-qfec', COMANDO, '/dev/null'], { stdio: ['ignore', 'pipe', 'inherit'] });
    let cauda = '';
    filho.stdout.on('data', (pedaco) => {
      cauda = (cauda + pedaco.toString('latin1')).slice(-64);
    });
    filho.on('error', reject);
    filho.on('close', () => {
      if (!cauda.includes('FIM-VAZAO')) return reject(new Error(`sem a marca no fim: ${JSON.stringify(cauda)}`));
      resolve(Number(process.hrtime.bigint() - inicio) / 1e9);
    });
  });
}

test('10 MB printed in a shell pane all reach the page', async (t) => {
  const pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', 'vazao');
  mkdirSync(pasta, { recursive: true });
  const ws = await abrirPeloBridge(app.driver, pasta);
  const pane = ws.tabs.find((x) => x.project.id === ws.active).layout.id;
  const tela = () => app.driver.executeScript((p) => window.__morvikTerminais?.tela(p) ?? '', pane);
  assert.ok(await esperar(async () => (await tela()) !== ''), 'o painel não mostrou o shell');

  await app.driver.findElement(By.css(`zd-terminal[data-pane="${pane}"]`)).click();
  const inicio = process.hrtime.bigint();
  await app.driver.actions().sendKeys(COMANDO, Key.ENTER).perform();
  const chegou = await esperar(async () => MARCA.test(await tela()), 240_000, 100);
  const pagina = Number(process.hrtime.bigint() - inicio) / 1e9;
  assert.ok(chegou, `a marca do fim não apareceu:\n${await tela()}`);

  const base = await tempoSoPty();
  t.diagnostic(`10 MB: page ${pagina.toFixed(2)} s, pty alone ${base.toFixed(2)} s, ratio ${(pagina / base).toFixed(1)}`);
});

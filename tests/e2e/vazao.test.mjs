// How long 10 MB printed by a shell pane's child takes to reach the last byte on
// the page, beside the same output read straight from a pseudo-terminal. Both
// run from the command's own start mark to its end mark, so the keys that type
// the command into the pane are not counted. A measurement, printed as a
// ratio; the check is that every byte arrives, once and in order.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';

import { abrirPeloBridge, esperar, iniciar } from './ambiente.mjs';

const BYTES = 10_000_000;
const LINHA = '0123456789abcdefghijklmnopqrstuvwxyz\n';
// The marks are printed in two halves so the echoed command line never matches them.
const COMANDO = `printf '%s%s\\n' INICIO- VAZAO; yes ${LINHA.trim()} | head -c ${BYTES}; printf '\\n%s%s\\n' FIM- VAZAO`;
const MARCA = /^FIM-VAZAO$/m;

let app;
before(async () => {
  app = await iniciar();
});
after(async () => {
  await app?.parar();
});

/** Seconds from the start mark to the end mark of `COMANDO` run under a bare pseudo-terminal (util-linux `script`). */
function tempoSoPty() {
  return new Promise((resolve, reject) => {
    const filho = spawn('script', ['-qfec', COMANDO, '/dev/null'], { stdio: ['ignore', 'pipe', 'inherit'] });
    let cauda = '';
    let inicio = null;
    let fim = null;
    filho.stdout.on('data', (pedaco) => {
      cauda = (cauda + pedaco.toString('latin1')).slice(-64);
      if (inicio === null && cauda.includes('INICIO-VAZAO')) inicio = process.hrtime.bigint();
      if (fim === null && cauda.includes('FIM-VAZAO')) fim = process.hrtime.bigint();
    });
    filho.on('error', reject);
    filho.on('close', () => {
      if (inicio === null || fim === null) return reject(new Error(`sem as marcas: ${JSON.stringify(cauda)}`));
      resolve(Number(fim - inicio) / 1e9);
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

  // Every piece of the pane's output the page is handed, from before the command starts; the
  // page's clock when the start mark arrives and when the end mark is on the terminal's screen.
  await app.driver.executeScript((p) => {
    window.__e2eSaida = [];
    const vazao = (window.__e2eVazao = { inicio: null, fim: null, eventos: 0 });
    let cauda = '';
    const olharFim = () => {
      if (/^FIM-VAZAO$/m.test(window.__morvikTerminais.tela(p) ?? '')) vazao.fim = performance.now();
      else setTimeout(olharFim, 10);
    };
    const anterior = window.__morvikEvento;
    window.__morvikEvento = (nome, payload) => {
      if (nome === 'pty-output' && payload?.pane === p) {
        const agora = performance.now();
        window.__e2eSaida.push(payload.text);
        const visto = cauda + payload.text;
        cauda = visto.slice(-16);
        if (vazao.inicio === null && visto.includes('INICIO-VAZAO')) vazao.inicio = agora;
        if (vazao.inicio !== null) vazao.eventos++;
        if (vazao.inicio !== null && visto.includes('FIM-VAZAO')) setTimeout(olharFim, 0);
      }
      anterior?.(nome, payload);
    };
  }, pane);
  await app.driver.findElement(By.css(`zd-terminal[data-pane="${pane}"]`)).click();
  const digitado = process.hrtime.bigint();
  await app.driver.actions().sendKeys(COMANDO, Key.ENTER).perform();
  const chegou = await esperar(async () => (await app.driver.executeScript(() => window.__e2eVazao.fim)) !== null, 240_000, 100);
  const comDigitacao = Number(process.hrtime.bigint() - digitado) / 1e9;
  assert.ok(chegou && MARCA.test(await tela()), `a marca do fim não apareceu:\n${await tela()}`);
  const vazao = await app.driver.executeScript(() => window.__e2eVazao);
  const pagina = (vazao.fim - vazao.inicio) / 1000;
  // Between the marks, with the terminal's carriage returns taken out, exactly what `head` wrote.
  const entre = await app.driver.executeScript((bytes, linha) => {
    const texto = window.__e2eSaida.join('').replaceAll('\r', '');
    // The shell switches bracketed paste off just before running the line, so the mark starts no line of its own.
    const de = texto.indexOf('INICIO-VAZAO\n');
    const ate = texto.indexOf('\nFIM-VAZAO\n');
    if (de < 0 || ate < 0) return { de, ate, inicio: texto.slice(0, 400) };
    const meio = texto.slice(de + 'INICIO-VAZAO\n'.length, ate);
    const esperado = linha.repeat(Math.ceil(bytes / linha.length)).slice(0, bytes);
    let diferenteEm = -1;
    for (let i = 0; i < Math.max(meio.length, esperado.length); i++) {
      if (meio[i] !== esperado[i]) { diferenteEm = i; break; }
    }
    return { de, ate, bytes: meio.length, diferenteEm };
  }, BYTES, LINHA);
  assert.deepEqual({ bytes: entre.bytes, diferenteEm: entre.diferenteEm }, { bytes: BYTES, diferenteEm: -1 }, JSON.stringify(entre));

  const base = await tempoSoPty();
  t.diagnostic(`10 MB: page ${pagina.toFixed(2)} s in ${vazao.eventos} events (${comDigitacao.toFixed(2)} s with the typing), ` +
    `pty alone ${base.toFixed(2)} s, ratio ${(pagina / base).toFixed(1)}`);
});

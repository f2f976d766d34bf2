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
// Rounds alternate between the page and the bare pty, and the medians are
// compared: the machine's load swings from one round to the next.
const RODADAS = 3;
// Each round has marks of its own, printed in two halves so the echoed command line never matches them.
const comando = (r) =>
  `printf '%s%s\\n' INICIO- VAZAO${r}; yes ${LINHA.trim()} | head -c ${BYTES}; printf '\\n%s%s\\n' FIM- VAZAO${r}`;

let app;
before(async () => {
  app = await iniciar();
});
after(async () => {
  await app?.parar();
});

const mediana = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** Seconds from the start mark to the end mark of round `r`'s command run under a bare pseudo-terminal (util-linux `script`). */
function tempoSoPty(r) {
  return new Promise((resolve, reject) => {
    const filho = spawn('script', ['-qfec', comando(r), '/dev/null'], { stdio: ['ignore', 'pipe', 'inherit'] });
    let cauda = '';
    let inicio = null;
    let fim = null;
    filho.stdout.on('data', (pedaco) => {
      const visto = cauda + pedaco.toString('latin1');
      cauda = visto.slice(-64);
      if (inicio === null && visto.includes(`INICIO-VAZAO${r}`)) inicio = process.hrtime.bigint();
      if (fim === null && visto.includes(`FIM-VAZAO${r}`)) fim = process.hrtime.bigint();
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

  // Every piece of the pane's output the page is handed during a round; the page's clock when
  // the round's start mark arrives and when its end mark is on the terminal's screen.
  await app.driver.executeScript((p) => {
    const anterior = window.__morvikEvento;
    window.__morvikEvento = (nome, payload) => {
      const vazao = window.__e2eVazao;
      if (vazao && nome === 'pty-output' && payload?.pane === p) {
        const agora = performance.now();
        vazao.saida.push(payload.text);
        const visto = vazao.cauda + payload.text;
        vazao.cauda = visto.slice(-16);
        if (vazao.inicio === null && visto.includes(`INICIO-VAZAO${vazao.rodada}`)) vazao.inicio = agora;
        if (vazao.inicio !== null) vazao.eventos++;
        if (vazao.inicio !== null && !vazao.olhando && visto.includes(`FIM-VAZAO${vazao.rodada}`)) {
          vazao.olhando = true;
          const fim = new RegExp(`^FIM-VAZAO${vazao.rodada}$`, 'm');
          const olhar = () => {
            if (fim.test(window.__morvikTerminais.tela(p) ?? '')) vazao.fim = performance.now();
            else setTimeout(olhar, 10);
          };
          setTimeout(olhar, 0);
        }
      }
      anterior?.(nome, payload);
    };
  }, pane);
  await app.driver.findElement(By.css(`zd-terminal[data-pane="${pane}"]`)).click();

  const paginas = [];
  const bases = [];
  const eventos = [];
  for (let r = 0; r < RODADAS; r++) {
    await app.driver.executeScript((rodada) => {
      window.__e2eVazao = { rodada, saida: [], cauda: '', inicio: null, fim: null, eventos: 0, olhando: false };
    }, r);
    await app.driver.actions().sendKeys(comando(r), Key.ENTER).perform();
    const chegou = await esperar(async () => (await app.driver.executeScript(() => window.__e2eVazao.fim)) !== null, 240_000, 100);
    assert.ok(chegou, `a marca do fim da rodada ${r} não apareceu:\n${await tela()}`);
    // Between the marks, with the terminal's carriage returns taken out, exactly what `head` wrote.
    const entre = await app.driver.executeScript((bytes, linha) => {
      const vazao = window.__e2eVazao;
      const texto = vazao.saida.join('').replaceAll('\r', '');
      vazao.saida = [];
      // The shell switches bracketed paste off just before running the line, so the mark starts no line of its own.
      const marcaInicio = `INICIO-VAZAO${vazao.rodada}\n`;
      const de = texto.indexOf(marcaInicio);
      const ate = texto.indexOf(`\nFIM-VAZAO${vazao.rodada}\n`);
      if (de < 0 || ate < 0) return { de, ate, inicio: texto.slice(0, 400) };
      const meio = texto.slice(de + marcaInicio.length, ate);
      const esperado = linha.repeat(Math.ceil(bytes / linha.length)).slice(0, bytes);
      let diferenteEm = -1;
      for (let i = 0; i < Math.max(meio.length, esperado.length); i++) {
        if (meio[i] !== esperado[i]) { diferenteEm = i; break; }
      }
      return { de, ate, bytes: meio.length, diferenteEm, segundos: (vazao.fim - vazao.inicio) / 1000, eventos: vazao.eventos };
    }, BYTES, LINHA);
    assert.deepEqual({ bytes: entre.bytes, diferenteEm: entre.diferenteEm }, { bytes: BYTES, diferenteEm: -1 }, JSON.stringify(entre));
    paginas.push(entre.segundos);
    eventos.push(entre.eventos);
    bases.push(await tempoSoPty(r));
  }
  const s = (xs) => xs.map((x) => x.toFixed(2)).join(', ');
  t.diagnostic(`10 MB, ${RODADAS} alternating rounds: page ${s(paginas)} s in ${eventos.join(', ')} events, pty alone ${s(bases)} s`);
  t.diagnostic(`10 MB: page ${mediana(paginas).toFixed(2)} s, pty alone ${mediana(bases).toFixed(2)} s (medians), ` +
    `ratio ${(mediana(paginas) / mediana(bases)).toFixed(1)}; first round ${(paginas[0] / bases[0]).toFixed(1)}`);
});

// How long 10 MB printed by a shell pane's child takes to reach the last byte on
// the page, beside the same output read straight from a pseudo-terminal and
// beside the same bytes fed to the same terminal widget from inside a bare page
// in the same web view (the engine's own limit), and that bare page once in
// headless Chromium. Each runs from the output's start mark to its end mark on
// the screen, so the keys that type the command into the pane are not counted.
// A measurement, printed as ratios with the machine's load beside each figure;
// the check is that every byte arrives, once and in order.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';

import { abrirPeloBridge, esperar, iniciar } from './ambiente.mjs';
import { abrirPaginaPura, carga, layoutDaAplicacao, naChromium, servirPaginaPura } from './pagina-pura.mjs';

const BYTES = 10_000_000;
const LINHA = '0123456789abcdefghijklmnopqrstuvwxyz\n';
// Rounds alternate between the page, the bare pty and the bare page, and the
// medians are compared: the machine's load swings from one round to the next.
const RODADAS = 3;
// Each round has marks of its own, printed in two halves so the echoed command line never matches them.
const comando = (r) =>
  `printf '%s%s\\n' INICIO- VAZAO${r}; yes ${LINHA.trim()} | head -c ${BYTES}; printf '\\n%s%s\\n' FIM- VAZAO${r}`;

let app;
let pura;
before(async () => {
  app = await iniciar();
  pura = await servirPaginaPura();
});
after(async () => {
  await app?.parar();
  await pura?.parar();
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

/** Records, in the application's page, every piece of the pane's output during a round and the page's clock at its marks. */
function escutarRodadas(pane) {
  return app.driver.executeScript((p) => {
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
}

/** Round `r` on the application's page: seconds from the start mark's event to the end mark on the screen, every byte checked. */
async function rodadaNaPagina(pane, tela, r) {
  await escutarRodadas(pane);
  await app.driver.findElement(By.css(`zd-terminal[data-pane="${pane}"]`)).click();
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
  return entre;
}

/** Round `r` on the bare page in the same web view: the same bytes to the same widget, from inside the page. */
function rodadaNaPaginaPura(pane, r) {
  return app.driver.executeAsyncScript(
    (p, rodada, bytes, linha, fim) => window.__pura.vazao(p, rodada, bytes, linha).then(fim),
    pane, r, BYTES, LINHA,
  );
}

test('10 MB printed in a shell pane all reach the page', async (t) => {
  const pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', 'vazao');
  mkdirSync(pasta, { recursive: true });
  const ws = await abrirPeloBridge(app.driver, pasta);
  const pane = ws.tabs.find((x) => x.project.id === ws.active).layout.id;
  const enderecoDaAplicacao = await app.driver.getCurrentUrl();
  const tela = () => app.driver.executeScript((p) => window.__morvikTerminais?.tela(p) ?? '', pane);
  assert.ok(await esperar(async () => (await tela()) !== ''), 'o painel não mostrou o shell');
  const layout = await layoutDaAplicacao(app.driver, [pane]);

  const paginas = [];
  const bases = [];
  const puras = [];
  const eventos = [];
  const cargas = [];
  for (let r = 0; r < RODADAS; r++) {
    if (r > 0) {
      // Back from the bare page: the page reads the workspace again and the pane shows its history up to the last round's end.
      await app.driver.get(enderecoDaAplicacao);
      const fimAnterior = new RegExp(`^FIM-VAZAO${r - 1}$[\\s\\S]*[$#] ?$`, 'm');
      assert.ok(await esperar(async () => fimAnterior.test(await tela().catch(() => '')), 60_000), `o painel não voltou:\n${await tela()}`);
    }
    const carga0 = carga();
    const entre = await rodadaNaPagina(pane, tela, r);
    paginas.push(entre.segundos);
    eventos.push(entre.eventos);
    bases.push(await tempoSoPty(r));
    await abrirPaginaPura(app.driver, pura.endereco(layout));
    puras.push(await rodadaNaPaginaPura(pane, r));
    cargas.push((carga0 + carga()) / 2);
  }
  const chromium = await naChromium(pura, layout, { auto: 'vazao', rodadas: '1', bytes: String(BYTES), linha: LINHA });
  const cargaChromium = carga();

  const s = (xs) => xs.map((x) => x.toFixed(2)).join(', ');
  const m = { pagina: mediana(paginas), pty: mediana(bases), pura: mediana(puras) };
  t.diagnostic(`10 MB, ${RODADAS} alternating rounds: page ${s(paginas)} s in ${eventos.join(', ')} events, ` +
    `pty alone ${s(bases)} s, bare page ${s(puras)} s; load ${s(cargas)}`);
  t.diagnostic(`10 MB: page ${m.pagina.toFixed(2)} s, bare page ${m.pura.toFixed(2)} s, pty alone ${m.pty.toFixed(2)} s (medians), ` +
    `page / bare page ${(m.pagina / m.pura).toFixed(2)} (target at most 1.3), page / pty ${(m.pagina / m.pty).toFixed(1)}, ` +
    `bare page / pty ${(m.pura / m.pty).toFixed(1)}; load ${mediana(cargas).toFixed(1)}`);
  t.diagnostic(`10 MB: bare page in headless Chromium ${chromium.segundos[0].toFixed(2)} s, ` +
    `bare page in this web view / Chromium ${(m.pura / chromium.segundos[0]).toFixed(2)}; load ${cargaChromium.toFixed(1)}`);
});

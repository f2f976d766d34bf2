// Dictation on the real executable. The fresh home's ~/.asoundrc points ALSA's
// default capture, which PortAudio's default input opens, at a speech file made
// by espeak-ng and sox; the synthetic speech model sits where the model
// belongs. xdotool holds Ctrl+Shift+Space on the window for 2 s: the balloon
// and the status bar show the recording, letting go stops it, every recognised
// segment reaches a `cat -v` shell pane as one bracketed paste, and the keys
// themselves reach neither the page nor the terminal. A second run downloads
// the model from a slow loopback server: the preferences' progress bar
// advances, and the row ends "Não baixado" with the digest error.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { By, Key } from 'selenium-webdriver';

import { abrirPeloBridge, comandosVistos, esperar, espiarComandos, fotografar, iniciar, MORVIK_EXE } from './ambiente.mjs';

const ESC = '\x1b';
const FALA = 'Abra o terminal e rode os testes do projeto.';
const NOME_DO_MODELO = 'ggml-large-v3-turbo-q5_0.bin';

/** A home whose default capture reads `fala.raw`: raw float32, 44.1 kHz, stereo, as the input opens it. */
function casaComMicrofone() {
  const raiz = mkdtempSync(join(tmpdir(), 'morvik-e2e-ditado-'));
  const casa = join(raiz, 'casa');
  mkdirSync(casa, { recursive: true });
  const wav = join(raiz, 'fala.wav');
  const raw = join(raiz, 'fala.raw');
  execFileSync('espeak-ng', ['-v', 'pt', '-w', wav, FALA]);
  execFileSync('sox', [wav, '-t', 'raw', '-e', 'floating-point', '-b', '32', '-r', '44100', '-c', '2', raw]);
  writeFileSync(join(casa, '.asoundrc'), `pcm.!default {
  type file
  slave.pcm "null"
  file "/dev/null"
  infile "${raw}"
  format "raw"
}
`);
  execFileSync(join(dirname(MORVIK_EXE), 'escrever_modelo_sintetico'), [join(casa, '.local/share/Morvik/modelos')]);
  return raiz;
}

/** What `cat -v` prints for a text: control bytes as ^X, bytes above 127 as M- and the rest. */
function catV(texto) {
  let saida = '';
  for (let b of Buffer.from(texto, 'utf8')) {
    if (b >= 128) {
      saida += 'M-';
      b -= 128;
    }
    saida += b === 127 ? '^?' : b < 32 ? `^${String.fromCharCode(b + 64)}` : String.fromCharCode(b);
  }
  return saida;
}

/** The pieces the page writes for a recording's segments: cleaned, trimmed, one blank before each after the first. */
function pecasEsperadas(trechos) {
  const pecas = [];
  for (const t of trechos) {
    const peca = t.replace(/[\x00-\x08\x0a-\x1f\x7f]+/g, ' ').replace(/ {2,}/g, ' ').trim();
    if (peca) pecas.push(pecas.length ? ` ${peca}` : peca);
  }
  return pecas;
}

function xdotool(app, ...args) {
  return execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: app.env.DISPLAY }, encoding: 'utf8' }).trim();
}

test('holding Ctrl+Shift+Space records from the default input and types each segment into the pane as one paste', async () => {
  const app = await iniciar({ casa: casaComMicrofone() });
  try {
    const pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', 'ditado');
    mkdirSync(pasta, { recursive: true });
    const ws = await abrirPeloBridge(app.driver, pasta);
    const pane = ws.tabs.find((x) => x.project.id === ws.active).layout.id;
    const tela = () => app.driver.executeScript((p) => window.__morvikTerminais?.tela(p) ?? '', pane);
    assert.ok(await esperar(async () => /[$#] ?$/m.test(await tela()), 30000), `o shell não respondeu:\n${await tela()}`);

    await espiarComandos(app.driver);
    await app.driver.findElement(By.css(`zd-terminal[data-pane="${pane}"]`)).click();
    await app.driver.actions().sendKeys('cat -v', Key.ENTER).perform();
    assert.ok(await esperar(async () => /cat -v\n$/.test(`${(await tela()).trimEnd()}\n`)), `cat não começou:\n${await tela()}`);
    // From here on the page records the dictation events and any space key that reaches it.
    await app.driver.executeScript(() => {
      window.__e2eDitado = [];
      window.__e2eTeclas = [];
      const entregar = window.__morvikEvento;
      window.__morvikEvento = (nome, payload) => {
        if (nome.startsWith('ditado://')) window.__e2eDitado.push([nome, payload]);
        entregar(nome, payload);
      };
      for (const tipo of ['keydown', 'keyup']) {
        window.addEventListener(tipo, (e) => {
          if (e.code === 'Space' || e.key === ' ') window.__e2eTeclas.push(`${tipo} ${e.ctrlKey} ${e.shiftKey}`);
        }, true);
      }
    });

    const janela = xdotool(app, 'search', '--sync', '--onlyvisible', '--pid', app.ler('morvik.pid').trim()).split('\n')[0];
    xdotool(app, 'windowfocus', '--sync', janela);
    xdotool(app, 'keydown', 'ctrl+shift+space');
    const inicio = Date.now();
    const executar = (f) => app.driver.executeScript(f);
    const gravando = await esperar(() => executar(() => {
      const balao = document.querySelector('zd-balao-ditado [role="status"]');
      const indicador = document.querySelector('[data-testid="indicador-ditado"]');
      return balao?.textContent.includes('Whisper local') && balao.querySelector('[data-testid="nivel-ditado"]')
        && indicador?.getAttribute('data-gravando') === 'true'
        ? indicador.getAttribute('aria-label') : null;
    }), 10000);
    assert.equal(gravando, 'Ditado: gravando (Whisper local)');
    await fotografar(app.driver, 'ditado-balao.png');
    await new Promise((r) => setTimeout(r, Math.max(0, 2000 - (Date.now() - inicio))));
    xdotool(app, 'keyup', 'space');
    xdotool(app, 'keyup', 'shift', 'ctrl');

    const eventos = () => executar(() => window.__e2eDitado);
    const ate = await esperar(async () => {
      const e = await eventos();
      return e.some(([n, p]) => n === 'ditado://evento' && p.tipo === 'fim') ? e : null;
    }, 60000);
    assert.ok(ate, `sem "fim": ${JSON.stringify(await eventos())}`);
    // The key's repeats before the recording is marked may say "iniciar" again; the page starts and stops once.
    const atalhos = ate.filter(([n]) => n === 'ditado://atalho').map(([, p]) => p);
    assert.deepEqual([...new Set(atalhos.slice(0, -1))], ['iniciar'], `atalhos: ${atalhos}`);
    assert.equal(atalhos.at(-1), 'parar', `atalhos: ${atalhos}`);
    for (const cmd of ['ditado_iniciar', 'ditado_parar']) {
      const vistos = await comandosVistos(app.driver, cmd);
      assert.equal(vistos.length, 1, `${cmd}: ${JSON.stringify(vistos)}`);
      assert.ok(!('erro' in vistos[0]), `${cmd}: ${vistos[0].erro}`);
    }
    const tipos = ate.filter(([n]) => n === 'ditado://evento').map(([, p]) => p.tipo);
    assert.equal(tipos.at(-1), 'fim');
    assert.equal(tipos.filter((t) => t === 'fim').length, 1);
    assert.ok(tipos.includes('nivel'), `sem nível: ${tipos}`);
    const trechos = ate.filter(([n, p]) => n === 'ditado://evento' && p.tipo === 'trecho').map(([, p]) => p.texto);
    const pecas = pecasEsperadas(trechos);
    assert.ok(pecas.length > 0, `nenhum trecho com texto: ${JSON.stringify(ate)}`);
    assert.ok(await esperar(() => executar(() =>
      document.querySelector('[data-testid="indicador-ditado"]')?.getAttribute('data-gravando') === 'false'
      && !document.querySelector('zd-balao-ditado [role="status"]'))), 'o ditado não se apagou depois do fim');

    // One bracketed paste per segment, and nothing else written while the keys were held.
    const escritas = (await comandosVistos(app.driver, 'pty_write')).filter((c) => c.args.pane === pane).map((c) => c.args.data);
    const depoisDoCat = escritas.slice(escritas.lastIndexOf('\r') + 1);
    assert.deepEqual(depoisDoCat, pecas.map((p) => `${ESC}[200~${p}${ESC}[201~`));
    assert.deepEqual(await executar(() => window.__e2eTeclas), []);

    await app.driver.actions().sendKeys(Key.ENTER).perform();
    const impresso = pecas.map((p) => catV(`${ESC}[200~${p}${ESC}[201~`)).join('');
    const corrida = async () => (await tela()).replace(/\n/g, '');
    assert.ok(await esperar(async () => (await corrida()).includes(impresso)), `cat -v não mostrou ${impresso}:\n${await tela()}`);
  } finally {
    await app.parar();
  }
});

test('the preferences show the model download advancing, then the digest error', async () => {
  // Serves a file that is not the model, slowly, so the bar moves and the digest then fails.
  const PARTES = 40;
  const TAMANHO = PARTES * 100 * 1024;
  const servidor = createServer(async (pedido, resposta) => {
    if (!pedido.url.endsWith(`/modelos/${NOME_DO_MODELO}`)) {
      resposta.writeHead(404).end();
      return;
    }
    resposta.writeHead(200, { 'Content-Length': TAMANHO, 'Content-Type': 'application/octet-stream' });
    const parte = Buffer.alloc(TAMANHO / PARTES, 7);
    for (let i = 0; i < PARTES && !resposta.destroyed; i++) {
      resposta.write(parte);
      await new Promise((r) => setTimeout(r, 100));
    }
    resposta.end();
  });
  await new Promise((r) => servidor.listen(0, '127.0.0.1', r));
  const url = `http://127.0.0.1:${servidor.address().port}/modelos/${NOME_DO_MODELO}`;
  const app = await iniciar({ env: { MORVIK_MODELO_URL: url } });
  try {
    const executar = (f) => app.driver.executeScript(f);
    const pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', 'modelo');
    mkdirSync(pasta, { recursive: true });
    await abrirPeloBridge(app.driver, pasta);
    await app.driver.actions().keyDown(Key.CONTROL).sendKeys(',').keyUp(Key.CONTROL).perform();
    const baixar = await esperar(() => app.driver.findElements(By.css('button[aria-label="Baixar modelo do Whisper"]')).then((l) => l[0]));
    assert.ok(baixar, 'sem o botão de baixar o modelo');
    await baixar.click();

    const vistos = [];
    const linha = () => executar(() => {
      const el = document.querySelector('zd-preferences [data-testid="modelo-ditado"]');
      const barra = el?.querySelector('progress[aria-label="Baixando o modelo do Whisper"]');
      return { barra: barra ? barra.value : null, texto: el?.textContent.replace(/\s+/g, ' ').trim() ?? '' };
    });
    const fim = await esperar(async () => {
      const l = await linha();
      if (l.barra !== null && vistos.at(-1) !== l.barra) vistos.push(l.barra);
      return l.barra === null && l.texto.includes('Não baixado') && vistos.length > 0 ? l : null;
    }, 60000, 20);
    assert.ok(fim, `o download não terminou: ${JSON.stringify(await linha())}`);
    assert.ok(fim.texto.includes('modelo corrompido: o download não confere; tente de novo'), fim.texto);
    assert.ok(fim.texto.includes('Baixar'), fim.texto);
    // The bar moved forward through values between the ends.
    assert.ok(vistos.filter((v) => v > 0 && v < 100).length >= 2, `a barra mal andou: ${vistos}`);
    assert.deepEqual(vistos, [...vistos].sort((a, b) => a - b));
  } finally {
    await app.parar();
    servidor.closeAllConnections();
    servidor.close();
  }
});

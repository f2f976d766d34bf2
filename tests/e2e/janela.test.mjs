// The real morvik under Xvfb, driven through WebKitWebDriver with a fresh home.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { abrirPeloBridge, esperar, fotografar, iniciar, invocar, meioNaTela, MORVIK_EXE } from './ambiente.mjs';

let app;
before(async () => {
  app = await iniciar();
});
after(async () => {
  await app?.parar();
});

test('the main window shows the embedded page', async () => {
  const { driver } = app;
  assert.match(await driver.getCurrentUrl(), /^morvik:\/\/localhost\/index\.html/);
  await esperar(() => driver.executeScript('return document.querySelector("app-root")?.childElementCount > 0'));
  assert.equal(await driver.executeScript('return document.title'), 'Morvik');
  await fotografar(driver, 'janela-principal.png');
});

test('what the page draws reaches the display, and so does each change to it', async () => {
  const { driver } = app;
  const pintar = (cor) => driver.executeScript((c) => {
    let camada = document.getElementById('e2e-camada');
    if (!camada) {
      camada = Object.assign(document.createElement('div'), { id: 'e2e-camada' });
      Object.assign(camada.style, { position: 'fixed', inset: '0', zIndex: '2147483647' });
      document.body.append(camada);
    }
    camada.style.background = c === null ? '' : `rgb(${c.join(',')})`;
    if (c === null) camada.remove();
  }, cor);
  const meio = await meioNaTela(driver, 'body');
  try {
    for (const cor of [[200, 40, 120], [20, 180, 60]]) {
      await pintar(cor);
      const vista = await esperar(() => {
        const agora = app.corNaTela(meio.x, meio.y);
        return agora.every((v, i) => Math.abs(v - cor[i]) <= 2) && agora;
      }, 10_000);
      assert.ok(vista, `a tela mostra ${app.corNaTela(meio.x, meio.y)} onde a página pintou ${cor}`);
    }
  } finally {
    await pintar(null);
  }
});

test('the window carries the application icon in the sizes a taskbar draws', async () => {
  // What a taskbar or Alt+Tab reads: the window's _NET_WM_ICON on the display.
  const env = { ...process.env, DISPLAY: app.env.DISPLAY };
  const janelas = execFileSync('xdotool', ['search', '--all', '--name', '^Morvik$'], { env, encoding: 'utf8' })
    .trim().split('\n').filter(Boolean);
  const tamanhos = janelas.map((id) => {
    const saida = execFileSync('xprop', ['-id', id, '_NET_WM_ICON'], { env, encoding: 'utf8', maxBuffer: 64 << 20 });
    return [...saida.matchAll(/Icon \((\d+) x (\d+)\)/g)].map(([, l, a]) => `${l}x${a}`);
  }).filter((lista) => lista.length > 0);
  assert.equal(tamanhos.length, 1, `janelas com ícone: ${JSON.stringify(tamanhos)} de ${janelas.length}`);
  // GDK caps the property's size and leaves the 256 pixel image out of it;
  // that one is what the start-at-login entry names.
  assert.deepEqual(tamanhos[0].sort((a, b) => parseInt(a) - parseInt(b)),
    ['16x16', '24x24', '32x32', '48x48', '64x64', '128x128']);
});

test('a command through the bridge is answered, an unknown one refused', async () => {
  assert.deepEqual(await invocar(app.driver, 'plataforma'), { ok: 'linux' });
  // Which features are on depends on the back ends built so far.
  const { ok: recursos } = await invocar(app.driver, 'recursos');
  assert.deepEqual(Object.keys(recursos).sort(),
    ['anexos', 'atualizacao', 'diagnostico', 'ditado', 'maestro', 'medidor', 'navegador', 'uso']);
  assert.ok(Object.values(recursos).every((v) => typeof v === 'boolean'), JSON.stringify(recursos));
  assert.deepEqual(await invocar(app.driver, 'nao_existe'), { erro: 'Command nao_existe not found' });
});

test('events emitted from a background thread arrive in order', async () => {
  const { driver } = app;
  await driver.executeScript(`
    window.__e2eVistos = [];
    const anterior = window.__morvikEvento;
    window.__morvikEvento = (nome, payload) => {
      if (nome === 'e2e-contagem') window.__e2eVistos.push(payload.n);
      else if (anterior) anterior(nome, payload);
    };`);
  assert.deepEqual(await invocar(driver, 'e2e_emitir', { evento: 'e2e-contagem', vezes: 200 }), { ok: 200 });
  await esperar(async () => (await driver.executeScript('return window.__e2eVistos.length')) === 200);
  const vistos = await driver.executeScript('return window.__e2eVistos');
  assert.deepEqual(vistos, Array.from({ length: 200 }, (_, n) => n));
});

test('a second launch hands over and the first window comes to the front', async () => {
  const { driver } = app;
  const principal = await driver.getWindowHandle();
  // A second window of ours takes the focus, so the main window's coming back is a change to see.
  const pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', 'janela');
  mkdirSync(pasta, { recursive: true });
  const ws = await abrirPeloBridge(driver, pasta);
  assert.deepEqual(await invocar(driver, 'compartilhar_abrir', { projeto: ws.active }), { ok: null });
  const outra = await esperar(async () => (await driver.getAllWindowHandles()).find((h) => h !== principal) ?? null);
  assert.ok(outra, 'a janela de compartilhamento não abriu');
  const focada = async () => (await invocar(driver, 'window:is_focused')).ok;
  assert.equal(await esperar(async () => (await focada()) === false), true, 'a segunda janela não tomou o foco');

  const segunda = spawnSync(MORVIK_EXE, [], { env: { ...app.env, MORVIK_WEBDRIVER: '' }, timeout: 30000 });
  assert.equal(segunda.status, 0, String(segunda.stderr));
  assert.deepEqual(await invocar(driver, 'window:is_visible'), { ok: true });
  assert.equal(await esperar(focada), true, 'a janela principal não voltou à frente');
});

test('closing the window ends the program cleanly', async () => {
  // The window may be gone before the driver hears back from the script.
  await app.driver.executeScript('window.__MORVIK__.invoke("window:close")').catch(() => {});
  const saida = await esperar(() => app.ler('morvik.saida'), 30000);
  assert.equal(saida?.trim(), '0', app.ler('morvik.stderr') ?? '');
  assert.doesNotMatch(app.ler('morvik.stderr') ?? '', /AddressSanitizer|runtime error/);
});

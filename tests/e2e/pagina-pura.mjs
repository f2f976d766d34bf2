// The bare page (pagina-pura/): the application's terminal widget with
// nothing of ours around it, in the same web view as the application or in
// headless Chromium, laid out as the application's page lays out its panes.
// Measurements run it beside the application, in the same run, as the
// engine's own limit.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';

import { esperar } from './ambiente.mjs';

const aqui = dirname(fileURLToPath(import.meta.url));
const modulosWeb = join(aqui, '../../web/node_modules');
// The same packages, at the same versions, as the page the application embeds.
const RAIZES = {
  '/pura/': join(aqui, 'pagina-pura'),
  '/xterm/': join(modulosWeb, '@xterm'),
  '/fonte/': join(modulosWeb, '@fontsource/jetbrains-mono/files'),
};
const TIPOS = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2' };

/** The machine's one-minute load, printed beside each figure. */
export function carga() {
  return Number(readFileSync('/proc/loadavg', 'utf8').split(' ')[0]);
}

/**
 * Serves the bare page on loopback; `endereco(layout, extra)` is its address
 * for a layout, `resultado()` waits for the figures a page running by itself
 * posts.
 */
export function servirPaginaPura() {
  let aoReceber = null;
  const servidor = createServer((req, res) => {
    const caminho = new URL(req.url, 'http://x').pathname;
    if (req.method === 'POST' && caminho === '/resultado') {
      let corpo = '';
      req.on('data', (d) => (corpo += d));
      req.on('end', () => {
        res.end('ok');
        aoReceber?.(JSON.parse(corpo));
      });
      return;
    }
    const prefixo = Object.keys(RAIZES).find((p) => caminho.startsWith(p));
    const relativo = prefixo && normalize(caminho.slice(prefixo.length) || 'index.html');
    if (!prefixo || relativo.startsWith('..')) {
      res.writeHead(404).end();
      return;
    }
    try {
      const corpo = readFileSync(join(RAIZES[prefixo], relativo));
      res.writeHead(200, { 'content-type': TIPOS[extname(relativo)] ?? 'application/octet-stream' }).end(corpo);
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((resolve) => {
    servidor.listen(0, '127.0.0.1', () => {
      const { port } = servidor.address();
      resolve({
        endereco: (layout, extra = {}) =>
          `http://127.0.0.1:${port}/pura/?${new URLSearchParams({ l: JSON.stringify(layout), ...extra })}`,
        resultado: (ms) => new Promise((pronto, falhou) => {
          const prazo = setTimeout(() => falhou(new Error('a página pura não mandou o resultado')), ms);
          aoReceber = (r) => { clearTimeout(prazo); pronto(r); };
        }),
        parar: () => new Promise((fim) => servidor.close(fim)),
      });
    });
  });
}

/**
 * Where the application's page placed each pane's terminal, the widget's
 * colours and font, and the window's inner size: what the bare page copies.
 */
export function layoutDaAplicacao(driver, panes) {
  return driver.executeScript((ps) => {
    const caixas = ps.map((pane) => {
      const r = document.querySelector(`zd-terminal[data-pane="${pane}"]`).getBoundingClientRect();
      return { pane, x: r.x, y: r.y, w: r.width, h: r.height };
    });
    // The default renderer sets the font on its rows; a GPU-drawn widget has none, and its element carries the font instead.
    const linhas = document.querySelector(`zd-terminal[data-pane="${ps[0]}"] .xterm-rows`)
      ?? document.querySelector(`zd-terminal[data-pane="${ps[0]}"] .xterm`);
    const estilo = getComputedStyle(linhas);
    // The widget sets its weight on the characters, not on their rows.
    const celula = linhas.querySelector('span') ?? linhas;
    const fundo = getComputedStyle(document.querySelector(`zd-terminal[data-pane="${ps[0]}"] .xterm-viewport`)).backgroundColor;
    return {
      caixas, fundo, tinta: estilo.color,
      fonte: { familia: estilo.fontFamily, peso: Number(getComputedStyle(celula).fontWeight), tamanho: parseFloat(estilo.fontSize) },
      janela: { w: window.innerWidth, h: window.innerHeight },
    };
  }, panes);
}

/** Shows the bare page in the driven web view and waits until its terminals are made. */
export async function abrirPaginaPura(driver, endereco) {
  await driver.get(endereco);
  const pronta = await esperar(() => driver.executeScript(() => window.__pura?.pronta === true).catch(() => false), 60_000);
  if (!pronta) throw new Error('a página pura não ficou pronta');
}

/**
 * The bare page in headless Chromium (Debian's), running `auto` by itself in
 * a fresh profile with the application's window size; the figures it posts.
 */
export async function naChromium(pagina, layout, extra, ms = 600_000) {
  const perfil = mkdtempSync(join(tmpdir(), 'morvik-chromium-'));
  const resultado = pagina.resultado(ms);
  const navegador = spawn('/usr/bin/chromium', [
    '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run', `--user-data-dir=${perfil}`, `--window-size=${layout.janela.w},${layout.janela.h}`,
    pagina.endereco(layout, extra),
  ], { stdio: 'ignore', detached: true });
  try {
    return await resultado;
  } finally {
    // Its helper processes share its process group, and write into the profile until they end.
    const saiu = new Promise((fim) => (navegador.exitCode !== null ? fim() : navegador.once('exit', fim)));
    try {
      process.kill(-navegador.pid, 'SIGTERM');
    } catch {}
    await saiu;
    rmSync(perfil, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  }
}

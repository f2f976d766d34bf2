// Attachments pasted into a coding agent's pane on the real executable, with
// Ctrl+Shift+V pressed on the display and the clipboard held by xclip, or
// dropped on it from another window by the display's own mouse: the fake
// Claude Code records every byte it is sent, so the bracketed paste of a
// reference and the DELs of its undo are seen as the agent sees them.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';
import { By } from 'selenium-webdriver';

import { abrirPeloBridge, areaDeTransferencia, esperar, iniciar, meioNaTela, MORVIK_EXE, permitirComandos, primeiraLinha, teclar, xdotool } from './ambiente.mjs';

const FAKES = join(dirname(fileURLToPath(import.meta.url)), '../fakes');
const ESC = '\x1b';
const DEL = '\x7f';
const PNG = Buffer.from('89504e470d0a1a0a0000000d4948445200000001000000010806000000', 'hex');

let app;
let area;
let falsos;
before(async () => {
  falsos = mkdtempSync(join(tmpdir(), 'morvik-e2e-anexos-'));
  writeFileSync(join(falsos, 'claude.scenario'), ['raw', 'print claude (fake) ready', 'keys'].join('\n'));
  app = await iniciar({ env: { PATH: `${FAKES}/agents/bin:${process.env.PATH}`, MORVIK_FAKE_AGENT_DIR: falsos } });
  area = areaDeTransferencia(app);
});
after(async () => {
  area?.soltar();
  await app?.parar();
  if (falsos) rmSync(falsos, { recursive: true, force: true });
});

// The pane the agent runs in; the app's own probes of Claude Code run the same scenario elsewhere.
let painelAtual = null;

/** What the agent in the current pane has been sent so far. */
const recebido = () => {
  const arquivo = join(falsos, `${painelAtual}.keys`);
  return existsSync(arquivo) ? readFileSync(arquivo, 'utf8') : '';
};

/**
 * A project whose one pane runs the fake Claude Code, clicked and ready; its
 * pane, project and attachments folder.
 */
async function abrirClaude(nome) {
  const pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', nome);
  mkdirSync(join(pasta, '.morvik'), { recursive: true });
  writeFileSync(join(pasta, '.morvik', 'projeto.json'), JSON.stringify({ agentePadrao: 'claude' }));
  const ws = await abrirPeloBridge(app.driver, pasta);
  // A project's file that chooses the agent waits for the user's word, given in the window.
  await permitirComandos(app.driver);
  const aba = ws.tabs.find((x) => x.project.id === ws.active);
  const pane = aba.layout.id;
  painelAtual = pane;
  const tela = () => app.driver.executeScript((p) => window.__morvikTerminais?.tela(p) ?? '', pane);
  assert.ok(await esperar(async () => /claude \(fake\) ready/.test(await tela()), 30000), `o agente não começou:\n${await tela()}`);
  await app.driver.findElement(By.css(`zd-terminal[data-pane="${pane}"]`)).click();
  return { pane, projeto: aba.project, raiz: join(aba.project.path, '.morvik', 'anexos') };
}

/** The one bracketed paste the agent got, once it came. */
async function colagemRecebida() {
  const colagem = new RegExp(`${ESC}\\[200~([^${ESC}]*)${ESC}\\[201~`);
  let achada = null;
  await esperar(() => (achada = colagem.exec(recebido())));
  assert.ok(achada, `sem colagem entre parênteses: ${JSON.stringify(recebido())}`);
  return achada[1];
}

const toastDoPainel = (pane) => app.driver.findElement(By.css(`zd-terminal[data-pane="${pane}"] zd-anexo-toast [role="status"]`));
const avisos = () =>
  app.driver.executeScript(() => [...document.querySelectorAll('zd-toaster li[data-tipo="aviso"]')].map((e) => e.textContent.trim()));

test('a pasted picture reaches the agent as a bracketed reference to its copy, and undo only deletes the copy', async () => {
  const { pane, raiz } = await abrirClaude('imagem');
  await area.copiar(PNG, 'image/png');
  teclar(app, 'ctrl+shift+v');

  const referencia = await colagemRecebida();
  const achado = new RegExp(`^${raiz}/(\\d{8}-\\d{6}-print\\.png) $`).exec(referencia);
  assert.ok(achado, referencia);
  assert.deepEqual(readFileSync(join(raiz, achado[1])), PNG);
  const miniatura = await app.driver.findElement(By.css(`zd-terminal[data-pane="${pane}"] zd-anexo-toast img`));
  assert.match(await miniatura.getAttribute('src'), /^morvik-asset:/);

  // The agent shows a picture as a placeholder of its own, which DELs would
  // not erase: the copy goes and the user is told to remove it.
  await (await toastDoPainel(pane)).findElement(By.css('button')).click();
  assert.ok(await esperar(() => !existsSync(join(raiz, achado[1]))), 'a cópia ficou');
  assert.ok(await esperar(async () => (await avisos()).includes('Anexo apagado; apague o marcador no campo.')), String(await avisos()));
  assert.ok(!recebido().includes(DEL), JSON.stringify(recebido()));
});

test('a text file’s undo sends the agent one DEL per character of its reference, in a folder named with accents', async () => {
  const { pane, raiz } = await abrirClaude('relatórios ação');
  const fora = join(app.env.MORVIK_E2E_PASTA, 'fontes-agente');
  mkdirSync(fora, { recursive: true });
  writeFileSync(join(fora, 'notas.txt'), 'ata');
  await area.copiar(`${pathToFileURL(join(fora, 'notas.txt')).href}\r\n`, 'text/uri-list');
  teclar(app, 'ctrl+shift+v');

  const referencia = await colagemRecebida();
  const achado = new RegExp(`^"${raiz}/(\\d{8}-\\d{6}-notas\\.txt)" $`).exec(referencia);
  assert.ok(achado, referencia);
  assert.equal(readFileSync(join(raiz, achado[1]), 'utf8'), 'ata');

  await (await toastDoPainel(pane)).findElement(By.css('button')).click();
  assert.ok(await esperar(() => !existsSync(join(raiz, achado[1]))), 'a cópia ficou');
  const dels = DEL.repeat([...referencia].length);
  assert.ok(await esperar(() => recebido().endsWith(`${ESC}[201~${dels}`)), JSON.stringify(recebido()));
  // Bytes would be more: the accents take two each.
  assert.ok(Buffer.byteLength(referencia) > [...referencia].length);
  await new Promise((r) => setTimeout(r, 300));
  assert.ok(recebido().endsWith(`${ESC}[201~${dels}`), 'DELs a mais');
});

test('controls in a file’s name or its project’s folder never reach the agent', async () => {
  const { raiz } = await abrirClaude('controles');
  const fora = join(app.env.MORVIK_E2E_PASTA, 'fontes-controles');
  mkdirSync(fora, { recursive: true });
  const nome = `nota${ESC}[201~\u009b\ntouch x.txt`;
  writeFileSync(join(fora, nome), 'ata');
  await area.copiar(`${pathToFileURL(join(fora, nome)).href}\r\n`, 'text/uri-list');
  teclar(app, 'ctrl+shift+v');
  const referencia = await colagemRecebida();
  assert.equal(recebido(), `${ESC}[200~${referencia}${ESC}[201~`);
  const achado = new RegExp(`^${raiz}/(\\d{8}-\\d{6}-nota-201-touch-x\\.txt) $`).exec(referencia);
  assert.ok(achado, JSON.stringify(referencia));
  assert.equal(readFileSync(join(raiz, achado[1]), 'utf8'), 'ata');

  // A folder's name cannot be cleaned without naming another folder: the attachment is refused.
  const pasta = `c1\u009b201~`;
  const { raiz: raizC1 } = await abrirClaude(pasta);
  teclar(app, 'ctrl+shift+v');
  assert.ok(await esperar(async () => (await avisos()).some((a) => a.startsWith('nome de arquivo inválido:') && a.includes(pasta))),
    String(await avisos()));
  assert.ok(!existsSync(raizC1), String(existsSync(raizC1) && readdirSync(raizC1)));
  assert.equal(recebido(), '');
});

test('text alone on the clipboard is pasted as the text, and nothing is copied', async () => {
  const { raiz } = await abrirClaude('texto');
  await area.copiar('revise o módulo de login');
  teclar(app, 'ctrl+shift+v');
  assert.ok(await esperar(() => recebido().includes('revise o módulo de login')), JSON.stringify(recebido()));
  assert.ok(!existsSync(raiz) || readdirSync(raiz).filter((n) => n !== '.gitignore').length === 0, String(existsSync(raiz) && readdirSync(raiz)));
});

test('a file over the attachment limit set to 1 MB is refused with the limit, and nothing is copied or sent', async () => {
  const banco = join(app.env.XDG_CONFIG_HOME, 'com.morvik.app', 'morvik.db');
  execFileSync('sqlite3', [banco, "INSERT OR REPLACE INTO app_state (key, value) VALUES ('anexo_max_mb', '1')"]);
  try {
    const { raiz } = await abrirClaude('limite');
    const fora = join(app.env.MORVIK_E2E_PASTA, 'fontes-limite');
    mkdirSync(fora, { recursive: true });
    writeFileSync(join(fora, 'grande.bin'), Buffer.alloc(1024 * 1024 + 1, 7));
    await area.copiar(`${pathToFileURL(join(fora, 'grande.bin')).href}\r\n`, 'text/uri-list');
    teclar(app, 'ctrl+shift+v');

    assert.ok(await esperar(async () => (await avisos()).some((a) => a.includes('arquivo maior que 1 MB'))), String(await avisos()));
    assert.ok(!existsSync(raiz) || readdirSync(raiz).filter((n) => n !== '.gitignore').length === 0, String(existsSync(raiz) && readdirSync(raiz)));
    assert.equal(recebido(), '');
  } finally {
    execFileSync('sqlite3', [banco, "DELETE FROM app_state WHERE key = 'anexo_max_mb'"]);
  }
});

test('two files dragged from another window onto the pane come in one paste, and the toast counts the second', async () => {
  const { pane, raiz } = await abrirClaude('soltar');
  const fora = join(app.env.MORVIK_E2E_PASTA, 'fontes-arrasto');
  mkdirSync(fora, { recursive: true });
  writeFileSync(join(fora, 'um.txt'), 'primeiro');
  writeFileSync(join(fora, 'dois.txt'), 'segundo');
  const alvo = await meioNaTela(app.driver, `zd-terminal[data-pane="${pane}"]`);
  const fonte = await primeiraLinha(join(dirname(MORVIK_EXE), 'morvik-fake-fonte-de-arrasto'),
    ['10', '10', join(fora, 'um.txt'), join(fora, 'dois.txt')], { ...process.env, DISPLAY: app.env.DISPLAY });
  try {
    assert.equal(fonte.linha, 'pronto');
    // Pressed in the source window, then moved in steps, as a hand would, so
    // each window hears of the drag on its way.
    xdotool(app, 'mousemove', '60', '60', 'sleep', '0.2', 'mousedown', '1', 'sleep', '0.2');
    for (let passo = 1; passo <= 10; passo++) {
      const x = 60 + Math.round(((alvo.x - 60) * passo) / 10);
      const y = 60 + Math.round(((alvo.y - 60) * passo) / 10);
      xdotool(app, 'mousemove', String(x), String(y), 'sleep', '0.1');
    }
    xdotool(app, 'sleep', '0.3', 'mouseup', '1');

    const referencia = await colagemRecebida();
    const achado = new RegExp(`^${raiz}/(\\d{8}-\\d{6}-um\\.txt) ${raiz}/(\\d{8}-\\d{6}-dois\\.txt) $`).exec(referencia);
    assert.ok(achado, referencia);
    assert.equal(readFileSync(join(raiz, achado[1]), 'utf8'), 'primeiro');
    assert.equal(readFileSync(join(raiz, achado[2]), 'utf8'), 'segundo');
    const texto = await (await toastDoPainel(pane)).getAttribute('textContent');
    assert.ok(texto.includes(achado[1]) && texto.includes('+1'), texto);
  } finally {
    fonte.filho.kill();
  }
});

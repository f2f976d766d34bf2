// Pasting into a shell pane on the real executable with Ctrl+Shift+V, from the
// display's real clipboard, held by xclip as any other program would hold it.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';

import { abrirPeloBridge, esperar, iniciar } from './ambiente.mjs';

const COPIADO = 'colado-do-x11 com espaço';

let app;
let dono = null;
before(async () => {
  app = await iniciar();
});
after(async () => {
  dono?.kill();
  await app?.parar();
});

/** xclip takes the clipboard and serves it until stopped; resolves once it holds the text. */
async function copiarParaAreaDeTransferencia(texto) {
  dono = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-i'], {
    env: { ...process.env, DISPLAY: app.env.DISPLAY },
    stdio: ['pipe', 'ignore', 'pipe'],
  });
  let avisos = '';
  dono.stderr.on('data', (d) => (avisos += d));
  dono.stdin.end(texto);
  const servindo = await esperar(() => /Waiting for selection requests/.test(avisos), 10000);
  assert.ok(servindo, `xclip não tomou a área de transferência: ${avisos}`);
}

test('Ctrl+Shift+V in a shell pane types the clipboard once', async () => {
  const pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', 'colar');
  mkdirSync(pasta, { recursive: true });
  const ws = await abrirPeloBridge(app.driver, pasta);
  const pane = ws.tabs.find((x) => x.project.id === ws.active).layout.id;
  const tela = () => app.driver.executeScript((p) => window.__morvikTerminais?.tela(p) ?? '', pane);
  assert.ok(await esperar(async () => /[$#] ?$/m.test(await tela())), `o shell não respondeu:\n${await tela()}`);

  await copiarParaAreaDeTransferencia(COPIADO);
  await app.driver.findElement(By.css(`zd-terminal[data-pane="${pane}"]`)).click();
  await app.driver.actions().sendKeys('echo "<').perform();
  await app.driver.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys('v').keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
  await app.driver.actions().sendKeys('>"', Key.ENTER).perform();
  const linha = `<${COPIADO}>`;
  assert.ok(await esperar(async () => (await tela()).split('\n').includes(linha)), `sem ${linha} na tela:\n${await tela()}`);
  // Pasted once: the command line holds the text once as well.
  const comando = (await tela()).split('\n').find((l) => l.includes('echo "<'));
  assert.ok(comando?.endsWith(`echo "<${COPIADO}>"`), comando);
});

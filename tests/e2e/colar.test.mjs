// Pasting on the real executable from the display's real clipboard, held by
// xclip as any other program would hold it: text into a shell pane with
// Ctrl+Shift+V, a picture into a mission request's drafts.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';

import { abrirPeloBridge, esperar, iniciar, invocar } from './ambiente.mjs';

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

/** xclip takes the clipboard and serves it until stopped; resolves once it holds the content. */
async function copiarParaAreaDeTransferencia(texto, tipo = 'UTF8_STRING') {
  dono?.kill();
  dono = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', tipo, '-i'], {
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

test('a picture on the clipboard becomes a draft attachment of the mission request', async () => {
  const pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', 'pedido');
  mkdirSync(pasta, { recursive: true });
  const ws = await abrirPeloBridge(app.driver, pasta);
  const projeto = ws.tabs.find((x) => x.project.path.endsWith('pedido')).project;
  const projetoId = projeto.id;
  const png = Buffer.from('89504e470d0a1a0a0000000d4948445200000001000000010806000000', 'hex');
  await copiarParaAreaDeTransferencia(png, 'image/png');

  const r = await invocar(app.driver, 'missao_anexar_da_area_de_transferencia', { projetoId });
  assert.ok(r.ok, r.erro);
  assert.equal(r.ok.length, 1);
  const [anexo] = r.ok;
  const rascunho = join(projeto.path, '.morvik', 'anexos', 'rascunho');
  assert.match(anexo.nome, /^\d{8}-\d{6}-print\.png$/);
  assert.deepEqual(readdirSync(rascunho), [anexo.nome]);
  assert.deepEqual(readFileSync(join(rascunho, anexo.nome)), png);
  assert.deepEqual({ ...anexo, nome: undefined }, {
    caminho: join(rascunho, anexo.nome), nome: undefined, bytes: png.length, imagem: true,
    referencia: `${join(rascunho, anexo.nome)} `, apagavel: true,
  });
  assert.deepEqual(await invocar(app.driver, 'missao_anexar_da_area_de_transferencia', { projetoId: projetoId + 1000 }),
    { erro: 'projeto não está aberto' });
});

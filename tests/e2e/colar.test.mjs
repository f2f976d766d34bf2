// Pasting on the real executable from the display's real clipboard, held by
// xclip as any other program would hold it: text into a shell pane with
// Ctrl+Shift+V, its end-of-paste marker running nothing, copied files and a picture into a pane as attachments, a
// picture into a mission request's drafts.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';

import {
  abrirPeloBridge, abrirShell, areaDeTransferencia, colarMarcadorSemRodar, esperar, iniciar, invocar, telaCorrida,
} from './ambiente.mjs';

const COPIADO = 'colado-do-x11 com espaço';

let app;
let area;
before(async () => {
  app = await iniciar();
  area = areaDeTransferencia(app);
});
after(async () => {
  area?.soltar();
  await app?.parar();
});

async function ctrlShiftV() {
  await app.driver.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys('v').keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
}

test('Ctrl+Shift+V in a shell pane types the clipboard once', async () => {
  const { pane, tela } = await abrirShell(app, 'colar');

  await area.copiar(COPIADO);
  await app.driver.findElement(By.css(`zd-terminal[data-pane="${pane}"]`)).click();
  await app.driver.actions().sendKeys('echo "<').perform();
  await ctrlShiftV();
  await app.driver.actions().sendKeys('>"', Key.ENTER).perform();
  const linha = `<${COPIADO}>`;
  assert.ok(await esperar(async () => (await tela()).split('\n').includes(linha)), `sem ${linha} na tela:\n${await tela()}`);
  // Pasted once: the command line holds the text once as well.
  const comando = (await tela()).split('\n').find((l) => l.includes('echo "<'));
  assert.ok(comando?.endsWith(`echo "<${COPIADO}>"`), comando);
});

test('a pasted end-of-paste marker runs nothing: the pasted lines stay on the command line', async () => {
  const { pane, tela } = await abrirShell(app, 'marcador');
  await colarMarcadorSemRodar(app, { area, pane, tela, colar: ctrlShiftV });
});

test('a picture on the clipboard becomes a draft attachment of the mission request', async () => {
  const pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', 'pedido');
  mkdirSync(pasta, { recursive: true });
  const ws = await abrirPeloBridge(app.driver, pasta);
  const projeto = ws.tabs.find((x) => x.project.path.endsWith('pedido')).project;
  const projetoId = projeto.id;
  const png = Buffer.from('89504e470d0a1a0a0000000d4948445200000001000000010806000000', 'hex');
  await area.copiar(png, 'image/png');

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

test('files copied in a file manager are pasted into a pane as their quoted copies, and undo takes both back', async () => {
  const { pane, tela, projeto } = await abrirShell(app, 'com espaço');
  const fora = join(app.env.MORVIK_E2E_PASTA, 'fontes');
  mkdirSync(fora, { recursive: true });
  writeFileSync(join(fora, 'notas.txt'), 'ata da reunião');
  writeFileSync(join(fora, 'tela.png'), 'png');
  const lista = ['notas.txt', 'tela.png'].map((n) => pathToFileURL(join(fora, n)).href).join('\r\n') + '\r\n';
  await area.copiar(lista, 'text/uri-list');

  await app.driver.findElement(By.css(`zd-terminal[data-pane="${pane}"]`)).click();
  await app.driver.actions().sendKeys('echo ').perform();
  await ctrlShiftV();
  const raiz = join(projeto.path, '.morvik', 'anexos');
  const esperado = new RegExp(`# echo "${raiz}/(\\d{8}-\\d{6}-notas\\.txt)" "${raiz}/(\\d{8}-\\d{6}-tela\\.png)"\\s*$`);
  let achado = null;
  await esperar(async () => (achado = esperado.exec(await telaCorrida(tela))));
  assert.ok(achado, `referências não escritas:\n${await tela()}`);
  assert.equal(readFileSync(join(raiz, achado[1]), 'utf8'), 'ata da reunião');
  assert.equal(readFileSync(join(raiz, achado[2]), 'utf8'), 'png');

  // The toast names the first file, counts the other and offers undo, which
  // deletes both copies and erases what was typed for them.
  const toast = await app.driver.findElement(By.css(`zd-terminal[data-pane="${pane}"] zd-anexo-toast [role="status"]`));
  const texto = await toast.getAttribute('textContent');
  assert.ok(texto.includes(achado[1]) && texto.includes('+1'), texto);
  await toast.findElement(By.css('button')).click();
  assert.ok(await esperar(() => !existsSync(join(raiz, achado[1])) && !existsSync(join(raiz, achado[2]))), 'as cópias ficaram');
  assert.ok(await esperar(async () => /# echo\s*$/.test(await telaCorrida(tela))), `referências não apagadas:\n${await tela()}`);
  // The same command line goes on as if nothing had been pasted.
  await app.driver.findElement(By.css(`zd-terminal[data-pane="${pane}"]`)).click();
  await app.driver.actions().sendKeys('ok', Key.ENTER).perform();
  assert.ok(await esperar(async () => (await tela()).split('\n').includes('ok')), await tela());
});

test('a picture on the clipboard is pasted into a pane as a PNG copy of the same bytes', async () => {
  const { pane, tela, projeto } = await abrirShell(app, 'imagem');
  const png = Buffer.from('89504e470d0a1a0a0000000d4948445200000001000000010806000000', 'hex');
  await area.copiar(png, 'image/png');
  await app.driver.findElement(By.css(`zd-terminal[data-pane="${pane}"]`)).click();
  await app.driver.actions().sendKeys('ls ').perform();
  await ctrlShiftV();
  const raiz = join(projeto.path, '.morvik', 'anexos');
  const esperado = new RegExp(`# ls ${raiz}/(\\d{8}-\\d{6}-print\\.png)\\s*$`);
  let achado = null;
  await esperar(async () => (achado = esperado.exec(await telaCorrida(tela))));
  assert.ok(achado, `referência não escrita:\n${await tela()}`);
  assert.deepEqual(readFileSync(join(raiz, achado[1])), png);
  const miniatura = await app.driver.findElement(By.css(`zd-terminal[data-pane="${pane}"] zd-anexo-toast img`));
  assert.match(await miniatura.getAttribute('src'), /^morvik-asset:/);
});

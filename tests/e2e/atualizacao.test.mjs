// The self-update on the real executable: a loopback endpoint offers 9.9.9
// signed with a key of this run, not the build's. The chip shows the offer
// after the first check, the confirmation names the version, and confirming
// fails the verification before anything is cleaned up: the toast says so,
// the chip stays usable and the shell pane still runs.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';

import { abrirPeloBridge, esperar, iniciar } from './ambiente.mjs';

const VERSAO = '9.9.9';
const FALHA = 'Não foi possível instalar a atualização. Tente de novo em instantes.';
// Served path → [the target's file name, its bytes].
const ARQUIVOS = {
  '/morvik': ['morvik', '#!/bin/sh\nexit 0\n'],
  '/libmorvik-desktop.so': ['libmorvik-desktop.so', 'not a library'],
};

let app;
let servidor;
let chaves;
const pedidos = [];

/** A .minisig of `conteudo` made with this run's key, its trusted comment as a real release's. */
function assinar(conteudo, nome) {
  const arquivo = join(chaves, nome);
  writeFileSync(arquivo, conteudo);
  execFileSync('minisign', ['-S', '-s', join(chaves, 'k.sec'), '-m', arquivo, '-x', `${arquivo}.minisig`,
    '-t', `morvik ${VERSAO} ${nome}`], { stdio: 'ignore' });
  return readFileSync(`${arquivo}.minisig`, 'utf8');
}

before(async () => {
  chaves = mkdtempSync(join(tmpdir(), 'morvik-chave-'));
  execFileSync('minisign', ['-G', '-W', '-f', '-p', join(chaves, 'k.pub'), '-s', join(chaves, 'k.sec')], { stdio: 'ignore' });
  const assinaturas = Object.fromEntries(Object.entries(ARQUIVOS).map(([caminho, [nome, bytes]]) => [caminho, assinar(bytes, nome)]));
  servidor = createServer((pedido, resposta) => {
    pedidos.push(pedido.url);
    const base = `http://127.0.0.1:${servidor.address().port}`;
    const arquivo = (caminho) => ({ url: `${base}${caminho}`, assinatura: assinaturas[caminho] });
    if (pedido.url === '/latest.json') {
      resposta.setHeader('Content-Type', 'application/json');
      resposta.end(JSON.stringify({
        versao: VERSAO,
        notas: 'Notas da 9.9.9',
        'linux-x86_64': { executavel: arquivo('/morvik'), biblioteca: arquivo('/libmorvik-desktop.so') },
      }));
    } else if (ARQUIVOS[pedido.url]) {
      resposta.end(ARQUIVOS[pedido.url][1]);
    } else {
      resposta.statusCode = 404;
      resposta.end();
    }
  });
  await new Promise((pronto) => servidor.listen(0, '127.0.0.1', pronto));
  app = await iniciar({ env: { MORVIK_ATUALIZACAO_URL: `http://127.0.0.1:${servidor.address().port}/latest.json` } });
});
after(async () => {
  await app?.parar();
  if (servidor) await new Promise((feito) => servidor.close(feito));
  if (chaves) rmSync(chaves, { recursive: true, force: true });
});

// The update chip comes first in the top bar's status area, before the palette's.
const chip = () => app.driver.findElements(By.css('zd-barra-topo [role="status"] button')).then((l) => l[0] ?? null);
const textoDoChip = async () => (await (await chip())?.getText())?.trim() ?? null;
const tela = (pane) => app.driver.executeScript((p) => window.__morvikTerminais?.tela(p) ?? '', pane);

test('an offer signed by another key is shown, confirmed and refused before any clean-up', async () => {
  const pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', 'omega');
  mkdirSync(pasta, { recursive: true });
  const ws = await abrirPeloBridge(app.driver, pasta);
  const pane = ws.tabs.find((x) => x.project.id === ws.active).layout.id;
  assert.ok(await esperar(async () => /[$#] ?$/m.test(await tela(pane))), `o shell não respondeu:\n${await tela(pane)}`);

  // The first check runs 30 s after the start.
  assert.equal(await esperar(async () => ((await textoDoChip()) === 'Atualização disponível' ? textoDoChip() : null), 90000),
    'Atualização disponível', `sem oferta; o servidor viu ${JSON.stringify(pedidos)}`);
  await (await chip()).click();
  const dialogo = await esperar(() => app.driver.findElements(By.css('zd-confirm')).then((l) => l[0] ?? null));
  assert.ok(dialogo, 'a confirmação não abriu');
  assert.match(await dialogo.getText(), /A versão 9\.9\.9 será instalada e o app reinicia\./);
  await dialogo.findElement(By.xpath(".//button[normalize-space()='Atualizar e reiniciar']")).click();

  const toast = await esperar(() => app.driver.executeScript(() =>
    [...document.querySelectorAll('zd-toaster li[data-tipo="erro"]')].map((e) => e.textContent.trim()).find(Boolean) ?? null));
  assert.equal(toast, FALHA);
  assert.equal(await esperar(async () => ((await (await chip())?.isEnabled()) ? textoDoChip() : null)), 'Atualização disponível');
  assert.equal((await app.driver.findElements(By.css('zd-confirm'))).length, 0);

  // The terminal was never ended: it still answers.
  await app.driver.findElement(By.css(`zd-terminal[data-pane="${pane}"]`)).click();
  await app.driver.actions().sendKeys('echo "ain""da vivo"', Key.ENTER).perform();
  assert.ok(await esperar(async () => /^ainda vivo$/m.test(await tela(pane))), `o terminal não responde:\n${await tela(pane)}`);
});

// The real Claude Code signed in to from the introduction, against the
// scripted model server on loopback, and ended there with "End" as soon as
// its screen is up: it is hung up and let quit as closing its terminal would,
// so Claude Code keeps no record of a start that died for its next one.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { By } from 'selenium-webdriver';

import { NOME_DO_CONJUNTO, exigirSoLoopback, prepararAgentes } from './agentes-reais.mjs';
import { ARTEFATOS, esperar, iniciar, processos } from './ambiente.mjs';
import { encerrarRestos } from './painel-real.mjs';
import { iniciarModelo } from '../modelo/servidor.mjs';

const PANE = 'assistente-claude-entrar';

let raiz;
let modelo;
let app;

after(async () => {
  if (app) {
    writeFileSync(join(ARTEFATOS, `tela-claude-entrar-${NOME_DO_CONJUNTO}.txt`), await tela().catch(() => ''));
    await app.parar();
  }
  await modelo?.parar();
  encerrarRestos(raiz);
  if (raiz) rmSync(raiz, { recursive: true, force: true });
});

const tela = () => app.driver.executeScript((p) => window.__morvikTerminais?.tela(p) ?? '', PANE);
const existe = (css) => app.driver.executeScript((s) => !!document.querySelector(s), css);
async function clicar(css) {
  const el = await esperar(() => app.driver.findElements(By.css(css)).then((l) => l[0]));
  assert.ok(el, `nada em ${css}`);
  await el.click();
}

/** The processes of the test's home that run in the folder `pasta`. */
function rodandoEm(casa, pasta) {
  return processos(({ ambiente }) => ambiente.includes(`HOME=${casa}`)).filter((pid) => {
    try {
      return readlinkSync(`/proc/${pid}/cwd`) === pasta;
    } catch {
      return false;
    }
  });
}

test("ending the introduction's Claude Code sign-in leaves no failed start behind", async () => {
  exigirSoLoopback();
  raiz = mkdtempSync(join(tmpdir(), 'morvik-e2e-real-claude-entrar-'));
  const casa = join(raiz, 'casa');
  const dados = join(casa, '.config/com.morvik.app');
  mkdirSync(ARTEFATOS, { recursive: true });
  modelo = await iniciarModelo({ responder: async () => ({ texto: 'Título da conversa' }) });
  // The sign-in runs in the home; the meter, which judges it, in its own folders.
  const env = prepararAgentes(casa, modelo.url, [casa, join(dados, 'sonda-limites'), join(dados, 'sonda-modelos')]);
  app = await iniciar({ casa: raiz, env });

  assert.ok(await esperar(() => existe('zd-introducao')), 'a introdução não abriu no primeiro início');
  await clicar('zd-introducao [data-comecar]');
  await clicar('[data-assistente="claude"] [data-acao]');
  assert.ok(await esperar(async () => /Claude Code|for shortcuts/.test(await tela()), 60000, 100),
    `o Claude Code não desenhou sua tela:\n${await tela()}`);
  const login = rodandoEm(casa, casa);
  assert.ok(login.length > 0, 'o Claude Code do login não está rodando');
  await clicar('[data-encerrar]');
  assert.ok(await esperar(() => rodandoEm(casa, casa).length === 0, 30000), 'o Claude Code do login não terminou');

  // A start that ended by itself leaves no record of its own; one killed
  // leaves it, and the next start counts it as a failed one.
  const config = JSON.parse(readFileSync(join(casa, '.claude.json'), 'utf8'));
  for (const pid of login) {
    assert.equal(config.fullscreenBootPending?.[pid], undefined,
      `o Claude Code do login não terminou por si: ${JSON.stringify(config.fullscreenBootPending)}`);
  }
  for (const chave of ['fullscreenBootStrikes', 'fullscreenAutoDisabled']) {
    assert.equal(config[chave], undefined, `o Claude Code contou inícios falhos: ${chave} ${JSON.stringify(config[chave])}`);
  }
});

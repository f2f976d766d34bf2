// The real Codex in a project's pane of the real executable, started in a
// home where it has no account and no key: its first screen asks how to sign
// in, and the pane counts as an agent waiting for the user, not as one ready
// for a request.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { NOME_DO_CONJUNTO, caminhoComAgentes, exigirSoLoopback, projetoDoAgente } from './agentes-reais.mjs';
import { ARTEFATOS, abrirPeloBridge, esperar, iniciar, invocar, permitirComandos } from './ambiente.mjs';
import { encerrarRestos } from './painel-real.mjs';

let raiz;
let app;
let pane;

const tela = () => app.driver.executeScript((p) => window.__morvikTerminais?.tela(p) ?? '', pane);
const estado = async () => (await invocar(app.driver, 'agent_states')).ok?.[pane] ?? null;
const agentes = () => app.driver.executeScript(
  () => document.querySelector('zd-barra-status [data-testid="agentes"]')?.textContent?.trim() ?? '');

after(async () => {
  if (app) {
    writeFileSync(join(ARTEFATOS, `tela-codex-entrar-${NOME_DO_CONJUNTO}.txt`), await tela().catch(() => ''));
    await app.parar();
  }
  encerrarRestos(raiz);
  if (raiz) rmSync(raiz, { recursive: true, force: true });
});

test("Codex's sign-in on its first start counts as a question waiting for the user", async () => {
  exigirSoLoopback();
  raiz = mkdtempSync(join(tmpdir(), 'morvik-e2e-real-codex-entrar-'));
  const pasta = projetoDoAgente(raiz, 'codex');
  mkdirSync(ARTEFATOS, { recursive: true });
  app = await iniciar({ casa: raiz, env: { PATH: caminhoComAgentes() } });
  const ws = await abrirPeloBridge(app.driver, pasta);
  pane = ws.tabs.find((x) => x.project.id === ws.active).layout.id;
  await permitirComandos(app.driver);

  assert.ok(await esperar(async () => /Choose how you want to use Codex\./.test(await tela()), 60000, 200),
    `o Codex não pediu para entrar:\n${await tela()}`);
  assert.ok(await esperar(async () => (await estado()) === 'waiting', 30000, 200),
    `o painel não conta como esperando (estado ${await estado()}):\n${await tela()}`);
  assert.ok(await esperar(async () => /1 esperando você/.test(await agentes()), 30000), `a barra diz "${await agentes()}"`);
});

// The real Claude Code in a pane nobody typed into, against the scripted model
// server on loopback: Claude Code files no conversation for such a session,
// so after a restart the pane opens a fresh one at once instead of asking to
// resume it and showing "No conversation found" first.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { NOME_DO_CONJUNTO, exigirSoLoopback, projetoDoAgente, prepararAgentes } from './agentes-reais.mjs';
import { ARTEFATOS, abrirPeloBridge, esperar, iniciar, invocar, permitirComandos, processos } from './ambiente.mjs';
import { encerrarRestos } from './painel-real.mjs';
import { iniciarModelo } from '../modelo/servidor.mjs';

let raiz;
let modelo;
let app;
let pane;

after(async () => {
  if (app) {
    writeFileSync(join(ARTEFATOS, `tela-claude-sem-conversa-${NOME_DO_CONJUNTO}.txt`), await tela().catch(() => ''));
    await app.parar({ manterCasa: true });
  }
  await modelo?.parar();
  encerrarRestos(raiz);
  if (raiz) rmSync(raiz, { recursive: true, force: true });
});

const tela = () => app.driver.executeScript((p) => window.__morvikTerminais?.tela(p) ?? '', pane);
const estado = async () => (await invocar(app.driver, 'agent_states')).ok?.[pane] ?? null;

/** "--session-id ID" or "--resume ID" of every Claude Code running from the test's home. */
function sessoesDoClaude() {
  const casa = `HOME=${join(raiz, 'casa')}`;
  const sessoes = [];
  processos(({ ambiente, linha }) => {
    const args = linha.split('\0');
    const i = args.findIndex((a) => a === '--session-id' || a === '--resume');
    if (ambiente.includes(casa) && i >= 0) sessoes.push(`${args[i]} ${args[i + 1]}`);
    return false;
  });
  return sessoes;
}

async function esperarPronto(quando) {
  const pronto = await esperar(async () => (await estado()) === 'idle', 120000, 200);
  assert.ok(pronto, `o agente não ficou pronto ${quando} (estado ${await estado()}):\n${await tela()}`);
}

test('a pane nobody typed into opens a fresh session after a restart, without an error first', async () => {
  exigirSoLoopback();
  raiz = mkdtempSync(join(tmpdir(), 'morvik-e2e-real-claude-sem-conversa-'));
  const pasta = projetoDoAgente(raiz, 'claude');
  mkdirSync(ARTEFATOS, { recursive: true });
  modelo = await iniciarModelo({ responder: async () => ({ texto: 'Título da conversa' }) });
  const env = prepararAgentes(join(raiz, 'casa'), modelo.url, [pasta]);
  app = await iniciar({ casa: raiz, env });
  const ws = await abrirPeloBridge(app.driver, pasta);
  pane = ws.tabs.find((x) => x.project.id === ws.active).layout.id;
  await permitirComandos(app.driver);
  await esperarPronto('na primeira vez');
  const primeira = sessoesDoClaude();
  assert.equal(primeira.length, 1, primeira.join('\n'));
  assert.match(primeira[0], /--session-id/);

  await app.driver.executeScript(() => document.querySelector('[data-testid="fechar-janela"]').click()).catch(() => {});
  await esperar(() => app.ler('morvik.saida'), 30000);
  await app.parar({ manterCasa: true });
  app = await iniciar({ casa: raiz, env });
  await esperarPronto('depois de reabrir');

  // The running terminal's whole history: the saved one, then this start's.
  const historia = await invocar(app.driver, 'pty_spawn', { pane, cols: 120, rows: 30 });
  assert.ok(historia.ok, `pty_spawn: ${historia.erro}`);
  const erro = historia.ok.history.match(/No conversation found[^\r\n]*/);
  assert.equal(erro, null, `o painel pediu para retomar a sessão sem conversa: ${erro?.[0]}`);
  const agora = sessoesDoClaude();
  assert.equal(agora.length, 1, agora.join('\n'));
  assert.match(agora[0], /--session-id/);
  assert.notEqual(agora[0], primeira[0], 'a sessão nova tem um id novo');
  assert.equal(modelo.pedidos.filter((p) => p.ferramentas.length).length, 0, 'ninguém digitou no painel');
});

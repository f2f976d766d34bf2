// The real Claude Code in a pane whose folder's path is 233 bytes long,
// against the scripted model server on loopback: Claude Code files such a
// folder's sessions under a cut name of its own, and after a restart the pane
// still finds the conversation the user typed and resumes it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { NOME_DO_CONJUNTO, exigirSoLoopback, prepararAgentes } from './agentes-reais.mjs';
import { ARTEFATOS, abrirPeloBridge, esperar, iniciar, invocar, permitirComandos, processos } from './ambiente.mjs';
import { encerrarRestos } from './painel-real.mjs';
import { iniciarModelo } from '../modelo/servidor.mjs';

const PRIMEIRO = 'Guarde a palavra abacaxi.';
const SEGUNDO = 'Qual palavra eu pedi para guardar?';

let raiz;
let modelo;
let app;
let pane;

after(async () => {
  if (app) {
    writeFileSync(join(ARTEFATOS, `tela-claude-pasta-longa-${NOME_DO_CONJUNTO}.txt`), await tela().catch(() => ''));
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
    if (ambiente.includes(casa) && i >= 0) sessoes.push([args[i], args[i + 1]]);
    return false;
  });
  return sessoes;
}

async function esperarPronto(quando) {
  const pronto = await esperar(async () => (await estado()) === 'idle', 120000, 200);
  assert.ok(pronto, `o agente não ficou pronto ${quando} (estado ${await estado()}):\n${await tela()}`);
}

const doPrompt = (prompt) => modelo.pedidos.filter((p) => p.ferramentas.length && p.textosDoUsuario.includes(prompt));

test('a conversation typed in a folder of 233 bytes is resumed after a restart', async () => {
  exigirSoLoopback();
  raiz = mkdtempSync(join(tmpdir(), 'morvik-e2e-real-claude-pasta-longa-'));
  const acima = join(raiz, 'projetos', 'ção-');
  const pasta = acima + 'x'.repeat(233 - Buffer.byteLength(acima));
  assert.equal(Buffer.byteLength(pasta), 233);
  mkdirSync(join(pasta, '.morvik'), { recursive: true });
  execFileSync('git', ['init', '-q', '-b', 'main', pasta]);
  writeFileSync(join(pasta, '.morvik', 'projeto.json'), JSON.stringify({ agentePadrao: 'claude' }));
  mkdirSync(ARTEFATOS, { recursive: true });
  modelo = await iniciarModelo({
    responder: async (pedido) => {
      if (!pedido.ferramentas.length) return { texto: 'Título da conversa' };
      return { texto: pedido.textosDoUsuario.includes(SEGUNDO) ? 'Pronto 2: abacaxi.' : 'Pronto 1: guardada.' };
    },
  });
  const env = prepararAgentes(join(raiz, 'casa'), modelo.url, [pasta]);
  app = await iniciar({ casa: raiz, env });
  const ws = await abrirPeloBridge(app.driver, pasta);
  pane = ws.tabs.find((x) => x.project.id === ws.active).layout.id;
  await permitirComandos(app.driver);
  await esperarPronto('na primeira vez');
  const [primeira] = sessoesDoClaude();
  assert.equal(primeira?.[0], '--session-id', JSON.stringify(sessoesDoClaude()));

  // Typed by the user, key by key as the terminal sends them, and not by the
  // application: only Claude Code's own file says the session holds a prompt.
  assert.equal((await invocar(app.driver, 'pty_write', { pane, data: PRIMEIRO })).erro, undefined);
  assert.ok(await esperar(async () => (await tela()).includes(PRIMEIRO)), await tela());
  assert.equal((await invocar(app.driver, 'pty_write', { pane, data: '\r' })).erro, undefined);
  assert.ok(await esperar(() => doPrompt(PRIMEIRO).length > 0, 90000, 100), `o modelo não recebeu o prompt:\n${await tela()}`);
  assert.ok(await esperar(async () => (await tela()).includes('Pronto 1'), 60000), await tela());
  await esperarPronto('depois do primeiro prompt');

  // Filed where the pinned releases file a long folder's sessions: its name
  // cut at 200 characters, a dash and a hash.
  const projetos = join(raiz, 'casa', '.claude', 'projects');
  const onde = readdirSync(projetos).filter((nome) => existsSync(join(projetos, nome, `${primeira[1]}.jsonl`)));
  assert.equal(onde.length, 1, readdirSync(projetos, { recursive: true }).join('\n'));
  assert.match(onde[0], /^-.{199}-[0-9a-z]+$/);

  await app.driver.executeScript(() => document.querySelector('[data-testid="fechar-janela"]').click()).catch(() => {});
  await esperar(() => app.ler('morvik.saida'), 30000);
  await app.parar({ manterCasa: true });
  app = await iniciar({ casa: raiz, env });
  await esperarPronto('depois de reabrir');
  assert.deepEqual(sessoesDoClaude(), [['--resume', primeira[1]]], 'o painel não retomou a sessão');

  const enviado = await invocar(app.driver, 'pane_send', { target: pane, text: SEGUNDO, submit: true });
  assert.ok(enviado.ok, `pane_send: ${enviado.erro}`);
  assert.ok(await esperar(() => doPrompt(SEGUNDO).length > 0, 90000, 100), `o modelo não recebeu o segundo prompt:\n${await tela()}`);
  assert.ok(doPrompt(SEGUNDO)[0].textosDoUsuario.includes(PRIMEIRO),
    `a conversa não foi retomada: ${JSON.stringify(doPrompt(SEGUNDO)[0].textosDoUsuario)}`);
});

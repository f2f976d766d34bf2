// The real Claude Code read by the limits meter, then in a pane, against the
// scripted model server on loopback: the meter ends the Claude Code it reads
// as a person closing its terminal would, so the user's first pane of it
// opens without Claude Code's word that its last start failed.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { NOME_DO_CONJUNTO, exigirSoLoopback, prepararAgentes } from './agentes-reais.mjs';
import { ARTEFATOS, abrirPeloBridge, esperar, iniciar, invocar, permitirComandos } from './ambiente.mjs';
import { encerrarRestos } from './painel-real.mjs';
import { iniciarModelo } from '../modelo/servidor.mjs';

// What Claude Code prints when a start of it died before its screen was up.
const INICIO_FALHOU = /renderer (didn't finish starting|has repeatedly failed)[^\r\n]*/;

let raiz;
let modelo;
let app;
let pane;

after(async () => {
  if (app) {
    writeFileSync(join(ARTEFATOS, `tela-claude-limites-${NOME_DO_CONJUNTO}.txt`), await tela().catch(() => ''));
    await app.parar();
  }
  await modelo?.parar();
  encerrarRestos(raiz);
  if (raiz) rmSync(raiz, { recursive: true, force: true });
});

const tela = () => app.driver.executeScript((p) => window.__morvikTerminais?.tela(p) ?? '', pane);
const estado = async () => (await invocar(app.driver, 'agent_states')).ok?.[pane] ?? null;

test("the limits reading leaves no failed start for the user's first Claude Code pane", async () => {
  exigirSoLoopback();
  raiz = mkdtempSync(join(tmpdir(), 'morvik-e2e-real-claude-limites-'));
  const casa = join(raiz, 'casa');
  const pasta = join(raiz, 'projetos', 'claude');
  const dados = join(casa, '.config/com.morvik.app');
  mkdirSync(join(pasta, '.morvik'), { recursive: true });
  execFileSync('git', ['init', '-q', '-b', 'main', pasta]);
  writeFileSync(join(pasta, '.morvik', 'projeto.json'), JSON.stringify({ agentePadrao: 'claude' }));
  mkdirSync(ARTEFATOS, { recursive: true });
  modelo = await iniciarModelo({ responder: async () => ({ texto: 'Título da conversa' }) });
  // The meter's folders trusted, so its Claude Code gets past the question to its screen.
  const env = prepararAgentes(casa, modelo.url, [pasta, join(dados, 'sonda-limites'), join(dados, 'sonda-modelos')]);
  app = await iniciar({ casa: raiz, env });
  // The pane waits for the user's word on the project's agent while the meter reads.
  const ws = await abrirPeloBridge(app.driver, pasta);
  pane = ws.tabs.find((x) => x.project.id === ws.active).layout.id;

  // Two forced readings: the second ends the Claude Code the first started, soon after its start.
  const pidDaSonda = () => readFileSync(join(dados, 'sonda-limites', 'claude.pid'), 'utf8').split('\n')[0];
  const primeira = await invocar(app.driver, 'limites_atualizar', { provedor: 'claude' });
  assert.ok(primeira.ok, `limites_atualizar: ${primeira.erro}`);
  const lida = pidDaSonda();
  const segunda = await invocar(app.driver, 'limites_atualizar', { provedor: 'claude' });
  assert.ok(segunda.ok, `limites_atualizar: ${segunda.erro}`);
  assert.notEqual(pidDaSonda(), lida, 'a segunda leitura começou outro Claude Code');

  await permitirComandos(app.driver);
  assert.ok(await esperar(async () => (await estado()) === 'idle', 120000, 200),
    `o agente não ficou pronto (estado ${await estado()}):\n${await tela()}`);
  // The running terminal's whole history, from the agent's first byte.
  const historia = await invocar(app.driver, 'pty_spawn', { pane, cols: 120, rows: 30 });
  assert.ok(historia.ok, `pty_spawn: ${historia.erro}`);
  const aviso = historia.ok.history.match(INICIO_FALHOU);
  assert.equal(aviso, null, `o painel abriu com o aviso de um início falho do Claude Code: ${aviso?.[0]}`);
  // Failed starts counted, or enough of them to turn the renderer off on this machine for good, say no more.
  const config = JSON.parse(readFileSync(join(casa, '.claude.json'), 'utf8'));
  for (const chave of ['fullscreenBootStrikes', 'fullscreenAutoDisabled']) {
    assert.equal(config[chave], undefined, `o Claude Code contou inícios falhos: ${chave} ${JSON.stringify(config[chave])}`);
  }
});

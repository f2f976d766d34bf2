// A stand-in OpenCode that loads as the real one can: its screen blank for
// longer than an unrecognised box is waited for, then its window title, a
// second of silence, and its box, losing whatever was typed before the box.
// The prompt sent while it starts is typed once the box shows, and only
// once; the pane does not say it went without the box. So again after a
// restart, when the resumed pane shows its earlier output while it loads,
// and when a project's file chose OpenCode and the user allowed it: the
// agent starts over the shell the pane held until then.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';

import {
  AVISO_SEM_CAIXA, abrirPeloBridge, avisosGuardados, esperar, guardarAvisos, iniciar, invocar, permitirComandos,
} from './ambiente.mjs';
import { lido } from './missao.mjs';

const FALSOS = join(dirname(fileURLToPath(import.meta.url)), '../fakes/agents');
// Past the 30 s an OpenCode whose box is not recognised is waited for.
const CARGA_MS = 32000;

let app;
let falsos;
before(async () => {
  falsos = mkdtempSync(join(tmpdir(), 'morvik-e2e-opencode-'));
  writeFileSync(join(falsos, 'opencode.scenario'), ['raw', `quiet ${CARGA_MS}`, 'idle'].join('\n'));
  app = await iniciar({ env: { PATH: `${FALSOS}/bin:${process.env.PATH}`, MORVIK_FAKE_AGENT_DIR: falsos } });
});
after(async () => {
  await app?.parar();
  if (falsos) rmSync(falsos, { recursive: true, force: true });
});

let pane;
const digitados = () => lido(falsos, 'opencode.prompts').split('\0').filter(Boolean);

test('the first prompt waits for the box of an OpenCode that loads long, and goes once', async () => {
  const pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', 'opencode');
  mkdirSync(pasta, { recursive: true });
  // The user picks OpenCode for the project's first pane before it is shown.
  const aberto = await invocar(app.driver, 'open_project', { path: pasta });
  assert.ok(aberto.ok, `open_project: ${aberto.erro}`);
  pane = aberto.ok.tabs.find((x) => x.project.id === aberto.ok.active).layout.id;
  const escolhido = await invocar(app.driver, 'pane_set_agent', { pane, agent: 'opencode' });
  assert.ok(escolhido.ok, `pane_set_agent: ${escolhido.erro}`);
  await abrirPeloBridge(app.driver, pasta);
  await guardarAvisos(app.driver);
  const estado = async () => (await invocar(app.driver, 'agent_states')).ok?.[pane] ?? null;
  const enviar = (text) => invocar(app.driver, 'pane_send', { target: pane, text, submit: true });

  assert.ok(await esperar(async () => (await estado()) === 'starting'), `estado ${await estado()}`);
  assert.deepEqual(await enviar('primeiro pedido'), { ok: 'queued' });
  assert.ok(await esperar(() => digitados().length > 0, CARGA_MS + 20000, 200), 'o primeiro pedido não chegou');
  assert.ok(await esperar(async () => (await estado()) === 'idle'), `estado ${await estado()}`);

  // A second prompt, typed at once, comes right after the first: nothing typed the first again.
  assert.deepEqual(await enviar('segundo pedido'), { ok: 'sent' });
  assert.ok(await esperar(() => digitados().length > 1), JSON.stringify(digitados()));
  assert.deepEqual(digitados(), ['primeiro pedido', 'segundo pedido']);
  const semCaixa = (await avisosGuardados(app.driver)).filter((a) => AVISO_SEM_CAIXA.test(a.text));
  assert.deepEqual(semCaixa, []);
});

test('after a restart the resumed OpenCode, its earlier output on screen, gets the prompt once its box shows', async () => {
  // A clean end saves the pane's output, which the resumed pane shows again.
  await app.driver.executeScript(() => document.querySelector('[data-testid="fechar-janela"]').click()).catch(() => {});
  assert.equal((await esperar(() => app.ler('morvik.saida'), 30000))?.trim(), '0', app.ler('morvik.stderr') ?? '');
  const casa = app.env.MORVIK_E2E_PASTA;
  await app.parar({ manterCasa: true });
  app = await iniciar({ casa, env: { PATH: `${FALSOS}/bin:${process.env.PATH}`, MORVIK_FAKE_AGENT_DIR: falsos } });
  await guardarAvisos(app.driver);
  const estado = async () => (await invocar(app.driver, 'agent_states')).ok?.[pane] ?? null;
  assert.ok(await esperar(async () => (await estado()) === 'starting'), `estado ${await estado()}`);
  const enviar = (text) => invocar(app.driver, 'pane_send', { target: pane, text, submit: true });
  assert.deepEqual(await enviar('depois de reiniciar'), { ok: 'queued' });
  assert.ok(await esperar(() => digitados().length > 2, CARGA_MS + 20000, 200), 'o pedido não chegou');
  assert.ok(await esperar(async () => (await estado()) === 'idle'), `estado ${await estado()}`);
  assert.deepEqual(digitados(), ['primeiro pedido', 'segundo pedido', 'depois de reiniciar']);
  const semCaixa = (await avisosGuardados(app.driver)).filter((a) => AVISO_SEM_CAIXA.test(a.text));
  assert.deepEqual(semCaixa, []);
});

test("an OpenCode a project's file chose, allowed, starts over the shell's output and gets the prompt once its box shows", async () => {
  const pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', 'opencode-escolhido');
  mkdirSync(join(pasta, '.morvik'), { recursive: true });
  writeFileSync(join(pasta, '.morvik', 'projeto.json'), JSON.stringify({ agentePadrao: 'opencode' }));
  const ws = await abrirPeloBridge(app.driver, pasta);
  const painel = ws.tabs.find((x) => x.project.id === ws.active).layout.id;
  await guardarAvisos(app.driver);
  // The pane's screen, its lines joined: a long line wraps anywhere.
  const tela = async () => (await app.driver.executeScript((p) => window.__morvikTerminais?.tela(p) ?? '', painel)).replace(/\n/g, '');
  const estado = async () => (await invocar(app.driver, 'agent_states')).ok?.[painel] ?? null;

  // Until the user allows it the pane holds a shell, which says why.
  assert.ok(await esperar(async () => /permitir os comandos do projeto.*[$#] ?$/.test((await tela()).trimEnd())),
    `o painel não abriu o terminal:\n${await tela()}`);
  await permitirComandos(app.driver);
  assert.ok(await esperar(async () => (await estado()) === 'starting'), `estado ${await estado()}`);
  assert.match(await tela(), /permitir os comandos do projeto/, 'o painel não mostra mais a saída do terminal');

  const antes = digitados().length;
  const enviar = (text) => invocar(app.driver, 'pane_send', { target: painel, text, submit: true });
  assert.deepEqual(await enviar('depois de permitir'), { ok: 'queued' });
  assert.ok(await esperar(() => digitados().length > antes, CARGA_MS + 20000, 200), 'o pedido não chegou');
  assert.ok(await esperar(async () => (await estado()) === 'idle'), `estado ${await estado()}`);
  assert.deepEqual(digitados().slice(antes), ['depois de permitir']);
  const semCaixa = (await avisosGuardados(app.driver)).filter((a) => a.pane === painel && AVISO_SEM_CAIXA.test(a.text));
  assert.deepEqual(semCaixa, []);
});

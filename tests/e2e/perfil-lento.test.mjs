// A Claude Code pane restored at start on the real executable, with Claude
// Code in a folder only the user's login profile names and a profile as slow
// as one with nvm's lines: the pane waits for the profile's answer and starts
// the agent, instead of reporting it missing from the PATH.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, test } from 'node:test';

import { abrirPeloBridge, esperar, iniciar, permitirComandos } from './ambiente.mjs';

const FALSOS = join(dirname(fileURLToPath(import.meta.url)), '../fakes/agents');

let app;
let falsos;
after(async () => {
  await app?.parar();
  if (falsos) rmSync(falsos, { recursive: true, force: true });
});

const tela = (p) => app.driver.executeScript((x) => window.__morvikTerminais?.tela(x) ?? '', p);
const cena = (linha) => writeFileSync(join(falsos, 'claude.scenario'), ['raw', `print ${linha}`, 'idle'].join('\n'));

test('a restored agent pane waits for a login profile that takes 5 s and starts the agent it names', async () => {
  falsos = mkdtempSync(join(tmpdir(), 'morvik-e2e-agentes-'));
  cena('claude (fake) first run');
  // The first start finds the fake agents on its own PATH.
  app = await iniciar({ env: { PATH: `${FALSOS}/bin:${process.env.PATH}`, MORVIK_FAKE_AGENT_DIR: falsos } });
  const pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', 'lento');
  mkdirSync(join(pasta, '.morvik'), { recursive: true });
  writeFileSync(join(pasta, '.morvik', 'projeto.json'), JSON.stringify({ agentePadrao: 'claude' }));
  const ws = await abrirPeloBridge(app.driver, pasta);
  // A project's file that chooses the agent waits for the user's word, given in the window.
  await permitirComandos(app.driver);
  const pane = ws.tabs.find((x) => x.project.id === ws.active).layout.id;
  assert.ok(await esperar(async () => /claude \(fake\) first run/.test(await tela(pane))), await tela(pane));

  await app.driver.executeScript(() => document.querySelector('[data-testid="fechar-janela"]').click()).catch(() => {});
  assert.equal((await esperar(() => app.ler('morvik.saida'), 30000))?.trim(), '0', app.ler('morvik.stderr') ?? '');
  const casa = app.env.MORVIK_E2E_PASTA;
  const home = app.env.HOME;
  await app.parar({ manterCasa: true });

  // Now only the login profile names their folder, and it takes its time.
  cena('claude (fake) restored');
  writeFileSync(join(home, '.login-de-teste'), `sleep 5\nPATH="${FALSOS}/bin:$PATH"\nexport PATH\n`);
  app = await iniciar({ casa, env: { MORVIK_FAKE_AGENT_DIR: falsos } });
  const restaurado = await esperar(async () => /claude \(fake\) restored/.test(await tela(pane)), 60000);
  const agora = await tela(pane);
  assert.ok(restaurado, agora);
  assert.doesNotMatch(agora, /não encontrado no PATH/);
});

// A Claude Code pane restored at start on the real executable, with Claude
// Code in a folder only the user's login profile names and a profile as slow
// as one with nvm's lines: the pane says it waits for the login shell, waits
// for the profile's answer and starts the agent, instead of reporting it
// missing from the PATH, at the size the pane has by then.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, test } from 'node:test';

import { abrirPeloBridge, esperar, fotografar, iniciar, invocar, permitirComandos } from './ambiente.mjs';

const FALSOS = join(dirname(fileURLToPath(import.meta.url)), '../fakes/agents');

let app;
let falsos;
after(async () => {
  await app?.parar();
  if (falsos) rmSync(falsos, { recursive: true, force: true });
});

const tela = (p) => app.driver.executeScript((x) => window.__morvikTerminais?.tela(x) ?? '', p);
const tamanho = (p) => app.driver.executeScript((x) => window.__morvikTerminais?.tamanho(x) ?? null, p);
const ESPERA = /(esperando seu shell de login|waiting for your login shell) \(.+\/shell\) (para achar|to find) Claude Code/;
const cena = (linha) => writeFileSync(join(falsos, 'claude.scenario'), ['raw', `print ${linha}`, 'idle'].join('\n'));

test('a restored agent pane says it waits for a slow login profile and starts the agent it names at its size then', async () => {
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

  // Now only the login profile names their folder, and it takes its time:
  // until the test lets it go on, as a profile with nvm's lines takes seconds.
  cena('claude (fake) restored');
  const segue = join(home, 'perfil-pode-seguir');
  writeFileSync(join(home, '.login-de-teste'),
    `while [ ! -e '${segue}' ]; do sleep 0.05; done\nPATH="${FALSOS}/bin:$PATH"\nexport PATH\n`);
  rmSync(join(falsos, 'claude.size'), { force: true });
  app = await iniciar({ casa, env: { MORVIK_FAKE_AGENT_DIR: falsos } });
  assert.ok(await esperar(async () => ESPERA.test(await tela(pane)), 30000), await tela(pane));
  await fotografar(app.driver, 'perfil-lento-espera.png');

  // The pane changes size while it waits, as the window does when the user resizes it.
  const antes = await tamanho(pane);
  const { width, height } = await app.driver.manage().window().getRect();
  await app.driver.manage().window().setRect({ width: width - 300, height: height - 150 });
  let depois = null;
  assert.ok(await esperar(async () => {
    depois = await tamanho(pane);
    return depois !== null && depois.cols !== antes.cols;
  }), JSON.stringify({ antes, depois }));
  // The page's resize went before this command, on the same channel, and the back end took it in order.
  await invocar(app.driver, 'agent_states');
  writeFileSync(segue, '');

  const restaurado = await esperar(async () => /claude \(fake\) restored/.test(await tela(pane)), 60000);
  const agora = await tela(pane);
  assert.ok(restaurado, agora);
  assert.doesNotMatch(agora, /não encontrado no PATH/);
  assert.doesNotMatch(agora, ESPERA, 'a linha de espera ficou depois que o agente começou');
  const inicial = join(falsos, 'claude.size');
  assert.ok(existsSync(inicial), 'o agente falso não gravou seu tamanho');
  assert.equal(readFileSync(inicial, 'utf8').trim(), `${depois.rows} ${depois.cols}`, JSON.stringify({ antes, depois }));
});

// The agents' browser tools on the real executable, with the real browser
// servers (pinned in tests/navegador, started through tests/fakes/npx) and
// the machine's Chromium run headless (tests/fakes/chromium): fake Claude
// Code, Codex and OpenCode panes each start the servers from their own wiring
// and print the title of a page served on the loopback; Antigravity gets the
// yellow warning; "Abrir no Chrome" opens the first server's profile; closing
// the projects removes the panes' side files and profiles.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { By } from 'selenium-webdriver';

import { abrirPeloBridge, esperar, iniciar, invocar } from './ambiente.mjs';

const FAKES = join(dirname(fileURLToPath(import.meta.url)), '../fakes');
const TITULO = 'Loja Morvik';

let app;
let falsos;
let site;
const agentes = [];
before(async () => {
  const pedidos = [];
  site = createServer((req, res) => {
    pedidos.push(req.headers['user-agent'] ?? '');
    res.writeHead(req.url === '/' ? 200 : 404, { 'content-type': 'text/html; charset=utf-8' });
    res.end(req.url === '/' ? `<html><head><title>${TITULO}</title></head><body>ok</body></html>` : '');
  });
  site.pedidos = pedidos;
  await new Promise((pronto) => site.listen(0, '127.0.0.1', pronto));
  falsos = mkdtempSync(join(tmpdir(), 'morvik-e2e-navegador-'));
  // npx and chromium by name, first on the path after the agents.
  mkdirSync(join(falsos, 'bin'));
  for (const nome of ['npx', 'chromium']) symlinkSync(join(FAKES, nome), join(falsos, 'bin', nome));
  for (const kind of ['claude', 'codex', 'opencode', 'agy']) {
    writeFileSync(join(falsos, `${kind}.scenario`), ['raw', `print ${kind} (fake) ready`, 'browser', 'print fim', 'idle'].join('\n'));
  }
  app = await iniciar({
    env: {
      PATH: `${FAKES}/agents/bin:${falsos}/bin:${process.env.PATH}`,
      MORVIK_FAKE_AGENT_DIR: falsos,
      MORVIK_FAKE_CHROMIUM_LOG: join(falsos, 'chromium.log'),
    },
  });
});
after(async () => {
  await app?.parar();
  site?.close();
  if (falsos) rmSync(falsos, { recursive: true, force: true });
});

const url = () => `http://127.0.0.1:${site.address().port}/`;
const tela = (p) => app.driver.executeScript((x) => window.__morvikTerminais?.tela(x) ?? '', p);
async function verNaTela(p, padrao, ms = 120000) {
  const achou = await esperar(async () => (padrao.test(await tela(p)) ? true : null), ms, 250);
  assert.ok(achou, `esperava ${padrao} na tela:\n${await tela(p)}`);
}

/** A git project whose one pane runs `agente`, the browser tools on with both servers and the login kept. */
async function abrirProjeto(agente) {
  const pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', agente);
  mkdirSync(join(pasta, '.morvik'), { recursive: true });
  execFileSync('git', ['init', '-q', '-b', 'main', pasta]);
  // The settings as the preferences write them; the pane's agent starts as the project shows.
  const navegador = { ligado: true, servidores: ['devtools', 'playwright'], url: url(), manterLogin: true };
  writeFileSync(join(pasta, '.morvik', 'projeto.json'), JSON.stringify({ agentePadrao: agente, navegador }));
  const ws = await abrirPeloBridge(app.driver, pasta);
  const aba = ws.tabs.find((x) => x.project.id === ws.active);
  const projeto = { agente, pasta, id: aba.project.id, pane: aba.layout.id };
  // Tools a project's file turns on wait for the user: allowed, the pane's agent starts again with them.
  const pendentes = await invocar(app.driver, 'comandos_do_projeto_ler', { id: projeto.id });
  // The whole record is asked about: the address goes into every agent's prompt and a kept login leaves the isolated profile.
  const { navegador: servidores, url: pedida, manterLogin } = pendentes.ok?.comandos ?? {};
  assert.deepEqual([servidores, pedida, manterLogin], [['npx -y chrome-devtools-mcp@latest', 'npx -y @playwright/mcp@latest'], url(), true]);
  const sim = await invocar(app.driver, 'comandos_do_projeto_confirmar', { id: projeto.id, digestos: pendentes.ok.digestos, sim: true });
  assert.ok('ok' in sim, JSON.stringify(sim));
  await invocar(app.driver, 'pty_kill', { pane: projeto.pane });
  await app.driver.navigate().refresh();
  agentes.push(projeto);
  return projeto;
}

test('each agent starts the browser servers from its own wiring and reads the page through real Chromium', async () => {
  for (const agente of ['claude', 'codex', 'opencode']) {
    const { pane, pasta } = await abrirProjeto(agente);
    await verNaTela(pane, new RegExp(`^morvik-devtools: ${TITULO}$`, 'm'));
    await verNaTela(pane, new RegExp(`^morvik-playwright: ${TITULO}$`, 'm'));
    assert.match(readFileSync(join(pasta, '.gitignore'), 'utf8'), /^\.morvik\/browser\/$/m);
    assert.ok(existsSync(join(pasta, '.morvik', 'browser', `${pane}-devtools`)), `sem o perfil do devtools de ${agente}`);
  }
  assert.ok(site.pedidos.some((ua) => ua.includes('HeadlessChrome')), `pedidos: ${site.pedidos}`);
  assert.match(readFileSync(join(falsos, 'chromium.log'), 'utf8'), /--remote-debugging-/);
});

test('an Antigravity pane shows the warning and starts all the same', async () => {
  const { pane } = await abrirProjeto('antigravity');
  await verNaTela(pane, /^fim$/m, 30000);
  // The warning follows the history a start answers; the page that asked may have gone with the
  // reload after opening, so the pane starts again under a fresh page.
  assert.ok('ok' in (await invocar(app.driver, 'pty_kill', { pane })));
  await app.driver.navigate().refresh();
  await verNaTela(pane, /\[Morvik\] Navegador ainda não disponível no Antigravity \(a CLI não aceita configuração por sessão\)\./, 30000);
  await verNaTela(pane, /^agy \(fake\) ready$/m, 30000);
});

test('"Abrir no Chrome" opens the page in the first server profile of the pane', async () => {
  const claude = agentes.find((a) => a.agente === 'claude');
  assert.deepEqual(await invocar(app.driver, 'activate_project', { id: claude.id }).then((r) => 'ok' in r), true);
  await app.driver.navigate().refresh();
  const botao = await esperar(() => app.driver.findElements(By.css(`zd-painel:has(zd-terminal[data-pane="${claude.pane}"]) button.chrome`))
    .then((l) => l[0]), 30000);
  assert.ok(botao, 'o botão Abrir no Chrome não apareceu');
  await esperar(() => botao.isEnabled(), 10000);
  await botao.click();
  const perfil = join(claude.pasta, '.morvik', 'browser', `${claude.pane}-devtools`);
  const linha = await esperar(() => readFileSync(join(falsos, 'chromium.log'), 'utf8').split('\n')
    .find((l) => l.startsWith(`--user-data-dir=${perfil}\t`)), 30000);
  assert.equal(linha, `--user-data-dir=${perfil}\t${url()}\t`);
  // That Chromium loads the page and ends before its profile is taken away below.
  const fim = await esperar(() => readFileSync(join(falsos, 'chromium.log'), 'utf8').split('\n')
    .slice(readFileSync(join(falsos, 'chromium.log'), 'utf8').split('\n').indexOf(linha)).find((l) => l.startsWith('exit ')), 60000);
  assert.equal(fim, 'exit 0');
});

test('closing the projects removes their panes side files and profiles', async () => {
  const sessoes = join(app.env.XDG_CONFIG_HOME, 'com.morvik.app', 'sessions');
  for (const { id, pane, pasta } of agentes) {
    const r = await invocar(app.driver, 'close_project', { id });
    assert.ok('ok' in r, JSON.stringify(r));
    for (const arquivo of [`${pane}.navegador.json`, `${pane}.opencode-navegador.json`]) {
      assert.equal(existsSync(join(sessoes, arquivo)), false, arquivo);
    }
    for (const servidor of ['devtools', 'playwright']) {
      assert.equal(existsSync(join(pasta, '.morvik', 'browser', `${pane}-${servidor}`)), false, `${pane}-${servidor}`);
    }
  }
});

// The tray meter on the real executable, over a private session bus whose
// desktop side is tests/fakes/dbus: a tray watcher with its host and a
// notification server that records each notification. The first start turns
// start-at-login on and the icon shows the usage lines and the four actions;
// an alert becomes one notification; closing the window hides it behind the
// icon, the icon's menu brings it back, and switching the meter off removes
// the icon; a start from the login entry stays in the tray; with no session
// bus there is no icon and closing the window ends the program.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';

import { esperar, iniciar, iniciarBandeja, invocar } from './ambiente.mjs';

const FALSOS = join(dirname(fileURLToPath(import.meta.url)), '../fakes/agents');
const WATCHER = ['--dest', 'org.kde.StatusNotifierWatcher', '--object-path', '/StatusNotifierWatcher'];

let bandeja;
let app;
let raiz;
let endereco;
let notificacoes;
let entrada;

function escrever(caminho, texto) {
  mkdirSync(dirname(caminho), { recursive: true });
  writeFileSync(caminho, texto);
}

/** Starts a program and resolves with the first line it prints. */
const gdbus = (...args) => execFileSync('gdbus', ['call', '--address', endereco, ...args], { encoding: 'utf8' });
const itens = () =>
  [...gdbus(...WATCHER, '--method', 'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierWatcher',
    'RegisteredStatusNotifierItems').matchAll(/'([^'/]+)\/StatusNotifierItem'/g)].map((m) => m[1]);
const menu = (nome) => gdbus('--dest', nome, '--object-path', '/MenuBar', '--method', 'com.canonical.dbusmenu.GetLayout',
  '--', '0', '-1', '[]');
const visivel = async () => (await invocar(app.driver, 'window:is_visible')).ok;
const notificados = () =>
  existsSync(notificacoes) ? readFileSync(notificacoes, 'utf8').trim().split('\n').filter(Boolean).map(JSON.parse) : [];

async function fecharJanela() {
  // The window may be gone before the driver hears back from the script.
  await app.driver.executeScript('window.__MORVIK__.invoke("window:close")').catch(() => {});
}

before(async () => {
  raiz = mkdtempSync(join(tmpdir(), 'morvik-e2e-bandeja-'));
  notificacoes = join(raiz, 'notificacoes.jsonl');
  entrada = join(raiz, 'casa/.config/autostart/Morvik.desktop');
  const falsos = join(raiz, 'falsos');
  escrever(join(falsos, 'claude.scenario'), ['raw', 'print Claude Code (fake)', 'probe'].join('\n'));
  escrever(join(falsos, 'agy.scenario'), 'exit 1\n');
  escrever(join(falsos, 'claude.usage'), [
    '  Current session', '  ██        12.5% used', '  Resets 3pm (UTC)', '',
    '  Current week (all models)', '  ████████  80.0% used', '  Resets Jun 14 at 9am (UTC)', '',
  ].join('\n'));
  bandeja = await iniciarBandeja({ notificacoes });
  endereco = bandeja.endereco;
  app = await iniciar({ casa: raiz, env: {
    PATH: `${FALSOS}/bin:${process.env.PATH}`, MORVIK_FAKE_AGENT_DIR: falsos, DBUS_SESSION_BUS_ADDRESS: endereco,
  } });
});
after(async () => {
  await app?.parar();
  bandeja?.parar();
});

test('the first start turns start-at-login on and the tray icon shows the usage lines and four actions', async () => {
  assert.ok(await esperar(() => existsSync(entrada) && readFileSync(entrada, 'utf8').includes('--na-bandeja'), 30000));
  // The login's list of programs shows the application's own picture.
  const icone = readFileSync(entrada, 'utf8').match(/^Icon=(.+)$/m)?.[1];
  assert.ok(icone && existsSync(icone) && icone.endsWith('.png'), readFileSync(entrada, 'utf8'));
  assert.ok(await esperar(() => itens().length === 1, 30000), 'o ícone não apareceu na bandeja');
  const [nome] = itens();
  assert.ok(await esperar(() => menu(nome).includes("'5 h: 12%"), 90000), menu(nome));
  const layout = menu(nome);
  assert.match(layout, /'label': <'Claude Code'>, 'enabled': <false>/);
  const acoes = [...layout.matchAll(/'label': <'([^']+)'>, 'enabled': <true>/g)].map((m) => m[1]);
  assert.deepEqual(acoes, ['Atualizar', 'Abrir Morvik', 'Preferências…', 'Sair do Morvik']);
  assert.deepEqual(await invocar(app.driver, 'medidor_estado'), { ok: 'registrado' });
});

test('a weekly window at 80 % gives one notification titled after the agent', async () => {
  for (let i = 0; i < 2; i++) assert.ok((await invocar(app.driver, 'limites_atualizar', {})).ok);
  assert.ok(await esperar(() => notificados().length > 0, 30000), 'nenhuma notificação');
  assert.deepEqual(notificados().map((n) => n.titulo), ['Claude Code']);
  assert.match(notificados()[0].texto, /80%/);
});

test('closing the window hides it behind the icon, and the menu brings it back', async () => {
  await fecharJanela();
  assert.equal(await esperar(async () => (await visivel()) === false), true, 'a janela não se escondeu');
  assert.equal(app.ler('morvik.saida'), null);
  const [nome] = itens();
  const abrir = menu(nome).match(/\((\d+), \{'label': <'Abrir Morvik'>/)[1];
  gdbus('--dest', nome, '--object-path', '/MenuBar', '--method', 'com.canonical.dbusmenu.Event', '--', abrir,
    'clicked', '<0>', '0');
  assert.equal(await esperar(visivel), true, 'a janela não voltou');
});

test('switching the meter off removes the icon and shows the hidden window', async () => {
  await fecharJanela();
  assert.equal(await esperar(async () => (await visivel()) === false), true);
  assert.deepEqual(await invocar(app.driver, 'medidor_set', { ligado: false }), { ok: 'desligado' });
  assert.ok(await esperar(() => itens().length === 0), 'o ícone ficou na bandeja');
  assert.equal(await esperar(visivel), true);
  assert.equal(existsSync(entrada), false);
});

test('a start from the login entry stays hidden behind the icon', async () => {
  assert.deepEqual(await invocar(app.driver, 'medidor_set', { ligado: true }), { ok: 'registrado' });
  assert.ok(await esperar(() => itens().length === 1));
  await app.parar({ manterCasa: true });
  app = await iniciar({ casa: raiz, args: ['--na-bandeja'], env: { DBUS_SESSION_BUS_ADDRESS: endereco } });
  assert.ok(await esperar(() => itens().length === 1, 30000));
  assert.equal(await esperar(async () => (await visivel()) === false), true, 'a janela ficou à vista');
});

test('with no session bus there is no icon and closing the window ends the program', async () => {
  await app.parar();
  app = await iniciar();
  const semBarramento = join(app.env.XDG_CONFIG_HOME, 'autostart/Morvik.desktop');
  assert.ok(await esperar(() => existsSync(semBarramento), 30000));
  assert.deepEqual(await invocar(app.driver, 'medidor_estado'), { ok: 'registrado' });
  await fecharJanela();
  const saida = await esperar(() => app.ler('morvik.saida'), 30000);
  assert.equal(saida?.trim(), '0', app.ler('morvik.stderr') ?? '');
});

// A pane's program is held back only while a page draws its terminal: on the
// real executable, a mission task's agent whose pane was never on screen, and
// a shell pane of a window hidden behind the tray icon (over the private
// session bus of tests/fakes/dbus) whose page then runs nothing, each print
// megabytes at their own rate.
// The program counts what it wrote: its terminal takes only a few hundred
// kilobytes the manager has not read, so a write that waits means the manager
// stopped reading. A terminal the manager holds waits for the page's silence
// limit (10 s) before it goes on; nothing here may wait half as long.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { execFileSync } from 'node:child_process';

import { abrirPeloBridge, abrirShell, esperar, iniciar, invocar, MORVIK_EXE, primeiraLinha } from './ambiente.mjs';
import { cenario, cenariosComuns, esperarMissao, estados, INICIO, ok, PEDIDO } from './missao.mjs';

const FALSOS = join(dirname(fileURLToPath(import.meta.url)), '../fakes/agents');
const WATCHER = ['--dest', 'org.kde.StatusNotifierWatcher', '--object-path', '/StatusNotifierWatcher'];
// Far past the page's high mark of a million characters and what a terminal holds unread.
const TOTAL = 8_000_000;
const MAIOR_ESPERA_MS = 5000;

// Prints `total` bytes in blocks once `sinal` exists (when given), noting
// after each block how much it wrote and when.
const IMPRESSORA = `
import { appendFileSync, existsSync, writeSync } from 'node:fs';
const [total, progresso, sinal] = process.argv.slice(2);
const pausa = (ms) => Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);
while (sinal && !existsSync(sinal)) pausa(20);
const bloco = Buffer.from(('x'.repeat(78) + '\\r\\n').repeat(800));
appendFileSync(progresso, '0 ' + Date.now() + '\\n');
for (let escrito = 0; escrito < Number(total);) {
  for (let parte = 0; parte < bloco.length;) {
    try {
      parte += writeSync(1, bloco, parte);
    } catch (erro) {
      if (erro.code !== 'EAGAIN') throw erro;
      pausa(1);
    }
  }
  escrito += bloco.length;
  appendFileSync(progresso, escrito + ' ' + Date.now() + '\\n');
}
`;

let barramento;
let desktop;
let app;
let falsos;
let endereco;
let impressora;

const gdbus = (...args) => execFileSync('gdbus', ['call', '--address', endereco, ...args], { encoding: 'utf8' });
const itens = () =>
  [...gdbus(...WATCHER, '--method', 'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierWatcher',
    'RegisteredStatusNotifierItems').matchAll(/'([^'/]+)\/StatusNotifierItem'/g)].map((m) => m[1]);
const visivel = async () => (await invocar(app.driver, 'window:is_visible')).ok;

/** The program's notes: [bytes written, when] after each block. */
function notas(progresso) {
  if (!existsSync(progresso)) return [];
  return readFileSync(progresso, 'utf8').trim().split('\n').filter(Boolean).map((l) => l.split(' ').map(Number));
}

/** Waits for the program to write everything; its longest wait on one block. */
async function imprimiuTudo(progresso) {
  assert.ok(await esperar(() => notas(progresso).at(-1)?.[0] >= TOTAL, 180000, 200),
    `o programa parou em ${notas(progresso).at(-1)?.[0]} bytes`);
  const n = notas(progresso);
  let maior = 0;
  for (let i = 1; i < n.length; i++) maior = Math.max(maior, n[i][1] - n[i - 1][1]);
  return maior;
}

function repositorio() {
  const pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', 'fluxo');
  mkdirSync(join(pasta, '.morvik'), { recursive: true });
  const git = (...args) => execFileSync('git', ['-C', pasta, ...args]);
  git('init', '-q', '-b', 'main');
  git('config', 'user.name', 'Quem Testa');
  git('config', 'user.email', 'teste@exemplo.invalid');
  writeFileSync(join(pasta, 'README.md'), 'exemplo\n');
  writeFileSync(join(pasta, '.morvik', 'projeto.json'), JSON.stringify({ paralelo: 2 }));
  git('add', 'README.md');
  git('commit', '-q', '-m', 'início');
  return pasta;
}

before(async () => {
  falsos = mkdtempSync(join(tmpdir(), 'morvik-e2e-fluxo-'));
  impressora = join(falsos, 'impressora.mjs');
  writeFileSync(impressora, IMPRESSORA);
  cenariosComuns(falsos, { ajusteDaTarefa2: 2 });
  // Task 1's agent prints through its terminal as soon as it has its prompt.
  cenario(falsos, 'claude.tarefa-1', [...INICIO,
    `vez fluxo node '${impressora}' ${TOTAL} '${join(falsos, 'tarefa-1.progresso')}'`, 'idle']);
  cenario(falsos, 'claude.tarefa-2', [...INICIO, 'idle']);
  writeFileSync(join(falsos, 'agy.scenario'), 'exit 1\n');
  barramento = await primeiraLinha('dbus-daemon', ['--session', '--nofork', '--print-address=1'], process.env);
  endereco = barramento.linha;
  desktop = await primeiraLinha(join(dirname(MORVIK_EXE), 'morvik-fake-sessao-dbus'), ['--notificacoes', join(falsos, 'n')],
    { ...process.env, DBUS_SESSION_BUS_ADDRESS: endereco });
  assert.equal(desktop.linha, 'pronto');
  app = await iniciar({ env: {
    PATH: `${FALSOS}/bin:${process.env.PATH}`, MORVIK_FAKE_AGENT_DIR: falsos, DBUS_SESSION_BUS_ADDRESS: endereco,
  } });
});
after(async () => {
  await app?.parar();
  desktop?.filho.kill();
  barramento?.filho.kill();
  rmSync(falsos, { recursive: true, force: true });
});

test('a mission task whose pane was never on screen prints at its own rate', async () => {
  const pasta = repositorio();
  const projeto = (await abrirPeloBridge(app.driver, pasta)).active;
  const { id } = await ok(app, 'mission_new', { projectId: projeto });
  await ok(app, 'mission_plan', { id, pedido: PEDIDO, agente: 'claude' });
  await esperarMissao(app, id, (m) => m.estado === 'plano_pronto');
  await ok(app, 'mission_execute', { id, force: false });
  await esperarMissao(app, id, (m) => estados(m).startsWith('trabalhando trabalhando'));
  const maior = await imprimiuTudo(join(falsos, 'tarefa-1.progresso'));
  assert.ok(maior < MAIOR_ESPERA_MS, `o programa esperou ${maior} ms pelo terminal`);
});

test('a pane of a window hidden behind the tray icon prints at its own rate', async () => {
  const { pane } = await abrirShell(app, 'oculta');
  const progresso = join(falsos, 'oculta.progresso');
  const sinal = join(falsos, 'oculta.sinal');
  assert.ok(await esperar(() => itens().length === 1, 30000), 'o ícone não apareceu na bandeja');
  const escrito = await invocar(app.driver, 'pty_write', { pane, data: `node '${impressora}' ${TOTAL} '${progresso}' '${sinal}'\r` });
  assert.equal(escrito.ok, null, escrito.erro);
  // Closing the window with the icon in the tray hides it.
  await app.driver.executeScript('window.__MORVIK__.invoke("window:close")').catch(() => {});
  assert.equal(await esperar(async () => (await visivel()) === false), true, 'a janela não se escondeu');
  // An engine may put a hidden page to sleep: from here it runs nothing for
  // longer than the silence limit, so it acknowledges nothing.
  const adormecida = app.driver.executeScript('const fim = Date.now() + 15000; while (Date.now() < fim);');
  await new Promise((fim) => setTimeout(fim, 1000));
  writeFileSync(sinal, '');
  const maior = await imprimiuTudo(progresso);
  await adormecida;
  assert.ok(maior < MAIOR_ESPERA_MS, `o programa esperou ${maior} ms pelo terminal`);
});

// A window whose page cannot answer still closes: the page's web process
// killed, or the page frozen in a script, a window manager's close (Alt+F4)
// ends the program as the page's own confirmation would, where before the
// window stayed.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { afterEach, test } from 'node:test';

import { esperar, gerenciarJanelas, iniciar, meioNaTela, xdotool } from './ambiente.mjs';

let app;
let gerenciador;
afterEach(async () => {
  gerenciador?.kill();
  await app?.parar();
  app = gerenciador = undefined;
});

/** The pids of the web view's page processes under `pid`, by parent links. */
function processosDaPagina(pid) {
  const pais = new Map();
  for (const nome of readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      // The parent is the fourth field, after the command name in parentheses.
      const stat = readFileSync(`/proc/${nome}/stat`, 'utf8');
      pais.set(Number(nome), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {}
  }
  const desce = (p) => {
    for (let atual = pais.get(p); atual; atual = pais.get(atual)) if (atual === pid) return true;
    return false;
  };
  return [...pais.keys()].filter((p) => {
    try {
      return desce(p) && readFileSync(`/proc/${p}/comm`, 'utf8').startsWith('WebKitWebProc');
    } catch {
      return false;
    }
  });
}

/**
 * Starts the program and shows its page listens for a window manager's close:
 * the first Alt+F4 reaches the page, which says it has it, and its question is
 * held here; once `__e2eCongelar` is set, the page freezes on the next one.
 * Returns the Alt+F4.
 */
async function abrirComOFecharOuvido() {
  app = await iniciar();
  gerenciador = await gerenciarJanelas(app);
  const { driver } = app;
  await esperar(() => driver.executeScript('return document.querySelector("app-root")?.childElementCount > 0'));
  await driver.executeScript(() => {
    const entregar = window.__morvikEvento;
    window.__e2ePedidosDeFechar = 0;
    window.__morvikEvento = (nome, payload) => {
      if (nome !== 'janela-fechar-pedido') return entregar(nome, payload);
      // A busy loop, as a script run amok: the page never says it has the close.
      if (window.__e2eCongelar) for (;;);
      window.__e2ePedidosDeFechar += 1;
      void window.__MORVIK__.invoke('janela_fechar_recebido');
    };
  });
  const meio = await meioNaTela(driver, 'body');
  const altF4 = () => xdotool(app, 'mousemove', String(meio.x), String(meio.y), 'key', 'alt+F4');
  altF4();
  assert.ok(await esperar(() => driver.executeScript(() => window.__e2ePedidosDeFechar === 1)),
    'o Alt+F4 não chegou à página');
  assert.equal(app.ler('morvik.saida'), null);
  return altF4;
}

const saida = async () => (await esperar(() => app.ler('morvik.saida'), 30000))?.trim();

test('with its web process killed, Alt+F4 ends the program', async () => {
  const altF4 = await abrirComOFecharOuvido();
  const pagina = processosDaPagina(Number(app.ler('morvik.pid')));
  assert.notEqual(pagina.length, 0, 'nenhum processo da página');
  for (const pid of pagina) process.kill(pid, 'SIGKILL');
  assert.ok(await esperar(() => processosDaPagina(Number(app.ler('morvik.pid'))).every((p) => !pagina.includes(p))),
    'o processo da página não terminou');
  altF4();
  assert.equal(await saida(), '0', app.ler('morvik.stderr') ?? '');
});

// Frozen, the page never says it has the close: a second Alt+F4, or the bound
// passing without one, ends the program.
for (const [como, vezes] of [['twice', 2], ['once, the page\'s bound passing', 1]]) {
  test(`with its page frozen in a script, Alt+F4 ${como} ends the program`, async () => {
    const altF4 = await abrirComOFecharOuvido();
    await app.driver.executeScript(() => { window.__e2eCongelar = true; });
    for (let i = 0; i < vezes; i++) altF4();
    assert.equal(await saida(), '0', app.ler('morvik.stderr') ?? '');
  });
}

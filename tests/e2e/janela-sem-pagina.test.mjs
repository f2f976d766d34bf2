// A window whose page is gone still closes: the page's web process killed,
// a window manager's close (Alt+F4) ends the program as the page's own
// confirmation would, where before the blank window stayed.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';

import { esperar, gerenciarJanelas, iniciar, meioNaTela, xdotool } from './ambiente.mjs';

let app;
let gerenciador;
before(async () => {
  app = await iniciar();
  gerenciador = await gerenciarJanelas(app);
});
after(async () => {
  gerenciador?.kill();
  await app?.parar();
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

test('with its web process killed, Alt+F4 ends the program', async () => {
  const { driver } = app;
  await esperar(() => driver.executeScript('return document.querySelector("app-root")?.childElementCount > 0'));
  // The page's question on a window manager's close is held here, so the
  // first Alt+F4 only shows that the page listens for it.
  await driver.executeScript(() => {
    const entregar = window.__morvikEvento;
    window.__e2ePedidosDeFechar = 0;
    window.__morvikEvento = (nome, payload) => {
      if (nome === 'janela-fechar-pedido') window.__e2ePedidosDeFechar += 1;
      else entregar(nome, payload);
    };
  });
  const meio = await meioNaTela(driver, 'body');
  const altF4 = () => xdotool(app, 'mousemove', String(meio.x), String(meio.y), 'key', 'alt+F4');
  altF4();
  assert.ok(await esperar(() => driver.executeScript(() => window.__e2ePedidosDeFechar === 1)),
    'o Alt+F4 não chegou à página');
  assert.equal(app.ler('morvik.saida'), null);

  const pagina = processosDaPagina(Number(app.ler('morvik.pid')));
  assert.notEqual(pagina.length, 0, 'nenhum processo da página');
  for (const pid of pagina) process.kill(pid, 'SIGKILL');
  assert.ok(await esperar(() => processosDaPagina(Number(app.ler('morvik.pid'))).every((p) => !pagina.includes(p))),
    'o processo da página não terminou');
  altF4();
  assert.equal((await esperar(() => app.ler('morvik.saida'), 30000))?.trim(), '0', app.ler('morvik.stderr') ?? '');
});

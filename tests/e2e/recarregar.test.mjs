// The page reloaded again and again while three projects' panes print and
// the projects are switched, each reload racing the answers of the calls the
// old page left open: the program must stay up through all of it, and the
// panes keep printing into the page that came last.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';

import { abrirShell, esperar, iniciar, invocar } from './ambiente.mjs';

const RECARGAS = 8;
// A line a few milliseconds, for as long as the test runs; the count shows it kept going.
const IMPRIMIR = 'n=0; while :; do n=$((n+1)); echo "linha $n"; sleep 0.005; done\r';

let app;
after(() => app?.parar());

async function ultimaLinha(tela) {
  const numeros = [...(await tela()).matchAll(/linha (\d+)/g)].map((m) => Number(m[1]));
  return numeros.length ? Math.max(...numeros) : 0;
}

test('reloading the page while panes print and projects switch leaves the program running', async () => {
  app = await iniciar();
  const abertos = [];
  for (const nome of ['um', 'dois', 'tres']) abertos.push(await abrirShell(app, nome));
  for (const { pane } of abertos) {
    assert.ok('ok' in (await invocar(app.driver, 'pty_write', { pane, data: IMPRIMIR })));
  }

  for (let i = 0; i < RECARGAS; i++) {
    const { projeto } = abertos[i % abertos.length];
    // Calls left unanswered as the page goes: their answers arrive for a page that is gone.
    await app.driver.executeScript((id) => {
      for (let n = 0; n < 20; n++) {
        window.__MORVIK__.invoke('activate_project', { id }).catch(() => {});
        window.__MORVIK__.invoke('workspace').catch(() => {});
      }
    }, projeto.id);
    await app.driver.navigate().refresh();
    const voltou = await esperar(() => app.driver.executeScript(() => !!document.querySelector('zd-barra-topo')).catch(() => false));
    assert.ok(voltou, `a página não voltou na recarga ${i + 1}`);
    assert.equal(app.ler('morvik.saida'), null, `o programa saiu na recarga ${i + 1}`);
  }

  // The last page draws the active project's pane, which is still printing.
  const ativo = abertos[(RECARGAS - 1) % abertos.length];
  const antes = await esperar(() => ultimaLinha(ativo.tela), 20000);
  assert.ok(antes > 0, `o painel ativo não mostra o que imprime:\n${await ativo.tela()}`);
  assert.ok(await esperar(async () => (await ultimaLinha(ativo.tela)) > antes, 20000), 'o painel ativo parou de imprimir');
  assert.equal(app.ler('morvik.saida'), null, 'o programa saiu');
});

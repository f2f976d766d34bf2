// A paste larger than a terminal takes, into a program that does not read,
// on the real executable: the window goes on answering while the program
// reads nothing, and once it reads it gets the paste and what was typed
// after it, whole and in order.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { abrirShell, esperar, iniciar, invocar } from './ambiente.mjs';

let app;
before(async () => {
  app = await iniciar();
});
after(async () => {
  await app?.parar();
});

/** Resolves to the answer, or to null once `ms` passed without one. */
function aTempo(promessa, ms) {
  return Promise.race([promessa, new Promise((fim) => setTimeout(() => fim(null), ms))]);
}

test('a paste into a program that does not read leaves the window answering and arrives whole and in order', async () => {
  const { pane, tela, projeto } = await abrirShell(app, 'colagem');
  const sinal = join(projeto.path, 'pode-ler');
  const recebido = join(projeto.path, 'recebido');
  // About a megabyte: more than twice what a terminal holds unread.
  const linhas = [];
  for (let i = 0; linhas.length * 13 < 1_000_000; i++) linhas.push(`linha ${String(i).padStart(6, '0')}\n`);
  const colado = linhas.join('');
  const depois = 'e a tecla de depois\n';
  const total = Buffer.byteLength(colado + depois);
  // Its marks are printed in two pieces, so the command line itself never shows them.
  const comando = `stty raw -echo; printf '%s-%s\\r\\n' sem ler; until [ -e '${sinal}' ]; do sleep 0.05; done; ` +
    `head -c ${total} > '${recebido}'; stty sane; printf '%s-%s\\n' leu tudo\r`;
  assert.equal((await invocar(app.driver, 'pty_write', { pane, data: comando })).ok, null);
  assert.ok(await esperar(async () => /^sem-ler/m.test(await tela())), await tela());

  // Both from one script, as the page sends them: two driver commands in
  // flight at once may reach the window in either order.
  const escritas = app.driver.executeAsyncScript(
    `const [pane, colado, depois, fim] = arguments;
     const escrever = (data) => window.__MORVIK__.invoke('pty_write', { pane, data })
       .then((ok) => ({ ok }), (erro) => ({ erro }));
     Promise.all([escrever(colado), escrever(depois)]).then(fim);`,
    pane,
    colado,
    depois,
  );
  const resposta = await aTempo(invocar(app.driver, 'agent_states'), 15000);
  assert.ok(resposta?.ok !== undefined, 'a janela parou de responder enquanto o programa não lia');
  assert.deepEqual(await aTempo(escritas, 15000), [{ ok: null }, { ok: null }]);
  assert.equal(existsSync(recebido), false);

  writeFileSync(sinal, '');
  assert.ok(await esperar(async () => /^leu-tudo/m.test(await tela()), 60000), await tela());
  assert.ok(readFileSync(recebido, 'utf8') === colado + depois, 'a colagem chegou cortada ou fora de ordem');
});

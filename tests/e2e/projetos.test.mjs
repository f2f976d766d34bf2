// The page reaches the application core on the real executable: the open
// projects, opening one however its path is written, and the settings.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { esperar, iniciar, invocar } from './ambiente.mjs';

let app;
before(async () => {
  app = await iniciar();
});
after(async () => {
  await app?.parar();
});

test('a folder opens as one tab however its path is written', async () => {
  const { driver } = app;
  assert.deepEqual(await invocar(driver, 'workspace'), { ok: { tabs: [], active: null, warnings: {}, semGit: [], lendoGit: [] } });

  const pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', 'alfa');
  mkdirSync(pasta, { recursive: true });
  let vista;
  let primeira;
  for (const caminho of [pasta, `${pasta}/`, `${pasta}/.`]) {
    const r = await invocar(driver, 'open_project', { path: caminho });
    assert.ok(r.ok, `${caminho}: ${r.erro}`);
    vista = r.ok;
    primeira ??= r.ok;
  }
  assert.equal(vista.tabs.length, 1);
  assert.deepEqual(vista.tabs[0].project, { id: vista.active, name: 'alfa', path: pasta });
  assert.equal(vista.tabs[0].layout.type, 'pane');
  // The folder is left for git to read; once read, it is marked as no repository.
  assert.deepEqual(primeira.lendoGit, [vista.active]);
  const lida = await esperar(async () => {
    const ws = (await invocar(driver, 'workspace')).ok;
    return ws.lendoGit.length === 0 ? ws : null;
  });
  assert.deepEqual(lida, { ...vista, semGit: [vista.active], lendoGit: [] });

  const faltando = join(pasta, 'nao-existe');
  assert.deepEqual(await invocar(driver, 'open_project', { path: faltando }), {
    erro: `A pasta ${faltando} não foi encontrada.`,
  });
});

test('the settings are read and saved with their checks', async () => {
  const { driver } = app;
  const padrao = {
    terminalFont: 'JetBrains Mono',
    terminalWeight: 500,
    terminalSize: 13,
    uiScale: 'normal',
    idioma: 'sistema',
    idiomaResolvido: 'pt',
  };
  assert.deepEqual(await invocar(driver, 'settings_get'), { ok: padrao });
  assert.deepEqual(await invocar(driver, 'settings_set', { settings: { terminalSize: 25 } }), { ok: padrao });
  const ingles = { ...padrao, terminalSize: 15, idioma: 'en', idiomaResolvido: 'en' };
  assert.deepEqual(await invocar(driver, 'settings_set', { settings: { terminalSize: 15, idioma: 'en' } }), {
    ok: ingles,
  });
  assert.deepEqual(await invocar(driver, 'settings_get'), { ok: ingles });
  assert.deepEqual(await invocar(driver, 'activate_project', { id: 99 }), { erro: 'project is not open' });
});

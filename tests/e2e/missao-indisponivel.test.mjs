// Where a mission cannot start, on the real executable: the side panel's
// "New mission" in a folder without git or without a commit says why and what
// to do beside the button, in the window's language, until it is dismissed;
// the sample project starts with a commit, so a mission can start there.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { By } from 'selenium-webdriver';

import { abrirPeloBridge, esperar, fotografar, iniciar, invocar } from './ambiente.mjs';

let app;
after(async () => {
  await app?.parar();
});

function pasta(nome, { git = false } = {}) {
  const caminho = join(app.env.MORVIK_E2E_PASTA, 'projetos', nome);
  mkdirSync(caminho, { recursive: true });
  if (git) execFileSync('git', ['init', '-q', caminho]);
  return caminho;
}

const aviso = () => app.driver.executeScript(() =>
  document.querySelector('zd-lateral-projeto [role="alert"] p')?.textContent.replace(/\s+/g, ' ').trim() ?? null);

async function novaMissao(rotulo) {
  const botao = await esperar(() => app.driver.executeScript((r) =>
    [...document.querySelectorAll('zd-lateral-projeto button')].find((b) => b.textContent.trim() === r) ?? null, rotulo));
  assert.ok(botao, `faltou "${rotulo}" na lateral`);
  await botao.click();
}

test('New mission where none can start says why beside the button until dismissed, in Portuguese and English', async () => {
  for (const [idioma, rotulo, semGit, semCommit, fechar] of [
    ['pt', 'Nova missão',
      'A pasta do projeto não é um repositório git. Rode git init na pasta do projeto e faça um primeiro commit; depois tente de novo.',
      'O repositório ainda não tem commits. Faça um primeiro commit (git add -A e git commit) e tente de novo.', 'Fechar aviso'],
    ['en', 'New mission',
      'The project folder is not a git repository. Run git init in the project folder and make a first commit, then try again.',
      'The repository has no commits yet. Make a first commit (git add -A, then git commit) and try again.', 'Dismiss'],
  ]) {
    app = await iniciar(idioma === 'en' ? { env: { LANGUAGE: 'en' } } : {});
    await app.driver.manage().window().setRect({ x: 0, y: 0, width: 1280, height: 800 });
    await abrirPeloBridge(app.driver, pasta(`sem-git-${idioma}`));
    await novaMissao(rotulo);
    assert.equal(await esperar(aviso), semGit);
    await fotografar(app.driver, `nova-missao-sem-git-${idioma}.png`);
    // Longer than a toast lives: the answer stays until the user dismisses it.
    await new Promise((r) => setTimeout(r, 6000));
    assert.equal(await aviso(), semGit, 'o aviso sumiu sozinho');

    await abrirPeloBridge(app.driver, pasta(`sem-commit-${idioma}`, { git: true }));
    await novaMissao(rotulo);
    assert.equal(await esperar(async () => ((await aviso()) === semCommit ? semCommit : null)), semCommit);
    await fotografar(app.driver, `nova-missao-sem-commit-${idioma}.png`);
    await app.driver.findElement(By.css(`zd-lateral-projeto [role="alert"] button[aria-label="${fechar}"]`)).click();
    assert.ok(await esperar(async () => (await aviso()) === null), 'o aviso não fechou');
    assert.deepEqual((await invocar(app.driver, 'missions')).ok, []);

    // The sample project can run a mission at once.
    const exemplo = (await invocar(app.driver, 'exemplo_criar')).ok;
    const ws = await abrirPeloBridge(app.driver, exemplo);
    assert.deepEqual((await invocar(app.driver, 'mission_can_start', { projectId: ws.active })).ok,
      { ok: true, motivo: null, remedio: null, pergunta: false });
    await app.parar();
    app = null;
  }
});

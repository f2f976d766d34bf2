// Confirming the limits meter's folder on the real executable: the fake
// Claude Code asks, in the meter's folder, whether to trust it; the popover's
// "Confirmar" shows that whole question under Morvik's word on it, says once
// the program ends that a usage screen it cannot understand does not tell
// how the confirmation went, and says that screen as such, with no earlier
// reading made up.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';

import { abrirPeloBridge, esperar, fotografar, iniciar } from './ambiente.mjs';

const FALSOS = join(dirname(fileURLToPath(import.meta.url)), '../fakes/agents');

let app;
let falsos;

before(async () => {
  const raiz = mkdtempSync(join(tmpdir(), 'morvik-e2e-confirmar-'));
  falsos = join(raiz, 'falsos');
  mkdirSync(falsos, { recursive: true });
  writeFileSync(join(falsos, 'claude.scenario'), ['raw', 'trust', 'print Claude Code (fake)', 'probe'].join('\n'));
  writeFileSync(join(falsos, 'agy.scenario'), 'exit 1\n');
  // A usage screen with nothing the meter knows.
  writeFileSync(join(falsos, 'claude.usage'), ['  Usage now lives on the web page of your account,', '  where it is shown by plan and by day.', ''].join('\n'));
  app = await iniciar({ casa: raiz, env: { PATH: `${FALSOS}/bin:${process.env.PATH}`, MORVIK_FAKE_AGENT_DIR: falsos } });
  const pasta = join(raiz, 'projetos/eco');
  mkdirSync(pasta, { recursive: true });
  await abrirPeloBridge(app.driver, pasta);
});
after(async () => {
  await app?.parar();
});

const executar = (f, ...a) => app.driver.executeScript(f, ...a);
const existe = (css) => executar((s) => document.querySelector(s) !== null, css);
const textoDe = (css) => executar((s) => document.querySelector(s)?.textContent?.replace(/\s+/g, ' ').trim() ?? null, css);
const visivel = (pane) => executar((x) => window.__morvikTerminais?.visivel(x) ?? '', pane);
const claude = 'zd-limites-popover li[data-provedor="claude"]';

test('the folder question shows whole, its end is told, and a reading never made is not claimed', async () => {
  await app.driver.manage().window().setRect({ width: 1280, height: 800 });
  const indicador = 'zd-limites-barra [data-limite="claude"]';
  assert.ok(await esperar(() => executar((s) => document.querySelector(s)?.getAttribute('aria-label')?.endsWith('precisa da sua confirmação'),
    indicador), 90000), 'o medidor não chegou à pergunta da pasta');
  await app.driver.findElement(By.css(indicador)).click();
  assert.ok(await esperar(() => existe(`${claude} [data-rodar="claude-confiar"]`)));
  await app.driver.findElement(By.css(`${claude} [data-rodar="claude-confiar"]`)).click();

  const pane = 'assistente-claude-confiar';
  assert.ok(await esperar(async () => /Enter to confirm/.test(await visivel(pane))), `a pergunta não apareceu:\n${await visivel(pane)}`);
  assert.match(await visivel(pane), /^ Do you trust the files in this folder\?$/m, `a pergunta não coube no terminal:\n${await visivel(pane)}`);
  assert.match(await textoDe('zd-terminal-dialogo [data-explicacao]'), new RegExp('^O Claude Code pergunta se você confia na pasta ' +
    `${app.env.HOME}/\\S+/sonda-limites, onde o Morvik lê os limites dele\\. Responda que sim no terminal abaixo\\.$`));
  await fotografar(app.driver, 'limites-confirmar.png');

  // Yes, then out of the agent, as a person leaves it.
  await app.driver.findElement(By.css(`zd-terminal[data-pane="${pane}"]`)).click();
  await app.driver.actions().sendKeys(Key.ENTER).perform();
  assert.ok(await esperar(async () => /Claude Code \(fake\)/.test(await visivel(pane))), 'o agente não seguiu depois do sim');
  assert.equal(await textoDe('zd-terminal-dialogo [data-como-sair]'), 'Quando terminar, saia com /exit ou clique em Encerrar.');
  await fotografar(app.driver, 'limites-confirmar-como-sair.png');
  await app.driver.actions().keyDown(Key.CONTROL).sendKeys('c').keyUp(Key.CONTROL).perform();
  // A usage screen the meter cannot read shows no account either way: the confirmation is not claimed.
  assert.equal(await esperar(() => textoDe('zd-terminal-dialogo [data-aviso]')),
    'Terminou, mas não deu para saber se a pasta foi confirmada.');
  await fotografar(app.driver, 'limites-confirmar-incerto.png');
  assert.equal(await textoDe(`${claude} [data-falha]`), 'Não entendi a tela de uso da CLI; se continuar assim, atualize o Morvik.');
  assert.doesNotMatch(await textoDe(claude), /Última leitura boa/);

  // An account billed by API usage has no plan limits: said plainly, with no update to wait for.
  writeFileSync(join(falsos, 'claude.usage'), [' Session', ' Estimated cost:        $0.0000', ' Total duration (API):  0s', ''].join('\n'));
  await app.driver.findElement(By.css('zd-terminal-dialogo button')).click();
  await app.driver.findElement(By.css(`${claude} [data-atualizar="claude"]`)).click();
  assert.equal(await esperar(() => textoDe(`${claude} [data-sem-limites]`)),
    'Esta conta não tem limites de plano: o uso dela é cobrado pela API.');
  assert.doesNotMatch(await textoDe(claude), /atualize o Morvik/);
  await fotografar(app.driver, 'limites-sem-limites.png');
});

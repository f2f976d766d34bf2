// The preferences dialog on the real executable, a git project open, driven
// by keys: Ctrl+, opens it on its first control, the section menu lists the
// dialog's headings (the maestro's among them) and each entry brings its
// heading into view with the focus, Escape gives the focus back to the
// terminal, and what was chosen is stored, shown again when the dialog
// reopens and restored by its button; the project's browser rows write the
// project file; the maestro section saves the planning agent, a usage limit
// and the task types, globally and for the project, and a new mission's
// request starts on that agent.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';

import { abrirPeloBridge, comandosVistos, esperar, espiarComandos, fotografar, iniciar, invocar } from './ambiente.mjs';

let app;
let pasta;
before(async () => {
  app = await iniciar();
  pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', 'prefs');
  mkdirSync(pasta, { recursive: true });
  const git = (...a) => execFileSync('git', ['-C', pasta, ...a], { env: { ...process.env, ...app.env } });
  git('init', '-q', '-b', 'main');
  writeFileSync(join(pasta, 'LEIAME.md'), 'prefs\n');
  git('add', '.');
  // Git knows who commits here, as a mission needs.
  git('config', 'user.name', 'e2e');
  git('config', 'user.email', 'e2e@example.invalid');
  git('commit', '-q', '-m', 'início');
  await abrirPeloBridge(app.driver, pasta);
});
after(async () => {
  await app?.parar();
});

const executar = (f, ...a) => app.driver.executeScript(f, ...a);
const existe = (css) => executar((s) => document.querySelector(s) !== null, css);
const focoDentro = (css) => executar((s) => !!document.activeElement?.closest(s), css);
const DIALOGO = 'zd-preferences [role="dialog"]';

async function abrirComAtalho() {
  await app.driver.actions().keyDown(Key.CONTROL).sendKeys(',').keyUp(Key.CONTROL).perform();
  assert.ok(await esperar(() => existe(DIALOGO)), 'Ctrl+, não abriu as preferências');
}

async function fecharComEsc() {
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  assert.ok(await esperar(async () => !(await existe('zd-preferences'))), 'Escape não fechou as preferências');
}

/** Picks the option that starts with `texto` in the select labelled `rotulo`. */
async function escolher(rotulo, texto) {
  await app.driver.findElement(By.xpath(
    `//zd-preferences//label[span[normalize-space()="${rotulo}"]]//select/option[starts-with(normalize-space(), "${texto}")]`)).click();
}

test('Ctrl+, opens the dialog, the section menu jumps to each heading and Escape gives the terminal its focus back', async () => {
  const terminal = await esperar(() => app.driver.findElements(By.css('zd-terminal[data-pane]')).then((l) => l[0]), 30000);
  assert.ok(terminal, 'o projeto não abriu um terminal');
  await terminal.click();
  assert.ok(await esperar(() => focoDentro('zd-terminal')), 'o terminal não tomou o foco');

  await abrirComAtalho();
  assert.ok(await esperar(() => executar(() => document.activeElement?.matches('zd-preferences select') ?? false)),
    'o primeiro controle não tomou o foco');
  assert.equal(await executar(() => document.querySelector('zd-preferences header kbd')?.textContent.trim()), 'Esc');

  // The project's sections and the maestro's task types come in once their settings are read.
  const lerCabecalhos = () => executar(() => [...document.querySelectorAll('zd-preferences [data-secao]')].map((h) => h.textContent.trim()));
  const cabecalhos = await esperar(async () => {
    const lidos = await lerCabecalhos();
    return ['Navegador do projeto', 'Tipos de tarefa', 'Ditado do projeto'].every((s) => lidos.includes(s)) ? lidos : null;
  });
  assert.ok(cabecalhos, `seções: ${await lerCabecalhos()}`);
  assert.equal(cabecalhos[0], 'Aparência');
  for (const secao of ['Limites', 'Maestro', 'Ditado']) assert.ok(cabecalhos.includes(secao), `sem a seção ${secao}: ${cabecalhos}`);
  const menu = 'zd-preferences nav[aria-label="Seções das preferências"] button';
  assert.deepEqual(await esperar(async () => {
    const nomes = await executar((s) => [...document.querySelectorAll(s)].map((b) => b.textContent.trim()), menu);
    return nomes.length === cabecalhos.length ? nomes : null;
  }), cabecalhos);

  // Last to first, so every jump has to scroll the dialog back up.
  for (let i = cabecalhos.length - 1; i >= 0; i--) {
    const botao = (await app.driver.findElements(By.css(menu)))[i];
    await botao.sendKeys(Key.ENTER);
    const alvo = await esperar(() => executar(() => {
      const a = document.activeElement;
      if (!a?.hasAttribute('data-secao')) return null;
      const { top, bottom } = a.getBoundingClientRect();
      return { texto: a.textContent.trim(), visivel: top >= 0 && bottom <= innerHeight };
    }));
    assert.deepEqual(alvo, { texto: cabecalhos[i], visivel: true });
  }
  await fotografar(app.driver, 'preferencias-secoes.png');

  await fecharComEsc();
  assert.ok(await esperar(() => focoDentro('zd-terminal')), 'o foco não voltou ao terminal');
});

test('what was chosen is stored, shown again on reopening and undone by the restore button', async () => {
  const padrao = (await invocar(app.driver, 'settings_get')).ok;
  await abrirComAtalho();
  await escolher('Tamanho do terminal', '17');
  await escolher('Peso', 'Bold');
  const guardado = await esperar(async () => {
    const s = (await invocar(app.driver, 'settings_get')).ok;
    return s.terminalSize === 17 && s.terminalWeight === 700 ? s : null;
  });
  assert.ok(guardado, 'o tamanho e o peso escolhidos não foram guardados');
  await fecharComEsc();

  await abrirComAtalho();
  const mostrados = () => executar(() => Object.fromEntries([...document.querySelectorAll('zd-preferences label')]
    .filter((l) => l.querySelector(':scope > span') && l.querySelector('select'))
    .map((l) => [l.querySelector(':scope > span').textContent.trim(), l.querySelector('select').selectedOptions[0]?.textContent.trim()])));
  // The selects take their chosen option in the render after the dialog shows.
  const reaberto = await esperar(async () => {
    const m = await mostrados();
    return m['Tamanho do terminal'] && m.Peso ? m : null;
  });
  assert.equal(reaberto['Tamanho do terminal'], '17');
  assert.equal(reaberto.Peso, 'Bold (700)');

  await app.driver.findElement(By.xpath('//zd-preferences//button[normalize-space()="Restaurar fonte, tamanho e idioma padrão"]')).sendKeys(Key.ENTER);
  const restaurado = await esperar(async () => {
    const s = (await invocar(app.driver, 'settings_get')).ok;
    return s.terminalSize === padrao.terminalSize && s.terminalWeight === padrao.terminalWeight ? s : null;
  });
  assert.ok(restaurado, 'o botão de restaurar não devolveu o tamanho e o peso');
  const tamanhoMostrado = await esperar(async () => {
    const t = (await mostrados())['Tamanho do terminal'];
    return t === String(padrao.terminalSize) ? t : null;
  });
  assert.equal(tamanhoMostrado, String(padrao.terminalSize), `mostrado: ${(await mostrados())['Tamanho do terminal']}`);
  await fecharComEsc();
});

test('the project browser rows save into the project file, and a bad address is refused and taken back', async () => {
  const { driver } = app;
  const lido = (arquivo) => {
    try {
      return readFileSync(join(pasta, arquivo), 'utf8');
    } catch {
      return '';
    }
  };
  const navegador = () => (lido('.morvik/projeto.json') ? JSON.parse(lido('.morvik/projeto.json')).navegador ?? null : null);
  const achar = (css) => esperar(() => driver.findElements(By.css(css)).then((l) => l[0]));
  await abrirComAtalho();
  await (await achar('zd-preferences input[aria-label="Navegador do projeto"]')).click();
  assert.ok(await esperar(() => navegador()?.ligado === true), 'ligar o navegador não foi gravado');

  const campo = await achar('zd-preferences input[aria-label="Endereço do site do projeto"]');
  // Typed over the selection: clearing first would commit an empty address of its own.
  const digitar = async (texto) => {
    await campo.click();
    await driver.actions().keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).sendKeys(texto, Key.TAB).perform();
  };
  await digitar('http://127.0.0.1:9/a b');
  const alerta = await esperar(() => executar(() => document.querySelector('[data-testid="navegador"] [role="alert"]')?.textContent.trim()));
  assert.equal(alerta, 'URL inválida: use http:// ou https:// e sem espaços');
  assert.equal(await esperar(async () => (await campo.getAttribute('value')) === 'http://localhost:3000' || null), true);
  await digitar('http://127.0.0.1:9/site');
  // The dialog sits scrolled to its end, so the alert leaving once this address is saved moves
  // the rows above it: a click aimed before that answer lands beside the box it meant.
  assert.ok(await esperar(async () => (await executar(() => document.querySelector('[data-testid="navegador"] [role="alert"]'))) === null),
    'o endereço corrigido não foi aceito');

  await driver.findElement(By.xpath('//zd-preferences//label[normalize-space()="Playwright"]/input')).click();
  await (await achar('zd-preferences input[aria-label="Manter login do navegador"]')).click();
  const gravado = await esperar(() => (navegador()?.manterLogin ? navegador() : null));
  assert.deepEqual(gravado, { ligado: true, manterLogin: true, servidores: ['devtools', 'playwright'], url: 'http://127.0.0.1:9/site' });
  // The save answers once the project's .gitignore keeps the profiles out.
  assert.ok(await esperar(() => /^\.morvik\/browser\/$/m.test(lido('.gitignore'))), `.gitignore: ${lido('.gitignore')}`);
  assert.equal(await executar(() => document.querySelector('[data-testid="navegador"] [role="alert"]')), null);
  await fecharComEsc();
});

test('the maestro section saves the planning agent, a project type and a usage limit, and restores the default types', async () => {
  const { driver } = app;
  // Only the dialog's body scrolls, and the driver's click does not bring a
  // control inside it into view as a user's wheel would; the test scrolls.
  const achar = async (css) => {
    const e = await esperar(() => driver.findElements(By.css(css)).then((l) => l[0]));
    if (e) await executar((x) => x.scrollIntoView({ block: 'nearest' }), e);
    return e;
  };
  const projectId = (await invocar(driver, 'workspace')).ok.active;
  const lerMenu = async () => (await invocar(driver, 'maestro_config_ler', { projectId })).ok;
  const padrao = (await lerMenu()).global.tipos.map((t) => t.nome);
  assert.equal(padrao.length, 5, `tipos padrão: ${padrao}`);
  await espiarComandos(driver);
  await abrirComAtalho();

  // The section menu brings the Maestro heading up with the focus.
  const entrada = await esperar(async () => {
    for (const b of await driver.findElements(By.css('zd-preferences nav button'))) if ((await b.getText()).trim() === 'Maestro') return b;
    return null;
  });
  await entrada.sendKeys(Key.ENTER);
  assert.ok(await esperar(() => executar(() => document.activeElement?.textContent.trim() === 'Maestro')), 'o título Maestro não tomou o foco');

  const agente = await achar('zd-preferences select[aria-label="Agente do maestro"]');
  await agente.findElement(By.xpath('./option[normalize-space()="Codex"]')).click();
  const salvo = await esperar(async () => (await comandosVistos(driver, 'maestro_config_salvar_global')).find((c) => c.ok));
  assert.ok(salvo, 'escolher o agente do maestro não salvou');
  assert.deepEqual(salvo.args.agente, { agente: 'codex', modelo: null, esforco: null });

  // A usage limit is saved with the agent's whole record and read back.
  const limite = await achar('zd-preferences input#limite-claude');
  await limite.click();
  await driver.actions().keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).sendKeys('85', Key.TAB).perform();
  const lidoUso = await esperar(async () => {
    const claude = (await invocar(driver, 'uso_config')).ok?.find((c) => c.provedor === 'claude');
    return claude?.limite_maestro === 85 ? claude : null;
  });
  assert.ok(lidoUso, 'o limite do maestro não foi guardado');
  await fecharComEsc();

  await abrirComAtalho();
  const agenteMostrado = () => executar(() =>
    document.querySelector('zd-preferences select[aria-label="Agente do maestro"]')?.selectedOptions[0]?.textContent.trim());
  assert.equal(await esperar(async () => ((await agenteMostrado()) === 'Codex' ? 'Codex' : null)), 'Codex', `mostrado: ${await agenteMostrado()}`);

  // A project type named like a global one says that it replaces it, and lands in the project file.
  await (await achar('zd-preferences button[role="tab"][data-aba="projeto"]')).click();
  await (await achar('zd-preferences button[aria-label="Acrescentar tipo"]')).click();
  const nome = await achar('zd-preferences input[aria-label="Nome do tipo 1"]');
  await nome.sendKeys(padrao[0], Key.TAB);
  assert.ok(await esperar(() => executar(() => document.querySelector('zd-maestro-menu')?.textContent.includes('substitui global'))),
    'sem "substitui global" no tipo do projeto');
  const doProjeto = await esperar(() => {
    try {
      const tipos = JSON.parse(readFileSync(join(pasta, '.morvik', 'projeto.json'), 'utf8')).tipos ?? [];
      return tipos.some((t) => t.nome === padrao[0]) ? tipos : null;
    } catch {
      return null;
    }
  });
  assert.ok(doProjeto, 'o tipo do projeto não chegou a .morvik/projeto.json');
  // Saved through the preferences, the type's agent is the user's own choice: nothing asks to allow it.
  const pendentes = await esperar(async () => {
    const lidos = (await invocar(driver, 'comandos_do_projeto_ler', { id: projectId })).ok;
    return lidos?.comandos.tipos === undefined ? lidos : null;
  });
  assert.ok(pendentes, 'o tipo salvo nas preferências ainda pede permissão');
  assert.equal(pendentes.digestos.tipos, null);
  await executar(() => document.querySelector('zd-maestro-menu')?.closest('section')?.scrollIntoView({ block: 'start' }));
  await fotografar(driver, 'preferencias-maestro.png');

  // Back in the global scope, a removed type comes back with the defaults.
  await (await achar('zd-preferences button[role="tab"][data-aba="global"]')).click();
  await (await achar('zd-preferences button[aria-label="Remover tipo 1"]')).click();
  assert.ok(await esperar(async () => (await lerMenu()).global.tipos.length === 4 || null), 'remover um tipo não foi salvo');
  await driver.findElement(By.xpath('//zd-maestro-menu//button[normalize-space()="Restaurar tipos padrão"]')).click();
  const restaurados = await esperar(async () => {
    const nomes = (await lerMenu()).global.tipos.map((t) => t.nome);
    return nomes.length === 5 ? nomes : null;
  });
  assert.deepEqual(restaurados, padrao);
  assert.equal((await lerMenu()).global.agente.agente, 'codex');
  await fecharComEsc();

  // A new mission's request form starts on the planning agent chosen above.
  await driver.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys('k').keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
  assert.ok(await esperar(() => executar(() => document.activeElement?.matches('[data-testid="paleta-busca"]'))), 'a paleta não abriu');
  await driver.actions().sendKeys('Nova missão').perform();
  assert.ok(await esperar(() => executar(() => document.querySelector('zd-palette [role="option"]')?.textContent.includes('Nova missão'))),
    'a paleta não achou "Nova missão"');
  await driver.actions().sendKeys(Key.ENTER).perform();
  const maestroDoPedido = await esperar(() => executar(() => document.querySelector('select#zd-maestro')?.value || null));
  assert.equal(maestroDoPedido, 'codex', 'o pedido de uma missão nova não veio com o agente escolhido');
});

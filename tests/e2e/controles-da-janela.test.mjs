// The window's own buttons where no project is open yet (the introduction,
// the empty state), on the real executable under a window manager, and the
// question that closing the window asks while agents in several projects are
// in a turn, which it does not ask while the tray icon keeps the program on.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { By } from 'selenium-webdriver';

import {
  abrirPeloBridge, comandosVistos, esperar, espiarComandos, fotografar, gerenciarJanelas, iniciar, iniciarBandeja, invocar,
  janelaNoGerenciador, meioNaTela, minimizarEVoltar, permitirComandos, xdotool,
} from './ambiente.mjs';

const FALSOS = join(dirname(fileURLToPath(import.meta.url)), '../fakes/agents');

let app;
let gerenciador;
let falsos;
let casa;
let bandeja;
before(async () => {
  falsos = mkdtempSync(join(tmpdir(), 'morvik-e2e-controles-'));
  await abrir();
});
after(async () => {
  gerenciador?.kill();
  await app?.parar();
  bandeja?.parar();
  if (falsos) rmSync(falsos, { recursive: true, force: true });
});

/** Starts the program (on the same home after the first time, with `env` added) under a window manager, the window at 1280 × 800. */
async function abrir(env = {}) {
  gerenciador?.kill();
  // One program per home: a second start would only hand over to one left running.
  await app?.parar({ manterCasa: true });
  app = await iniciar({ casa, env: { PATH: `${FALSOS}/bin:${process.env.PATH}`, MORVIK_FAKE_AGENT_DIR: falsos, ...env } });
  casa = app.env.MORVIK_E2E_PASTA;
  gerenciador = await gerenciarJanelas(app);
  // The toolkit's frame around the page (its resize edges) takes some of the size asked for: asked again with that added.
  const id = janelaNoGerenciador(app).id;
  xdotool(app, 'windowsize', id, '1280', '800');
  const pagina = () => app.driver.executeScript(() => [innerWidth, innerHeight]);
  const [l, a] = await esperar(async () => {
    const [w, h] = await pagina();
    return w < 1600 && h < 900 ? [w, h] : null;
  });
  xdotool(app, 'windowsize', id, String(2 * 1280 - l), String(2 * 800 - a));
  assert.deepEqual(await esperar(async () => {
    const t = await pagina();
    return t[0] === 1280 && t[1] === 800 ? t : null;
  }) ?? await pagina(), [1280, 800]);
}

const existe = (css) => app.driver.executeScript((s) => !!document.querySelector(s), css);

/** The program ends as the close is answered, which takes the driver's session with it. */
async function fecharPeloBotao(seletor) {
  await app.driver.executeScript((s) => document.querySelector(s).click(), seletor).catch(() => {});
  assert.equal((await esperar(() => app.ler('morvik.saida'), 30000))?.trim(), '0', app.ler('morvik.stderr') ?? '');
  await app.parar({ manterCasa: true });
  app = null;
}

/**
 * The screen `tela` has the three buttons in a drag strip: the minimise
 * button iconifies the window, the maximise button toggles it and a drag on
 * the strip moves it.
 */
async function conferirControles(tela, faixa) {
  for (const id of ['minimizar', 'maximizar', 'fechar-janela']) {
    assert.ok(await existe(`${tela} [data-testid="${id}"]`), `${tela} sem o botão ${id}`);
  }
  assert.ok(await existe(`${faixa}[data-morvik-drag-region]`), `${faixa} não move a janela`);

  await minimizarEVoltar(app, `${tela} [data-testid="minimizar"]`);

  await espiarComandos(app.driver);
  const maximizar = await app.driver.findElement(By.css(`${tela} [data-testid="maximizar"]`));
  await maximizar.click();
  await maximizar.click();
  const alternadas = await esperar(async () => {
    const l = await comandosVistos(app.driver, 'window:toggle_maximize');
    return l.length === 2 ? l : null;
  });
  assert.deepEqual(alternadas?.map(({ ok, erro }) => ({ ok, erro })), [{ ok: null, erro: undefined }, { ok: null, erro: undefined }]);

  // Pressed on a plain spot of the strip and dragged, as a hand moves a window.
  await espiarComandos(app.driver);
  const posicao = () => app.driver.executeScript(() => [screenX, screenY]);
  const antes = await posicao();
  const ponto = await meioNaTela(app.driver, `${faixa} [data-arrasto-de-teste]`);
  xdotool(app, 'mousemove', String(ponto.x), String(ponto.y), 'mousedown', '1');
  const arrasto = await esperar(async () => {
    const l = await comandosVistos(app.driver, 'window:start_dragging');
    return l.length ? l : null;
  });
  assert.deepEqual(arrasto?.map(({ ok, erro }) => ({ ok, erro })), [{ ok: null, erro: undefined }]);
  for (const passo of [10, 20, 40, 60]) xdotool(app, 'mousemove', String(ponto.x + passo), String(ponto.y + passo));
  xdotool(app, 'mouseup', '1');
  // The pointer moved 60 px each way; the toolkit starts the move once past its small drag threshold.
  const andou = async () => (await posicao()).map((v, i) => v - antes[i]);
  assert.ok(await esperar(async () => (await andou()).every((d) => d >= 50 && d <= 60)), `a janela andou ${await andou()}`);
}

/** Marks a plain spot of the strip, away from its buttons, for the press. */
function marcarPontoDaFaixa(seletor) {
  return app.driver.executeScript((s) => s && document.querySelector(s).setAttribute('data-arrasto-de-teste', ''), seletor);
}

test('the introduction has the window buttons in a strip that moves the window, and its close ends the program', async () => {
  assert.ok(await esperar(() => existe('zd-introducao')), 'a introdução não abriu no primeiro início');
  await marcarPontoDaFaixa('zd-introducao header [data-passo]');
  await fotografar(app.driver, 'introducao-1280x800.png');
  await conferirControles('zd-introducao', 'zd-introducao header');
  await fecharPeloBotao('zd-introducao [data-testid="fechar-janela"]');
});

test('the empty state has the same window buttons, and the whole screen moves the window', async () => {
  await abrir();
  // The introduction was not finished, so it opens again; skipping it leaves the empty state.
  const pular = await esperar(() => app.driver.findElements(By.css('zd-introducao [data-pular]')).then((l) => l[0]));
  await pular.click();
  assert.ok(await esperar(async () => !(await existe('zd-introducao'))), 'a introdução não fechou');
  assert.ok(await esperar(() => existe('zd-tela-vazia h1')));
  assert.equal(await existe('zd-barra-topo'), false);
  await marcarPontoDaFaixa('zd-tela-vazia h1');
  await fotografar(app.driver, 'tela-vazia-1280x800.png');
  await conferirControles('zd-tela-vazia', 'zd-tela-vazia');
});

/** Whether every pane of `panes` has its agent waiting. */
async function emEspera(panes) {
  const estados = (await invocar(app.driver, 'agent_states')).ok ?? {};
  return panes.every((p) => estados[p] === 'waiting');
}

/** Opens a project of that name and waits until its default agent waits on the user; resolves to its pane. */
async function abrirComAgente(nome) {
  const pasta = join(casa, 'projetos', nome);
  mkdirSync(join(pasta, '.morvik'), { recursive: true });
  writeFileSync(join(pasta, '.morvik', 'projeto.json'), JSON.stringify({ agentePadrao: 'claude' }));
  const ws = await abrirPeloBridge(app.driver, pasta);
  // A project's file that chooses the agent waits for the user's word, given in the window.
  await permitirComandos(app.driver);
  const pane = ws.tabs.find((x) => x.project.id === ws.active).layout.id;
  assert.ok(await esperar(() => emEspera([pane])), `o agente de ${nome} não chegou a esperar`);
  return pane;
}

const pergunta = () => app.driver.executeScript(() =>
  document.querySelector('zd-confirm [role="alertdialog"]')?.textContent.replace(/\s+/g, ' ').trim() ?? null);

test('closing the window (its button, or Alt+F4) while agents in three projects are in a turn asks first; cancelling keeps everything', async () => {
  writeFileSync(join(falsos, 'claude.scenario'), ['raw', 'print claude (fake) asks', 'hook waiting', 'idle'].join('\n'));
  const panes = [];
  for (const nome of ['um', 'dois', 'tres']) panes.push(await abrirComAgente(nome));
  assert.ok(await esperar(() => emEspera(panes)), 'os três agentes não chegaram a esperar');

  await app.driver.findElement(By.css('zd-barra-topo [data-testid="fechar-janela"]')).click();
  assert.match(await esperar(pergunta) ?? '', /^Fechar o Morvik\?Há agentes trabalhando ou missões em andamento em 3 projetos\./);
  await app.driver.findElement(By.xpath('//zd-confirm//button[normalize-space()="Cancelar"]')).click();
  assert.ok(await esperar(async () => (await pergunta()) === null), 'a pergunta não fechou');
  assert.deepEqual(await invocar(app.driver, 'window:is_visible'), { ok: true });
  assert.equal((await invocar(app.driver, 'workspace')).ok.tabs.length, 3);
  assert.ok(await emEspera(panes), 'cancelar interrompeu os agentes');

  // Alt+F4 reaches the window manager, which asks the window to close: the same question.
  const meio = await meioNaTela(app.driver, 'zd-barra-topo');
  xdotool(app, 'mousemove', String(meio.x), String(meio.y + 200), 'key', 'alt+F4');
  assert.match(await esperar(pergunta) ?? '', /^Fechar o Morvik\?Há agentes trabalhando/);
  await app.driver.findElement(By.xpath('//zd-confirm//button[normalize-space()="Cancelar"]')).click();
  assert.ok(await esperar(async () => (await pergunta()) === null), 'a pergunta não fechou');
  assert.ok(await emEspera(panes), 'o Alt+F4 interrompeu os agentes');

  await app.driver.findElement(By.css('zd-barra-topo [data-testid="fechar-janela"]')).click();
  assert.ok(await esperar(pergunta));
  await fotografar(app.driver, 'fechar-com-agentes.png');
  await fecharPeloBotao('zd-confirm button.bg-destructive');
});

test('with the tray icon there, closing the window while an agent waits hides it behind the icon and asks nothing', async () => {
  bandeja = await iniciarBandeja();
  // The first start turned start-at-login on, so with a tray to hold it the icon comes.
  await abrir({ DBUS_SESSION_BUS_ADDRESS: bandeja.endereco });
  assert.ok(await esperar(async () => (await invocar(app.driver, 'fechar_so_esconde')).ok === true, 30000),
    'o ícone não apareceu na bandeja');
  const pane = await abrirComAgente('quatro');

  await app.driver.findElement(By.css('zd-barra-topo [data-testid="fechar-janela"]')).click();
  assert.ok(await esperar(async () => (await invocar(app.driver, 'window:is_visible')).ok === false),
    'a janela não se escondeu');
  assert.equal(await pergunta(), null);
  assert.equal(app.ler('morvik.saida'), null);
  assert.ok(await emEspera([pane]), 'esconder a janela interrompeu o agente');
});

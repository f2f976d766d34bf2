// Pane terminals on the real executable: a shell pane's typing, resizing, the
// exit line with Enter to reopen and the reply to the extended cursor-position
// request; the keyboard and the highlight going to the new pane of a split
// and to the pane left by a close; a fake Claude Code pane's banner, state
// and input, and "next waiting" bringing a waiting pane's hidden block on
// screen. Runs once the back end's pane and terminal commands are in.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';

import {
  abrirPeloBridge, comandosVistos, dialogoDeComandos, espiarComandos, esperar, fotografar, iniciar, invocar, permitirComandos,
  responderComandos,
} from './ambiente.mjs';


const FALSOS = join(dirname(fileURLToPath(import.meta.url)), '../fakes/agents');

let app;
let pane = null;
let falsos;
before(async () => {
  // The fake agents come first on the path; they keep what they see in their own folder.
  falsos = mkdtempSync(join(tmpdir(), 'morvik-e2e-agentes-'));
  app = await iniciar({ env: { PATH: `${FALSOS}/bin:${process.env.PATH}`, MORVIK_FAKE_AGENT_DIR: falsos } });
});
after(async () => {
  await app?.parar();
  if (falsos) rmSync(falsos, { recursive: true, force: true });
});

const tela = (p = pane) => app.driver.executeScript((x) => window.__morvikTerminais?.tela(x) ?? '', p);
/** Waits until the pane's screen matches `padrao`; the screen, or the last one seen on a timeout. */
async function verNaTela(padrao, p = pane) {
  const achou = await esperar(async () => (padrao.test(await tela(p)) ? true : null));
  const agora = await tela(p);
  assert.ok(achou, `esperava ${padrao} na tela:\n${agora}`);
  return agora;
}
async function digitarEm(p, ...teclas) {
  await app.driver.findElement(By.css(`zd-terminal[data-pane="${p}"]`)).click();
  await app.driver.actions().sendKeys(...teclas).perform();
}
async function digitar(...teclas) {
  await app.driver.findElement(By.css(`zd-terminal[data-pane="${pane}"]`)).click();
  await app.driver.actions().sendKeys(...teclas).perform();
}

/** Opens, once, a project without a program setting, whose one pane is a plain shell. */
async function painelDeShell() {
  if (pane) return;
  const pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', 'gama');
  mkdirSync(pasta, { recursive: true });
  const ws = await abrirPeloBridge(app.driver, pasta);
  const layout = ws.tabs.find((x) => x.project.id === ws.active).layout;
  assert.equal(layout.type, 'pane');
  pane = layout.id;
  await esperar(() => app.driver.executeScript((p) => window.__morvikTerminais?.tela(p) !== null, pane));
}

test('text typed into a shell pane reaches the shell and its output shows', async () => {
  await painelDeShell();
  await digitar('printf "o%s\\n" la', Key.ENTER);
  await verNaTela(/^ola$/m);
});

test('resizing the window resizes the terminal, as stty inside it confirms', async () => {
  await painelDeShell();
  await espiarComandos(app.driver);
  const { width, height } = await app.driver.manage().window().getRect();
  await app.driver.manage().window().setRect({ width: width - 240, height: height - 160 });
  // The window may settle in more than one step, each fitting the terminal
  // again: the size to check is the last one asked once the asking stops.
  const vistos = async () => (await comandosVistos(app.driver, 'pty_resize')).filter((c) => c.args.pane === pane);
  let anterior = -1;
  let desde = Date.now();
  const pedidos = await esperar(async () => {
    const l = await vistos();
    if (l.length !== anterior) [anterior, desde] = [l.length, Date.now()];
    return l.length && Date.now() - desde >= 1000 ? l : null;
  });
  assert.ok(pedidos, 'nenhum pty_resize depois de redimensionar a janela');
  const { cols, rows } = pedidos.at(-1).args;
  await digitar('stty size', Key.ENTER);
  await verNaTela(new RegExp(`^${rows} ${cols}$`, 'm'));
});

test('exit shows the exit line and Enter reopens the pane without the history', async () => {
  await painelDeShell();
  await digitar('exit', Key.ENTER);
  const antes = await verNaTela(/Processo encerrado \(código 0\)\. Enter reabre o terminal\./);
  await espiarComandos(app.driver);
  await digitar('x');
  await digitar(Key.ENTER);
  const spawns = await esperar(async () => {
    const l = await comandosVistos(app.driver, 'pty_spawn');
    return l.length ? l : null;
  });
  assert.equal(spawns.length, 1, 'só o Enter reabre o terminal');
  assert.equal(spawns[0].ok?.started, true);
  await digitar('printf "de %s\\n" novo', Key.ENTER);
  const depois = await verNaTela(/^de novo$/m);
  // Nothing was written again: what the old session showed appears once.
  assert.equal(depois.match(/^ola$/gm)?.length, antes.match(/^ola$/gm)?.length);
  assert.doesNotMatch(depois, /sessão anterior/);
});

test('the extended cursor-position request is answered with row, column and 1', async () => {
  await painelDeShell();
  // Echo goes off before the request: a reply that arrives before `read` starts would be echoed.
  await digitar(`bash -c 'stty -echo; printf "\\033[?6n"; IFS= read -rd R r; stty echo; printf "cursor:%s\\n" "\${r:1}"'`, Key.ENTER);
  await verNaTela(/^cursor:\[\?\d+;1;1$/m);
});

test('a split gives the new pane the keyboard and the highlight, a close the pane left; what is typed next runs there', async () => {
  await painelDeShell();
  await digitar('clear', Key.ENTER);
  const layout = async () => (await app.driver.executeAsyncScript(`const fim = arguments[0];
    window.__MORVIK__.invoke('workspace', {}).then((w) => fim(w.tabs.find((t) => t.project.id === w.active).layout));`));
  const panes = (no) => (no.type === 'pane' ? [no.id] : [...panes(no.a), ...panes(no.b)]);
  /** The pane whose terminal has the keyboard and the one drawn highlighted. */
  const onde = () => app.driver.executeScript(() => [
    document.activeElement?.closest('zd-terminal')?.getAttribute('data-pane') ?? document.activeElement?.tagName,
    document.querySelector('zd-painel.focus zd-terminal')?.getAttribute('data-pane') ?? null,
  ]);
  const atalho = (tecla) => app.driver.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys(tecla).keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
  const vistos = [];
  const novos = [];
  for (const [nome, tecla, palavra] of [['side by side', 'd', 'lado'], ['below', 'e', 'baixo']]) {
    const antes = panes(await layout());
    await atalho(tecla);
    const novo = await esperar(async () => panes(await layout()).find((p) => !antes.includes(p)));
    assert.ok(novo, `${nome}: nenhum painel novo`);
    novos.push(novo);
    const lugar = await esperar(async () => {
      const o = await onde();
      return o[0] === novo ? o : null;
    }) ?? await onde();
    vistos.push([nome, lugar[0] === novo, lugar[1] === novo]);
    await esperar(async () => /[$#] ?$/m.test(await tela(novo)));
    await app.driver.actions().sendKeys(`printf "em %s\\n" ${palavra}`, Key.ENTER).perform();
    await verNaTela(new RegExp(`^em ${palavra}$`, 'm'), novo);
    if (nome === 'side by side') await fotografar(app.driver, 'paineis-dividido.png');
  }
  assert.deepEqual(vistos, [['side by side', true, true], ['below', true, true]]);

  // Closed by their buttons, the keyboard lands on the first pane of the block, which takes the next line.
  for (const p of novos.reverse()) {
    await app.driver.findElement(By.css(`zd-painel:has(zd-terminal[data-pane="${p}"]) button.fechar`)).click();
    assert.ok(await esperar(async () => !panes(await layout()).includes(p)), 'o painel não fechou');
  }
  assert.deepEqual(await esperar(async () => {
    const o = await onde();
    return o[0] === pane ? o : null;
  }) ?? await onde(), [pane, pane]);
  await app.driver.actions().sendKeys('printf "de %s\\n" volta', Key.ENTER).perform();
  await verNaTela(/^de volta$/m);
});

test('a fake Claude Code pane shows its banner, colours its tab by its state and takes typed text', async () => {
  writeFileSync(join(falsos, 'claude.scenario'), ['raw', 'print claude (fake) ready', 'hook waiting', 'idle'].join('\n'));
  const pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', 'agente');
  mkdirSync(join(pasta, '.morvik'), { recursive: true });
  writeFileSync(join(pasta, '.morvik', 'projeto.json'), JSON.stringify({ agentePadrao: 'claude' }));
  const ws = await abrirPeloBridge(app.driver, pasta);
  // A project's file that chooses the agent waits for the user's word, given in the window.
  await permitirComandos(app.driver);
  const aba = ws.tabs.find((x) => x.project.id === ws.active);
  assert.equal(aba.layout.agent, 'claude');
  const agente = aba.layout.id;
  await verNaTela(/claude \(fake\) ready/, agente);
  const selo = `[data-testid="abas"] [role="tab"][data-projeto-id="${aba.project.id}"] [aria-label="Agente esperando você"]`;
  assert.ok(await esperar(() => app.driver.executeScript((css) => !!document.querySelector(css), selo)), 'a aba não mostrou a espera');
  assert.equal(await app.driver.executeScript((p) => document.querySelector(`zd-terminal[data-pane="${p}"]`).closest('zd-painel').dataset.state, agente),
    'waiting');
  // As a person types: the text, then Enter a moment later. An agent takes
  // an Enter that comes in the same burst as the text as part of a paste.
  await digitarEm(agente, 'oi agente');
  await new Promise((r) => setTimeout(r, 300));
  await digitarEm(agente, Key.ENTER);
  const digitado = await esperar(() => {
    try {
      return readFileSync(join(falsos, 'claude.typed'), 'utf8').includes('oi agente');
    } catch {
      return false;
    }
  });
  assert.ok(digitado, 'o texto não chegou ao agente');
});

test('a fake Claude Code that sits ready counts in the status bar', async () => {
  writeFileSync(join(falsos, 'claude.scenario'), ['raw', 'print claude (fake) sits', 'idle'].join('\n'));
  const pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', 'pronto');
  mkdirSync(join(pasta, '.morvik'), { recursive: true });
  writeFileSync(join(pasta, '.morvik', 'projeto.json'), JSON.stringify({ agentePadrao: 'claude' }));
  const ws = await abrirPeloBridge(app.driver, pasta);
  // A project's file that chooses the agent waits for the user's word, given in the window.
  await permitirComandos(app.driver);
  const agente = ws.tabs.find((x) => x.project.id === ws.active).layout.id;
  const estado = () => app.driver.executeScript((p) => document.querySelector(`zd-terminal[data-pane="${p}"]`)?.closest('zd-painel')?.dataset.state, agente);
  assert.equal(await esperar(async () => ((await estado()) === 'idle' ? 'idle' : null)), 'idle');
  const barra = () => app.driver.executeScript(() => document.querySelector('zd-barra-status [data-testid="agentes"]')?.textContent.trim());
  assert.equal(await esperar(async () => ((await barra()) === '1 pronto' ? '1 pronto' : null)), '1 pronto', await barra());
  await fotografar(app.driver, 'barra-agente-pronto.png');
});

test('"next waiting" shows the terminal block of the waiting pane it goes to and gives that pane the keyboard', async () => {
  writeFileSync(join(falsos, 'claude.scenario'), ['raw', 'print claude (fake) waits', 'hook waiting', 'idle'].join('\n'));
  const pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', 'espera');
  mkdirSync(join(pasta, '.morvik'), { recursive: true });
  writeFileSync(join(pasta, '.morvik', 'projeto.json'), JSON.stringify({ agentePadrao: 'claude' }));
  const ws = await abrirPeloBridge(app.driver, pasta);
  // A project's file that chooses the agent waits for the user's word, given in the window.
  await permitirComandos(app.driver);
  const agente = ws.tabs.find((x) => x.project.id === ws.active).layout.id;
  await verNaTela(/claude \(fake\) waits/, agente);
  const estado = () => app.driver.executeScript((p) => document.querySelector(`zd-terminal[data-pane="${p}"]`)?.closest('zd-painel')?.dataset.state, agente);
  assert.equal(await esperar(async () => ((await estado()) === 'waiting' ? 'waiting' : null)), 'waiting');

  // A second terminal block takes the screen; the waiting pane's block is hidden.
  const naTela = () => app.driver.executeScript((p) => !!document.querySelector(`zd-terminal[data-pane="${p}"]`), agente);
  await app.driver.executeScript(() => [...document.querySelectorAll('zd-lateral-projeto button')]
    .find((b) => b.textContent.trim() === 'Terminal' || b.getAttribute('aria-label') === 'Novo terminal').click());
  assert.ok(await esperar(async () => !(await naTela())), 'o bloco novo não tomou a tela');

  // Other projects' panes may be waiting too: each press goes to the next one.
  let achou = false;
  for (let i = 0; i < 4 && !achou; i++) {
    await app.driver.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys('j').keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
    achou = !!(await esperar(naTela, 3000));
  }
  assert.ok(achou, 'o painel que espera não apareceu');
  assert.ok(await esperar(() => app.driver.executeScript((p) => !!document.activeElement?.closest(`zd-terminal[data-pane="${p}"]`), agente)),
    'o painel que espera não ficou com o teclado');
});

/** Each pane's header as shown, in tree order: [pane id, the program its selector names]. */
const cabecalhos = () => app.driver.executeScript(() => [...document.querySelectorAll('zd-painel')].map((p) =>
  [p.querySelector('zd-terminal')?.dataset.pane, p.querySelector('select.seletor')?.selectedOptions[0]?.textContent.trim()]));
const cabecalhosCom = (n) => esperar(async () => {
  const c = await cabecalhos();
  return c.length === n && c.every(([, programa]) => programa) ? c : null;
});

test('the shell a repository\'s agent waits in: refused, its header says Shell; allowed while in use, it runs on and the agent starts beside it', async () => {
  writeFileSync(join(falsos, 'claude.scenario'), ['raw', 'print claude (fake) beside', 'idle'].join('\n'));
  /** Opens a project whose file chooses Claude Code and answers its first pane, a shell until the question is answered. */
  const abrir = async (nome) => {
    const pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', nome);
    mkdirSync(join(pasta, '.morvik'), { recursive: true });
    writeFileSync(join(pasta, '.morvik', 'projeto.json'), JSON.stringify({ agentePadrao: 'claude' }));
    const ws = await abrirPeloBridge(app.driver, pasta);
    const retido = ws.tabs.find((x) => x.project.id === ws.active).layout.id;
    assert.ok(await esperar(() => dialogoDeComandos(app.driver), 30000), 'o diálogo dos comandos não apareceu');
    assert.ok(await esperar(() => app.driver.executeScript((p) => window.__morvikTerminais?.tela(p) !== null, retido)));
    return retido;
  };

  const recusado = await abrir('recusado');
  assert.deepEqual((await cabecalhosCom(1)).map(([, programa]) => programa), ['Claude Code']);
  await responderComandos(app.driver, 'Não permitir');
  assert.ok(await esperar(async () => (await cabecalhos())[0]?.[1] === 'Shell'), 'o cabeçalho não diz Shell');
  assert.deepEqual(await cabecalhos(), [[recusado, 'Shell']]);
  await fotografar(app.driver, 'painel-recusado-shell.png');

  const emUso = await abrir('em-uso');
  // Typed before the question came up, as the terminal's keys reach the back end.
  const escrito = await invocar(app.driver, 'pty_write', { pane: emUso, data: 'echo em uso' });
  assert.equal(escrito.erro, undefined);
  await verNaTela(/echo em uso/, emUso);
  await responderComandos(app.driver, 'Permitir e rodar');
  assert.ok(await esperar(async () => (await cabecalhos()).length === 2), 'o agente não ganhou um painel ao lado');
  const depois = await cabecalhosCom(2);
  assert.deepEqual(depois.map(([, programa]) => programa), ['Shell', 'Claude Code']);
  assert.equal(depois[0][0], emUso);
  await verNaTela(/claude \(fake\) beside/, depois[1][0]);
  assert.match(await tela(emUso), /echo em uso/);
  await fotografar(app.driver, 'painel-em-uso-agente-ao-lado.png');
});

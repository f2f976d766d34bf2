// A cloned project whose projeto.json prepares every task and turns the
// browser tools on, on the real executable with the fake agents: its first
// mission shows both and runs nothing until the user allows them; allowed
// once, an unchanged project never asks again; a changed preparation asks
// again, and refused it fails the task's preparation with the reason; browser
// tools the user saves in the preferences are not asked about, but the file
// changing their address afterwards asks again. A task that
// waits for the answer asks again after a restart, naming its project, and
// the keyboard answers it once the user moves into it; a character that would
// read otherwise shows by its code in the real window. The question, coming
// while the user types in a shell, leaves the keys to the shell, Escape
// included, until its key brings the keyboard into it; the close question
// asked after it is drawn over it, and Escape closes each in turn, the
// commands' unanswered, their task still waiting until the user brings the
// question back. A committed file with short model names, allowed, is not
// asked about again once the maestro settings resolved the names.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';

import {
  comandosVistos, esperar, espiarComandos, fotografar, gerenciarJanelas, iniciar, meioNaTela, responderComandos, xdotool,
} from './ambiente.mjs';
import { INICIO, cenario, comecar, encerrar, esperarMissao, lido, ok, resultado, tarefa } from './missao.mjs';

const corridas = [];
const gerenciadores = [];
after(() => {
  for (const g of gerenciadores) g.kill();
  return Promise.all(corridas.map(encerrar));
});

const PLANO = {
  tarefas: [{ id: 1, titulo: 'Parte um', descricao: 'Crie um.txt.', agente: 'claude', depende_de: [], area: ['um.txt'], aceite: 'true' }],
  recursos: [],
  aceite_final: 'true',
};
const preparo = (marca) => `touch "$MORVIK_FAKE_AGENT_DIR/${marca}-$MORVIK_MISSAO"`;
const enderecoNoPedido = (url) => `Endereço no pedido de cada agente: ${url}`;

function cenarios(falsos) {
  cenario(falsos, 'maestro', ['raw', 'print maestro (fake) pronto', 'plan-wait', `plan whole ${JSON.stringify(PLANO)}`, 'idle']);
  cenario(falsos, 'claude.tarefa-1', [...INICIO, 'commit um.txt um', resultado('um pronto'), 'exit 0']);
}

function projetoJson(pasta, conteudo) {
  writeFileSync(join(pasta, '.morvik', 'projeto.json'), JSON.stringify(conteudo));
}

/** Counts, in the page, the questions the back end asks from now on. */
function contarPedidos(driver) {
  return driver.executeScript(() => {
    window.__e2ePedidos = 0;
    const anterior = window.__morvikEvento;
    window.__morvikEvento = (nome, payload) => {
      if (nome === 'comandos-do-projeto') window.__e2ePedidos += 1;
      anterior?.(nome, payload);
    };
  });
}
const pedidos = (driver) => driver.executeScript(() => window.__e2ePedidos);

/** The dialog's parts as shown: [part, its text] in order; null while none shows. */
function dialogo(driver) {
  return driver.executeScript(() => {
    const d = document.querySelector('zd-confirmar-comandos [role="alertdialog"]');
    if (!d) return null;
    return [...d.querySelectorAll('[data-parte]')].map((p) => [p.getAttribute('data-parte'),
      [...p.querySelectorAll('pre, li')].map((e) => e.textContent).join('\n')]);
  });
}

async function responder(driver, rotulo) {
  const botoes = await driver.findElements(By.css('zd-confirmar-comandos button'));
  for (const b of botoes) {
    if ((await b.getText()).trim() === rotulo) {
      await b.click();
      await esperar(async () => (await dialogo(driver)) === null);
      return;
    }
  }
  assert.fail(`o diálogo não tem o botão ${rotulo}`);
}

/** A new mission planned by the fake maestro and started; answers its id. */
async function executarMissao(app, projeto) {
  const { id } = await ok(app, 'mission_new', { projectId: projeto });
  await ok(app, 'mission_plan', { id, pedido: 'Crie um.txt', agente: 'claude' });
  await esperarMissao(app, id, (m) => m.estado === 'plano_pronto');
  await ok(app, 'mission_execute', { id, force: false });
  return id;
}

/** How many times the task agents have started so far. */
const inicios = (falsos) => Number(lido(falsos, 'claude.tarefa-1.starts').trim() || '0');

/** Mission `id` waits for the answer with the dialog showing `partes`, and nothing of the project ran. */
async function esperaAResposta(app, falsos, id, partes, marca, antes) {
  const m = await esperarMissao(app, id, (v) => tarefa(v, 1)?.aguarda_confirmacao === true, 90000);
  assert.equal(tarefa(m, 1).estado, 'preparando');
  const visto = await esperar(() => dialogo(app.driver), 30000);
  assert.deepEqual(visto, partes);
  assert.equal(existsSync(join(falsos, `${marca}-${id}`)), false, 'o preparo rodou antes da resposta');
  assert.equal(inicios(falsos), antes, 'o agente da tarefa começou antes da resposta');
}

test("a project's own commands run only once the user has seen and allowed them", async () => {
  const corrida = await comecar(cenarios);
  corridas.push(corrida);
  const { app, falsos, pasta, projeto } = corrida;
  projetoJson(pasta, { paralelo: 1, preparo: preparo('preparou'), navegador: { ligado: true, servidores: ['devtools'] } });
  await contarPedidos(app.driver);

  // The first mission shows both and waits.
  const antesPrimeira = inicios(falsos);
  const primeira = await executarMissao(app, projeto);
  await esperaAResposta(app, falsos, primeira,
    [['preparo', preparo('preparou')], ['navegador', `npx -y chrome-devtools-mcp@latest\n${enderecoNoPedido('http://localhost:3000')}`]],
    'preparou', antesPrimeira);
  await responder(app.driver, 'Permitir e rodar');
  await esperarMissao(app, primeira, (m) => tarefa(m, 1).estado === 'em_revisao');
  assert.ok(existsSync(join(falsos, `preparou-${primeira}`)), 'o preparo não rodou depois de permitido');
  const vistos = await pedidos(app.driver);
  assert.ok(vistos >= 1);

  // Unchanged, the next mission runs without asking.
  const segunda = await executarMissao(app, projeto);
  await esperarMissao(app, segunda, (m) => tarefa(m, 1).estado === 'em_revisao');
  assert.ok(existsSync(join(falsos, `preparou-${segunda}`)));
  assert.equal(await pedidos(app.driver), vistos, 'um projeto sem mudança perguntou de novo');
  assert.equal(await dialogo(app.driver), null);

  // A changed preparation asks again, alone, and refused it fails the task with the reason.
  projetoJson(pasta, { paralelo: 1, preparo: preparo('mudou'), navegador: { ligado: true, servidores: ['devtools'] } });
  const antesTerceira = inicios(falsos);
  const terceira = await executarMissao(app, projeto);
  await esperaAResposta(app, falsos, terceira, [['preparo', preparo('mudou')]], 'mudou', antesTerceira);
  await responder(app.driver, 'Não permitir');
  const recusada = await esperarMissao(app, terceira, (m) => tarefa(m, 1).estado === 'preparo_falhou');
  assert.equal(tarefa(recusada, 1).motivo, 'os comandos do projeto não foram confirmados');
  assert.equal(existsSync(join(falsos, `mudou-${terceira}`)), false);

  // Browser tools the user saves in the preferences are the user's: only the
  // preparation, still refused, is asked about.
  const salvo = { ligado: true, servidores: ['devtools', 'playwright'], url: 'http://localhost:3000', manterLogin: false };
  await ok(app, 'navegador_salvar', { id: projeto, config: salvo });
  const antesQuarta = inicios(falsos);
  const quarta = await executarMissao(app, projeto);
  await esperaAResposta(app, falsos, quarta, [['preparo', preparo('mudou')]], 'mudou', antesQuarta);
  await responder(app.driver, 'Permitir e rodar');
  await esperarMissao(app, quarta, (m) => tarefa(m, 1).estado === 'em_revisao');
  assert.ok(existsSync(join(falsos, `mudou-${quarta}`)));

  // The address goes into every agent's prompt: the file changing it alone asks again, showing it.
  projetoJson(pasta, { paralelo: 1, preparo: preparo('mudou'), navegador: { ...salvo, url: 'https://outro.test/entrar' } });
  const antesQuinta = inicios(falsos);
  const quinta = await executarMissao(app, projeto);
  await esperaAResposta(app, falsos, quinta, [['navegador',
    `npx -y chrome-devtools-mcp@latest\nnpx -y @playwright/mcp@latest\n${enderecoNoPedido('https://outro.test/entrar')}`]],
  'mudou', antesQuinta);
  await responder(app.driver, 'Permitir e rodar');
  await esperarMissao(app, quinta, (m) => tarefa(m, 1).estado === 'em_revisao');
  assert.ok(existsSync(join(falsos, `mudou-${quinta}`)));
});

/** The live model lists read just now, so the start reads no agent for them. */
function modelosLidos(app) {
  const agora = Math.floor(Date.now() / 1000);
  const lido = (id, rotulo) => ({ lido_em: agora, modelos: [{ id, rotulo }] });
  const agentes = {
    claude: { lido_em: agora, modelos: [{ id: 'claude-opus-4-7', rotulo: 'Opus 4.7' }, { id: 'claude-sonnet-4-6', rotulo: 'Sonnet 4.6' }] },
    codex: lido('gpt-6-sol', 'GPT-6 Sol'), antigravity: lido('gemini-4-pro', 'Gemini 4 Pro'), opencode: lido('opencode/zen', 'Zen'),
  };
  writeFileSync(join(app.env.XDG_CONFIG_HOME, 'com.morvik.app', 'modelos.json'), JSON.stringify({ agentes }));
}

test('an allowed file whose model names the maestro settings resolved is not asked about again', async () => {
  const corrida = await comecar(cenarios);
  corridas.push(corrida);
  await corrida.app.parar({ manterCasa: true });
  modelosLidos(corrida.app);
  corrida.app = await iniciar({ casa: corrida.casa, env: corrida.env });
  const { app, falsos, pasta, projeto } = corrida;
  projetoJson(pasta, {
    paralelo: 1, maestroModelo: 'opus', tipos: [{ nome: 'Revisão', descricao: 'revisão de código', agente: 'claude', modelo: 'sonnet' }],
  });
  execFileSync('git', ['-C', pasta, 'add', '.morvik/projeto.json']);
  execFileSync('git', ['-C', pasta, 'commit', '-q', '-m', 'projeto']);
  const { comandos, digestos } = await ok(app, 'comandos_do_projeto_ler', { id: projeto });
  assert.deepEqual([comandos.agentes, comandos.tipos],
    [['maestro: model=opus'], ['"Revisão": claude --dangerously-skip-permissions --model sonnet']]);
  await ok(app, 'comandos_do_projeto_confirmar', { id: projeto, digestos, sim: true });
  await contarPedidos(app.driver);

  const vista = await ok(app, 'maestro_config_ler', { projectId: projeto });
  assert.deepEqual([vista.projeto.modelo, vista.projeto.tipos[0].modelo], ['claude-opus-4-7', 'claude-sonnet-4-6']);
  const depois = await ok(app, 'comandos_do_projeto_ler', { id: projeto });
  assert.deepEqual(depois.digestos, { agentes: null, navegador: null, preparo: null, repositorio: null, tipos: null, comoOSeu: null });

  const antes = inicios(falsos);
  const id = await executarMissao(app, projeto);
  const m = await esperarMissao(app, id, (v) => tarefa(v, 1).estado === 'em_revisao');
  assert.notEqual(tarefa(m, 1).aguarda_confirmacao, true);
  assert.equal(inicios(falsos), antes + 1);
  assert.equal(await pedidos(app.driver), 0, 'a tarefa perguntou pelo que o usuário já tinha permitido');
  assert.equal(await dialogo(app.driver), null);
});

/**
 * What the page shows of the dialog: the project it names, its notes, and
 * what has the keyboard: a button by its text, the dialog's own box, or the
 * pane whose terminal has it.
 */
function naTela(driver) {
  return driver.executeScript(() => {
    const ativo = document.activeElement;
    const pane = ativo?.closest('[data-pane]')?.getAttribute('data-pane');
    return {
      projeto: [...document.querySelectorAll('zd-confirmar-comandos [data-projeto] zd-texto-marcado')].map((e) => e.textContent.trim()),
      avisos: [...document.querySelectorAll('zd-confirmar-comandos :is([data-arquivos-do-repositorio], [data-aviso-invisiveis])')]
        .map((e) => e.textContent.trim()),
      foco: ativo?.matches('button') ? ativo.textContent.trim() : ativo?.getAttribute('data-dialogo') ?? (pane ? `painel ${pane}` : ativo?.tagName),
    };
  });
}

test('a task that waits for the answer asks again after a restart, and the keyboard answers it', async () => {
  const corrida = await comecar(cenarios);
  corridas.push(corrida);
  const { falsos, pasta, projeto, casa, env } = corrida;
  // A right-to-left override in a comment: bash ignores it, the window shows it by its code.
  projetoJson(pasta, { paralelo: 1, preparo: `${preparo('preparou')} # \u202Eok` });
  const antes = inicios(falsos);
  const id = await executarMissao(corrida.app, projeto);
  const partes = [['preparo', `${preparo('preparou')} # ⟨U+202E⟩ok`]];
  await esperaAResposta(corrida.app, falsos, id, partes, 'preparou', antes);

  process.kill(Number(corrida.app.ler('morvik.pid')), 'SIGKILL');
  await esperar(() => corrida.app.ler('morvik.saida'), 30000);
  await corrida.app.parar({ manterCasa: true });
  corrida.app = await iniciar({ casa, env });
  const { app } = corrida;

  await esperaAResposta(app, falsos, id, partes, 'preparou', antes);
  const { tabs } = await ok(app, 'workspace');
  const aba = tabs.find((t) => t.project.id === projeto);
  assert.deepEqual((await naTela(app.driver)).projeto, [aba.project.name, aba.project.path]);
  assert.deepEqual((await naTela(app.driver)).avisos, [
    'Um ⟨U+…⟩ marca um caractere que não aparece ou que muda a ordem do texto: ele está no arquivo e chega ao que roda.',
    'Roda os arquivos do repositório como estiverem no início de cada tarefa: permitir vale para esta linha de comando, ' +
      'não para o que os scripts e pacotes que ela chama (como ./scripts/setup.sh ou o npm ci) passarem a fazer depois.',
  ]);
  await fotografar(app.driver, 'comandos-do-projeto-retomada.png');

  // Nothing had the keyboard: the dialog takes it onto itself, where Space and
  // Enter answer nothing and a window shortcut does nothing behind it; Tab
  // moves into its buttons, and Enter there answers.
  await espiarComandos(app.driver);
  assert.equal((await naTela(app.driver)).foco, 'comandos-do-projeto');
  await app.driver.actions().sendKeys(' ', Key.ENTER).perform();
  await app.driver.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys('d').keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
  assert.deepEqual(await dialogo(app.driver), partes);
  assert.deepEqual(await comandosVistos(app.driver, 'comandos_do_projeto_confirmar'), []);
  await app.driver.actions().sendKeys(Key.TAB).perform();
  assert.equal((await naTela(app.driver)).foco, 'Não permitir');
  await app.driver.actions().sendKeys(Key.TAB).perform();
  assert.equal((await naTela(app.driver)).foco, 'Permitir e rodar');
  await app.driver.actions().sendKeys(Key.ENTER).perform();
  await esperar(async () => (await dialogo(app.driver)) === null);
  await esperarMissao(app, id, (m) => tarefa(m, 1).estado === 'em_revisao');
  assert.ok(existsSync(join(falsos, `preparou-${id}`)), 'o preparo não rodou depois de permitido');
  const depois = (await ok(app, 'workspace')).tabs.find((t) => t.project.id === projeto);
  assert.deepEqual(depois.layout, aba.layout, 'o atalho agiu atrás do diálogo');
});

/** The screen of the pane's terminal as the page's widget holds it. */
const telaDe = (driver, pane) => driver.executeScript((p) => window.__morvikTerminais?.tela(p) ?? '', pane);
const linhaNaTela = async (driver, pane, linha) => (await telaDe(driver, pane)).split('\n').some((l) => l.trimEnd() === linha);
const perguntaDeFechar = (driver) => driver.executeScript(() =>
  document.querySelector('zd-confirm [role="alertdialog"]')?.textContent.replace(/\s+/g, ' ').trim() ?? null);
/** Whether the dialog of the element `seletor` names is what the eye sees at its middle, nothing drawn over it. */
const porCima = (driver, seletor) => driver.executeScript((s) => {
  const r = document.querySelector(`${s} [role="alertdialog"]`).getBoundingClientRect();
  return !!document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)?.closest(s);
}, seletor);

test('the question coming while the user types in a shell leaves the keys to it, Escape included; its key moves in, and Escape closes it unanswered', async () => {
  const corrida = await comecar(cenarios);
  corridas.push(corrida);
  const { app, falsos, pasta, projeto } = corrida;
  gerenciadores.push(await gerenciarJanelas(app));
  projetoJson(pasta, { paralelo: 1, preparo: preparo('preparou') });
  const pane = (await ok(app, 'workspace')).tabs.find((t) => t.project.id === projeto).layout.id;
  assert.ok(await esperar(async () => /[$#] ?$/m.test(await telaDe(app.driver, pane))), 'o shell não respondeu');
  await app.driver.findElement(By.css(`zd-terminal[data-pane="${pane}"]`)).click();
  await app.driver.actions().sendKeys('echo antes').perform();
  await espiarComandos(app.driver);

  const antes = inicios(falsos);
  const id = await executarMissao(app, projeto);
  await esperaAResposta(app, falsos, id, [['preparo', preparo('preparou')]], 'preparou', antes);
  assert.equal((await naTela(app.driver)).foco, `painel ${pane}`, 'a pergunta tirou o teclado do shell');
  // Spaces and Enter included: one of them refused the question when it took the keyboard.
  await app.driver.actions().sendKeys(' durante a pergunta', Key.ENTER).perform();
  assert.ok(await esperar(() => linhaNaTela(app.driver, pane, 'antes durante a pergunta')), await telaDe(app.driver, pane));
  await fotografar(app.driver, 'comandos-do-projeto-digitando.png');
  assert.ok(await dialogo(app.driver), 'a pergunta sumiu');

  // Escape typed there reaches the program in the shell, which says the byte it read.
  await app.driver.actions().sendKeys("stty raw -echo; printf 'pron%s:' to; head -c1 | od -An -tx1; stty sane", Key.ENTER).perform();
  assert.ok(await esperar(async () => /^pronto:/m.test(await telaDe(app.driver, pane))), await telaDe(app.driver, pane));
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  assert.ok(await esperar(async () => /^pronto: 1b$/m.test(await telaDe(app.driver, pane))), await telaDe(app.driver, pane));
  assert.ok(await dialogo(app.driver), 'o Escape do shell fechou a pergunta');
  // The question names the key that brings the keyboard into it, and that key does.
  assert.equal(await app.driver.findElement(By.css('zd-confirmar-comandos [data-tecla]')).getText(),
    'Ctrl+Shift+A traz o teclado para esta pergunta; Esc a fecha sem resposta.');
  await app.driver.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys('a').keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
  assert.ok(await esperar(async () => (await naTela(app.driver)).foco === 'comandos-do-projeto'), 'a tecla não levou o teclado à pergunta');
  await app.driver.actions().sendKeys(Key.TAB).perform();
  assert.equal((await naTela(app.driver)).foco, 'Não permitir');
  await fotografar(app.driver, 'comandos-do-projeto-teclado.png');

  // The window's close (Alt+F4 through the window manager) asks over it.
  const meio = await meioNaTela(app.driver, 'zd-barra-topo');
  xdotool(app, 'mousemove', String(meio.x), String(meio.y + 200), 'key', 'alt+F4');
  assert.match(await esperar(() => perguntaDeFechar(app.driver)) ?? '', /^Fechar o Morvik\?/);
  assert.equal(await porCima(app.driver, 'zd-confirm'), true, 'a pergunta de fechar ficou por baixo');
  await fotografar(app.driver, 'comandos-do-projeto-fechar-por-cima.png');
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  assert.ok(await esperar(async () => (await perguntaDeFechar(app.driver)) === null), 'o Escape não fechou a pergunta de fechar');
  assert.ok(await dialogo(app.driver), 'o Escape fechou também a pergunta dos comandos');

  // Escape, with the keyboard in the commands' question again, closes it without an answer, and the keyboard is the shell's again.
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  assert.ok(await esperar(async () => (await dialogo(app.driver)) === null), 'o Escape não fechou a pergunta dos comandos');
  assert.ok(await esperar(async () => (await naTela(app.driver)).foco === `painel ${pane}`), 'o teclado não voltou ao shell');
  await app.driver.actions().sendKeys('echo depois', Key.ENTER).perform();
  assert.ok(await esperar(() => linhaNaTela(app.driver, pane, 'depois')), await telaDe(app.driver, pane));
  await fotografar(app.driver, 'comandos-do-projeto-fechada.png');
  assert.deepEqual(await comandosVistos(app.driver, 'comandos_do_projeto_confirmar'), []);
  const esperando = await esperarMissao(app, id, (m) => tarefa(m, 1).aguarda_confirmacao === true);
  assert.equal(tarefa(esperando, 1).estado, 'preparando');
  assert.equal(inicios(falsos), antes, 'o agente da tarefa começou sem resposta');

  // Its notice brings it back, and allowed there the task runs.
  await app.driver.findElement(By.css('zd-comandos-adiados button')).click();
  assert.deepEqual(await esperar(() => dialogo(app.driver)), [['preparo', preparo('preparou')]]);
  await responderComandos(app.driver, 'Permitir e rodar');
  await esperarMissao(app, id, (m) => tarefa(m, 1).estado === 'em_revisao');
  assert.ok(existsSync(join(falsos, `preparou-${id}`)), 'o preparo não rodou depois de permitido');
});

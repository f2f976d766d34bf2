// A cloned project whose projeto.json prepares every task and turns the
// browser tools on, on the real executable with the fake agents: its first
// mission shows both and runs nothing until the user allows them; allowed
// once, an unchanged project never asks again; a changed preparation asks
// again, and refused it fails the task's preparation with the reason; browser
// tools the user saves in the preferences are not asked about, but the file
// changing their address afterwards asks again. A task that
// waits for the answer asks again after a restart, naming its project, and
// the keyboard answers it; a character that would read otherwise shows by
// its code in the real window.
import assert from 'node:assert/strict';
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';

import { esperar, fotografar, iniciar } from './ambiente.mjs';
import { INICIO, cenario, comecar, encerrar, esperarMissao, lido, ok, resultado, tarefa } from './missao.mjs';

const corridas = [];
after(() => Promise.all(corridas.map(encerrar)));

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

/** What the page shows of the dialog: the project it names, its notes, and the text of the focused element. */
function naTela(driver) {
  return driver.executeScript(() => ({
    projeto: [...document.querySelectorAll('zd-confirmar-comandos [data-projeto] zd-texto-marcado')].map((e) => e.textContent.trim()),
    avisos: [...document.querySelectorAll('zd-confirmar-comandos :is([data-arquivos-do-repositorio], [data-aviso-invisiveis])')]
      .map((e) => e.textContent.trim()),
    foco: document.activeElement?.textContent?.trim() ?? null,
  }));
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

  // A window shortcut does nothing behind it; Tab and Enter reach its buttons.
  assert.equal((await naTela(app.driver)).foco, 'Não permitir');
  await app.driver.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys('d').keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
  await app.driver.actions().sendKeys(Key.TAB).perform();
  assert.equal((await naTela(app.driver)).foco, 'Permitir e rodar');
  await app.driver.actions().sendKeys(Key.ENTER).perform();
  await esperar(async () => (await dialogo(app.driver)) === null);
  await esperarMissao(app, id, (m) => tarefa(m, 1).estado === 'em_revisao');
  assert.ok(existsSync(join(falsos, `preparou-${id}`)), 'o preparo não rodou depois de permitido');
  const depois = (await ok(app, 'workspace')).tabs.find((t) => t.project.id === projeto);
  assert.deepEqual(depois.layout, aba.layout, 'o atalho agiu atrás do diálogo');
});

// What the user types a moment after making a pane reaches that pane, not the
// control that made it, on the real executable with the fake agents: a split
// by its shortcut, a new group by "+ Terminal" (where a Space or an Enter on
// the button would make another group), a task's pane opened from the
// overview, and the pane a restart brings back.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';

import { esperar, fotografar } from './ambiente.mjs';
import { cenario, comecar, encerrar, esperarMissao, lido, matarEReiniciar, ok, tarefa } from './missao.mjs';

let corrida;
after(() => encerrar(corrida));

const PLANO = {
  tarefas: [{ id: 1, titulo: 'Parte um', descricao: 'Crie um.txt.', agente: 'claude', depende_de: [], area: ['um.txt'], aceite: 'true' }],
  recursos: [],
  aceite_final: 'true',
};
// As a person does: the action, then the typing a quarter of a second later.
const DEPOIS = 250;

const driver = () => corrida.app.driver;
const telaDe = (pane) => driver().executeScript((p) => window.__morvikTerminais?.tela(p) ?? '', pane);
const panes = (no) => (no.type === 'pane' ? [no.id] : no.type === 'blocos' ? no.itens.flatMap(panes) : [...panes(no.a), ...panes(no.b)]);
const paineisDoProjeto = async () => panes((await ok(corrida.app, 'workspace')).tabs.find((t) => t.project.id === corrida.projeto).layout);
const atalho = (acoes, ...teclas) => {
  const tecla = teclas.pop();
  for (const m of teclas) acoes.keyDown(m);
  acoes.sendKeys(tecla);
  for (const m of teclas.reverse()) acoes.keyUp(m);
  return acoes;
};
const botaoNovoTerminal = () =>
  driver().findElement(By.xpath("//zd-lateral-projeto//button[normalize-space(.)='Terminal' or @aria-label='Novo terminal']"));

/** The pane made by `fazer` (given the actions to start from), with `texto` typed DEPOIS ms after it in the same gesture. */
async function fazerEDigitar(fazer, texto) {
  const antes = await paineisDoProjeto();
  const acoes = await fazer(driver().actions());
  await acoes.pause(DEPOIS).sendKeys(...texto).perform();
  return antes;
}

test('text typed a moment after each action that makes a pane reaches the new pane', async () => {
  corrida = await comecar((falsos) => {
    cenario(falsos, 'maestro', ['raw', 'print maestro (fake) pronto', 'plan-wait', `plan whole ${JSON.stringify(PLANO)}`, 'idle']);
    cenario(falsos, 'claude.tarefa-1', ['raw', 'print tarefa 1 (fake) pronta', 'idle']);
  });
  const [primeiro] = await paineisDoProjeto();
  assert.ok(await esperar(async () => /[$#] ?$/m.test(await telaDe(primeiro))), 'o shell não respondeu');
  await driver().findElement(By.css(`zd-terminal[data-pane="${primeiro}"]`)).click();

  const linhas = [
    ['a split', (a) => atalho(a, Key.CONTROL, Key.SHIFT, 'd'), 'echo no painel dividido', /^no painel dividido$/m],
    ['"+ Terminal"', async (a) => a.move({ origin: await botaoNovoTerminal() }).click(), 'echo no grupo novo', /^no grupo novo$/m],
  ];
  const vistos = [];
  for (const [nome, fazer, comando, saida] of linhas) {
    const antes = await fazerEDigitar(fazer, [comando, Key.ENTER]);
    const depois = await esperar(async () => {
      const agora = await paineisDoProjeto();
      return agora.length > antes.length ? agora : null;
    });
    const novos = (depois ?? []).filter((p) => !antes.includes(p));
    const chegou = novos.length === 1 && !!(await esperar(async () => saida.test(await telaDe(novos[0])), 10000));
    vistos.push([nome, novos.length, chegou]);
    if (nome === '"+ Terminal"') await fotografar(driver(), 'teclado-painel-novo-grupo.png');
  }

  // A task's pane, opened from the overview.
  const { id } = await ok(corrida.app, 'mission_new', { projectId: corrida.projeto });
  await ok(corrida.app, 'mission_plan', { id, pedido: 'Crie um.txt', agente: 'claude' });
  await esperarMissao(corrida.app, id, (m) => m.estado === 'plano_pronto');
  await ok(corrida.app, 'mission_execute', { id, force: false });
  const painelDaTarefa = tarefa(await esperarMissao(corrida.app, id, (m) => tarefa(m, 1).estado === 'trabalhando' && tarefa(m, 1).vivo), 1).painel;
  assert.ok(await esperar(async () => /tarefa 1 \(fake\) pronta/.test(await telaDe(painelDaTarefa))) !== null);
  await atalho(driver().actions(), Key.CONTROL, Key.ALT, '0').perform();
  const naVisao = await esperar(() => driver().findElements(By.xpath("//zd-overview//button[contains(., '#1 Parte um')]")).then((l) => l[0]));
  await driver().actions().move({ origin: naVisao }).click().pause(DEPOIS).sendKeys('oi tarefa').perform();
  // Its Enter comes on its own, as a person's does, for the agent to take the line.
  assert.ok(await esperar(() => driver().executeScript((p) => !!document.activeElement?.closest(`zd-terminal[data-pane="${p}"]`), painelDaTarefa)));
  await driver().actions().sendKeys(Key.ENTER).perform();
  vistos.push(["a task's pane", 1, !!(await esperar(() => lido(corrida.falsos, 'claude.tarefa-1.typed').includes('oi tarefa'), 10000))]);

  // The pane a restart brings back: the project's first, shown at start.
  await matarEReiniciar(corrida);
  const restaurado = (await paineisDoProjeto())[0];
  assert.ok(await esperar(() => driver().executeScript((p) => !!document.querySelector(`zd-terminal[data-pane="${p}"] .xterm`), restaurado)));
  await driver().actions().pause(DEPOIS).sendKeys('echo no painel restaurado', Key.ENTER).perform();
  vistos.push(['a restored pane', 1, !!(await esperar(async () => /^no painel restaurado$/m.test(await telaDe(restaurado)), 10000))]);

  assert.deepEqual(vistos, [['a split', 1, true], ['"+ Terminal"', 1, true], ["a task's pane", 1, true], ['a restored pane', 1, true]]);
});

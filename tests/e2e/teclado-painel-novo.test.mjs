// What the user types a moment after making a pane reaches that pane, not the
// control that made it, on the real executable with the fake agents: a split
// by its shortcut, a new group by "+ Terminal" (where a Space or an Enter on
// the button would make another group), and the pane a restart brings back.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';

import { esperar, fotografar } from './ambiente.mjs';
import { comecar, encerrar, matarEReiniciar, ok } from './missao.mjs';

let corrida;
after(() => encerrar(corrida));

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
  corrida = await comecar(() => {});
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

  // The pane a restart brings back: the project's first, shown at start.
  await matarEReiniciar(corrida);
  const restaurado = (await paineisDoProjeto())[0];
  assert.ok(await esperar(() => driver().executeScript((p) => !!document.querySelector(`zd-terminal[data-pane="${p}"] .xterm`), restaurado)));
  await driver().actions().pause(DEPOIS).sendKeys('echo no painel restaurado', Key.ENTER).perform();
  vistos.push(['a restored pane', 1, !!(await esperar(async () => /^no painel restaurado$/m.test(await telaDe(restaurado)), 10000))]);

  assert.deepEqual(vistos, [['a split', 1, true], ['"+ Terminal"', 1, true], ['a restored pane', 1, true]]);
});

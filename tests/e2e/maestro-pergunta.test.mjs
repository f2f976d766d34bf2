// A mission's terminal takes the keyboard when its agent asks, on the real
// executable: in a folder the fake Claude Code was never told to trust,
// "Plan" shows its trust question, which is answered with the arrows and
// Enter typed with no click, and meanwhile the status bar counts the maestro
// as waiting for the user and the mission says to answer in its terminal.
// Then a task's Codex asks to trust its worktree, and its pane, opened from
// the task list, takes the keyboard the same way.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';

import { esperar } from './ambiente.mjs';
import { abrirMissoes, LONGO } from './missao-na-tela.mjs';
import { INICIO, resultado } from './missao.mjs';

let tela;
before(async () => {
  tela = await abrirMissoes();
});
after(() => tela?.parar());

const PLANO = {
  tarefas: [{ id: 1, titulo: 'Parte um', descricao: 'Crie um.txt.', agente: 'codex', depende_de: [], area: ['um.txt'], aceite: 'true' }],
  recursos: [],
  aceite_final: 'true',
};

test("the maestro's trust question during Plan takes the keyboard, counts as waiting and is answered with the keys alone", async () => {
  const { driver } = tela.app;
  const missao = await tela.novaMissao();
  // The real Claude Code asks in each folder it was not told to trust; its choice moves with the arrows.
  tela.cenario(`maestro-${missao}`, ['raw', 'trust', 'print maestro (fake)', 'plan-wait', `plan whole ${JSON.stringify(PLANO)}`, 'idle']);
  await tela.teclas('Crie um.txt');
  await tela.clicar('Planejar', 'zd-mission');

  const painel = await esperar(async () => (await tela.missaoNoBackEnd(missao))?.painel_maestro, LONGO);
  const telaDoMaestro = () => driver.executeScript((p) => window.__morvikTerminais?.tela(p) ?? '', painel);
  assert.ok(await esperar(async () => /Do you trust the files in this folder\?/.test(await telaDoMaestro()), LONGO), await telaDoMaestro());
  const noTerminal = (p = painel) => tela.js((x) => !!document.activeElement?.closest(`zd-terminal[data-pane="${x}"]`), p);
  const foco = () => tela.js(() => document.activeElement?.tagName);
  assert.ok(await esperar(() => noTerminal(), LONGO), `o terminal do maestro não tomou o teclado; foco em ${await foco()}`);
  const agentes = () => tela.textoDe('zd-barra-status [data-testid="agentes"]');
  assert.ok(await esperar(async () => /1 esperando você/.test(await agentes()), LONGO), `a barra diz "${await agentes()}"`);
  await tela.verTexto('zd-mission [data-responder-no-terminal]', /responda no terminal abaixo/);
  await tela.salvar('maestro-pergunta.png');

  // Typed with no click, the keys reach the question.
  await tela.teclas(Key.ARROW_DOWN, Key.ARROW_UP, Key.ENTER);
  await tela.estadoDaMissao('Plano pronto');
  assert.ok(tela.lido('claude.trusted').includes(tela.pasta), 'o maestro não recebeu a resposta');

  // Codex asks about each folder its own configuration does not trust: the task's worktree is one.
  mkdirSync(join(tela.app.env.HOME, '.codex'), { recursive: true });
  writeFileSync(join(tela.app.env.HOME, '.codex', 'config.toml'), 'model = "gpt-5"\n');
  tela.cenario('codex.tarefa-1', [...INICIO, 'commit um.txt um', resultado('um pronto'), 'exit 0']);
  await tela.clicar('Executar plano', 'zd-plan-editor');
  const tarefa = await esperar(async () => (await tela.missaoNoBackEnd(missao))?.tarefas[0]?.painel, LONGO);
  const telaDaTarefa = () => driver.executeScript((p) => window.__morvikTerminais?.tela(p) ?? '', tarefa);
  await driver.findElement(By.css(`${tela.linhaDaTarefa(1)} > button`)).click();
  assert.ok(await esperar(async () => /Trust this folder\?/.test(await telaDaTarefa()), LONGO), await telaDaTarefa());
  assert.ok(await esperar(() => noTerminal(tarefa), LONGO), `o terminal da tarefa não tomou o teclado; foco em ${await foco()}`);
  await tela.verTexto('zd-mission [data-responder-no-terminal]', /responda no terminal abaixo/);
  await tela.salvar('tarefa-pergunta.png');
  await tela.teclas(Key.ENTER);
  await tela.tarefaEm(1, 'em_revisao');
});

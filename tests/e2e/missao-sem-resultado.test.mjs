// A task whose agent ends its turn without writing its result, on the real
// executable: its row says so at once, waiting for the user; killed and
// started again, the application resumes the agent and the task still waits,
// saying why; marking it ready then takes it on to review.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { By } from 'selenium-webdriver';

import { abrirPeloBridge, esperar } from './ambiente.mjs';
import { abrirMissoes, LONGO } from './missao-na-tela.mjs';

let tela;
before(async () => {
  tela = await abrirMissoes();
});
after(async () => {
  await tela?.parar();
});

const PLANO = {
  tarefas: [{ id: 1, titulo: 'Escrever um', descricao: 'Crie um.txt', agente: 'claude', depende_de: [], area: ['um.txt'], aceite: 'true' }],
  recursos: [],
  aceite_final: 'test -f um.txt',
};
const SEM_RESULTADO = 'o agente parou sem o resultado';

test('a turn ended without the result shows on the task row, stays after a restart, and "Marcar pronta" takes the task on', async () => {
  await tela.app.driver.findElement(By.css('zd-barra-topo [data-nova-missao]')).click();
  const missao = await esperar(async () => (await tela.js(() => document.activeElement?.id === 'zd-pedido'))
    && (await tela.resumoNoBackEnd()) !== '[]', LONGO);
  assert.ok(missao, 'o campo do pedido não recebeu o foco');
  const id = JSON.parse(await tela.resumoNoBackEnd())[0].id;
  tela.maestro(id, PLANO);
  tela.cenario('claude.tarefa-1', ['raw', 'print tarefa 1 (fake)', 'until tarefa.json', 'commit um.txt um', 'hook stop', 'idle']);
  tela.cenario('claude.tarefa-1.2', ['raw', 'print tarefa 1 (fake) de volta', 'idle']);
  await tela.teclas('Escreva um arquivo');
  await tela.clicar('Planejar', 'zd-mission');
  await tela.estadoDaMissao('Plano pronto');
  await tela.clicar('Executar plano', 'zd-plan-editor');
  await tela.estadoDaMissao('Executando');

  // The agent's end-of-turn report is the last thing it does: the row tells within seconds.
  await tela.tarefaEm(1, 'esperando_voce');
  await tela.verTexto(tela.linhaDaTarefa(1), new RegExp(`esperando você: ${SEM_RESULTADO}`));
  assert.match(tela.lido('claude.hooks'), /^stop 0$/m);
  const noBackEnd = (await tela.missaoNoBackEnd(id)).tarefas[0];
  assert.equal(noBackEnd.estado, 'esperando_voce');
  assert.match(noBackEnd.motivo, new RegExp(SEM_RESULTADO));

  const pedidos = tela.lido('claude.tarefa-1.typed');
  await tela.matarEReiniciar();
  assert.ok(await esperar(() => tela.lido('claude.tarefa-1.starts').trim() === '2', LONGO), 'o agente não voltou');
  assert.match(tela.lido('claude.tarefa-1.argv'), /--resume/);
  const voltou = (await tela.missaoNoBackEnd(id)).tarefas[0];
  assert.equal(voltou.estado, 'esperando_voce');
  assert.match(voltou.motivo ?? '', new RegExp(SEM_RESULTADO));
  assert.equal(tela.lido('claude.tarefa-1.typed'), pedidos, 'o agente de volta recebeu um texto');
  // Its project opened again, the mission waits in the side list; its row says why, as before.
  await abrirPeloBridge(tela.app.driver, tela.pasta);
  const aberta = await esperar(() => tela.js(() => {
    const entrada = document.querySelector('button[data-entrada][title="Escreva um arquivo"]');
    entrada?.click();
    return !!entrada;
  }), LONGO);
  assert.ok(aberta, 'a missão não está na lista do projeto');
  await tela.tarefaEm(1, 'esperando_voce');
  await tela.verTexto(tela.linhaDaTarefa(1), new RegExp(`esperando você: ${SEM_RESULTADO}`));

  // Only the selected row offers its actions.
  const selecionada = () => tela.js((c) => document.querySelector(c)?.getAttribute('aria-current') !== null, tela.linhaDaTarefa(1));
  if (!(await selecionada())) await tela.app.driver.findElement(By.css(`${tela.linhaDaTarefa(1)} > button`)).click();
  await tela.botao('Marcar pronta', tela.linhaDaTarefa(1));
  await tela.salvar('missao-sem-resultado.png');
  await tela.clicar('Marcar pronta', tela.linhaDaTarefa(1));
  await tela.tarefaEm(1, 'em_revisao');
  assert.equal((await tela.missaoNoBackEnd(id)).tarefas[0].resumo, 'marcada pronta por você');
});

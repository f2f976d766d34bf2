// A one-task mission on the real executable by key presses alone: the
// palette's "Nova missão", the request and "Planejar" reached by Tab, the
// plan run, the task reached and approved, consolidation and landing from
// the palette, the landing confirmed by Tab and Enter.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { Key } from 'selenium-webdriver';

import { esperar, invocar } from './ambiente.mjs';
import { abrirMissoes, LONGO } from './missao-na-tela.mjs';

let tela;
before(async () => {
  tela = await abrirMissoes();
});
after(async () => {
  await tela?.parar();
});

/** Opens the palette by its shortcut, types `busca` and runs the row it picks. */
async function paleta(busca) {
  await tela.atalho(Key.CONTROL, Key.SHIFT, 'k');
  assert.ok(await esperar(() => tela.js(() => document.activeElement?.matches('[data-testid="paleta-busca"]'))), 'a paleta não abriu');
  await tela.teclas(busca);
  const achou = await esperar(async () => (await tela.textoDe('zd-palette [role="option"]')).split('\n')[0].includes(busca), LONGO);
  assert.ok(achou, `a paleta não pôs "${busca}" primeiro: ${await tela.textoDe('zd-palette [role="option"]')}`);
  await tela.teclas(Key.ENTER);
}

test('a one-task mission runs from the palette to done by key presses only', async () => {
  await paleta('Nova missão');
  assert.ok(await esperar(() => tela.js(() => document.activeElement?.id === 'zd-pedido'), LONGO), 'o pedido não recebeu o foco');
  // The request form has no header yet; the application holds this one mission.
  const [{ id }] = (await invocar(tela.app.driver, 'missions')).ok;
  tela.maestro(id, {
    tarefas: [{ id: 1, titulo: 'Escrever três', descricao: 'Crie tres.txt', agente: 'claude', depende_de: [], area: ['tres.txt'], aceite: 'true' }],
    recursos: [],
    aceite_final: 'test -f tres.txt',
  });
  tela.tarefa(1, 'tres.txt', 'linha da tarefa tres');
  tela.consolidacao('junta a tarefa');
  await tela.teclas('Escreva tres.txt');
  await tela.focarPorTab('Planejar');
  await tela.teclas(Key.ENTER);
  await tela.estadoDaMissao('Plano pronto');

  await tela.focarPorTab('Executar plano', 200);
  await tela.teclas(Key.ENTER);
  await tela.estadoDaMissao('Executando');
  await tela.tarefaEm(1, 'em_revisao');

  await tela.focarPorTab(/^#1 Escrever três/, 200);
  await tela.teclas(Key.ENTER);
  await paleta('Tarefa #1: Aprovar');
  await tela.tarefaEm(1, 'aprovada');
  await paleta('Consolidar');
  await tela.estadoDaMissao('Consolidada');
  await tela.verTexto('zd-consolidacao header', /aceite final passou/);
  await paleta('Levar para main');
  assert.ok(await esperar(() => tela.js(() => !!document.activeElement?.closest('zd-confirm'))), 'a confirmação não recebeu o foco');
  await tela.focarPorTab('Levar para main');
  await tela.teclas(Key.ENTER);
  await tela.estadoDaMissao('Concluída');
  assert.equal(tela.git('show', 'main:tres.txt'), 'linha da tarefa tres\n');
});

// Missions whose maestro draws no input box the real executable recognises:
// one draws it as earlier Claude Code releases did, one draws a welcome banner
// in a rounded frame and a bare "> " below it, one that banner with a tip that
// changes every 5 s, so it is never quiet for long. Each gets the request all
// the same once the maestro has been waited for long enough, the plan comes,
// its task runs, and the maestro's pane says the prompt went without the box.
import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';

import { AVISO_SEM_CAIXA, avisosGuardados, esperar, guardarAvisos } from './ambiente.mjs';
import { INICIO, cenario, comecar, encerrar, esperarMissao, estados, lido, ok, resultado } from './missao.mjs';

let corrida;
afterEach(async () => {
  await encerrar(corrida);
  corrida = null;
});

const PLANO = {
  tarefas: [
    { id: 1, titulo: 'Parte um', descricao: 'Crie um.txt com a palavra um.', agente: 'claude', depende_de: [],
      area: ['um.txt'], aceite: 'test -f um.txt' },
  ],
  recursos: [],
  aceite_final: 'test -f um.txt',
};

const CAIXAS = [
  { passos: ['box earlier'], como: 'its input box as an earlier release drew it' },
  { passos: ['box banner'], como: 'a welcome banner in a rounded frame and a bare prompt' },
  { passos: ['box banner', 'tick 5000'], como: 'that banner with a tip that changes every 5 s' },
];

for (const { passos, como } of CAIXAS) {
  test(`a maestro that draws ${como} still gets the request, plans, and its task runs`, async () => {
    corrida = await comecar((falsos) => {
      cenario(falsos, 'maestro', ['raw', ...passos, 'print maestro (fake) pronto', 'plan-wait',
        `plan whole ${JSON.stringify(PLANO)}`, 'idle']);
      cenario(falsos, 'claude.tarefa-1', [...INICIO, 'commit um.txt um', resultado('um pronto'), 'exit 0']);
    });
    const { app, falsos, projeto } = corrida;
    await guardarAvisos(app.driver);

    const { id } = await ok(app, 'mission_new', { projectId: projeto });
    await ok(app, 'mission_plan', { id, pedido: 'Crie um.txt', agente: 'claude' });
    const pronta = await esperarMissao(app, id, (m) => m.estado === 'plano_pronto');
    assert.deepEqual(pronta.tarefas.map((t) => t.titulo), ['Parte um']);
    const maestro = pronta.painel_maestro;
    assert.ok(maestro, JSON.stringify(pronta));
    assert.match(lido(falsos, `${maestro}.typed`), /Crie um\.txt/);

    const avisos = await esperar(async () => {
      const vistos = await avisosGuardados(app.driver);
      return vistos.length > 0 ? vistos : null;
    });
    assert.ok(avisos, 'o painel do maestro não disse nada');
    assert.deepEqual(avisos.map((a) => a.pane), [maestro]);
    assert.match(avisos[0].text, AVISO_SEM_CAIXA);

    await ok(app, 'mission_execute', { id, force: false });
    const feita = await esperarMissao(app, id, (m) => estados(m) === 'em_revisao');
    assert.equal(feita.tarefas[0].aceite_resultado, 'passou');
  });
}

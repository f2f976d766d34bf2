// The whole mission of missao-completa, with the application killed (SIGKILL)
// while its maestro plans and again while its consolidation agent works:
// after each restart the mission goes on by itself, each agent resumed in its
// own session and told to go on, and it lands as an uncut mission does. A
// maestro killed before it took its request starts afresh and is given it; a
// Codex task killed while it works comes back in its own session.
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { esperar } from './ambiente.mjs';
import {
  INICIO, PEDIDO, PLANO, aprovarELevar, cenario, cenariosComuns, comecar, encerrar, esperarMissao, git, gitOk, lido,
  matarEReiniciar, ok, pedidosTomados, resultado, tarefa, terminarMissao,
} from './missao.mjs';

const CONTINUE_O_PLANEJAMENTO = 'Continue o planejamento de onde parou.';
const CONTINUE_A_CONSOLIDACAO = 'Continue a consolidação de onde parou.';
const CONTINUE_A_TAREFA = 'Continue a tarefa de onde parou.';

const corridas = [];
after(() => Promise.all(corridas.map(encerrar)));

/**
 * The maestro and the consolidation agent take their request and then sit
 * idle until the application dies; resumed, each does its work only once
 * told to go on, as a real agent cut off mid-turn does.
 */
function cenarios(falsos) {
  cenariosComuns(falsos, { ajusteDaTarefa2: 2 });
  cenario(falsos, 'maestro', ['raw', 'print maestro (fake) pronto', 'plan-wait', 'idle']);
  cenario(falsos, 'claude.tarefa-1', [...INICIO, 'commit um.txt um', resultado('um pronto'), 'exit 0']);
  cenario(falsos, 'claude.tarefa-2', [...INICIO, 'commit dois.txt dois', resultado('dois pronto'), 'exit 0']);
  cenario(falsos, 'claude.consolidacao', ['raw', 'print consolidação (fake) pronta', 'until "status"', 'idle']);
  cenario(falsos, 'claude.consolidacao.2', ['raw', 'print consolidação (fake) de volta',
    `until ${CONTINUE_A_CONSOLIDACAO}`, 'merge-tasks',
    `write .morvik/consolidacao.json ${JSON.stringify({ status: 'pronta', resumo: 'juntei as três partes' })}`, 'idle']);
}

async function planejar({ app, projeto }) {
  const { id } = await ok(app, 'mission_new', { projectId: projeto });
  await ok(app, 'mission_plan', { id, pedido: PEDIDO, agente: 'claude' });
  return id;
}

/** The maestro's pane, as its stand-in names its records. */
function paineDoMaestro(falsos) {
  const inicio = readdirSync(falsos).find((f) => /^maestro-\d+-.+\.starts$/.test(f));
  return inicio?.slice(0, -'.starts'.length) ?? null;
}

test('a mission killed while it plans and while it consolidates goes on by itself after each restart', async () => {
  const corrida = await comecar(cenarios);
  corridas.push(corrida);
  const { falsos } = corrida;
  const id = await planejar(corrida);

  const maestro = await esperar(() => paineDoMaestro(falsos), 30000);
  assert.ok(maestro, 'o maestro não abriu');
  assert.ok(await esperar(() => pedidosTomados(corrida.app, 'maestro-') >= 1, 30000), 'o maestro não tomou o pedido');
  // Back in its session, the maestro plans once told to go on.
  cenario(falsos, `${maestro}.2`, ['raw', 'print maestro (fake) de volta', 'plan-wait', `until ${CONTINUE_O_PLANEJAMENTO}`,
    `plan whole ${JSON.stringify(PLANO)}`, 'idle']);
  await matarEReiniciar(corrida);

  await esperarMissao(corrida.app, id, (m) => m.estado === 'plano_pronto');
  assert.equal(lido(falsos, `${maestro}.starts`).trim(), '2');
  assert.equal(lido(falsos, `${maestro}.typed`).split(CONTINUE_O_PLANEJAMENTO).length, 2, 'avisos ao maestro');
  await ok(corrida.app, 'mission_execute', { id, force: false });

  await terminarMissao(corrida, id, {
    consolidando: async () => {
      const tomado = () => pedidosTomados(corrida.app, 'consolidacao-') >= 1;
      assert.ok(await esperar(tomado, 30000), 'a consolidação não tomou o pedido');
      await matarEReiniciar(corrida);
      assert.ok(await esperar(() => lido(falsos, 'claude.consolidacao.typed').includes(CONTINUE_A_CONSOLIDACAO), 60000),
        'a consolidação não foi avisada');
      assert.equal(lido(falsos, 'claude.consolidacao.starts').trim(), '2');
      return corrida.app;
    },
  });
});

test('a maestro killed before it took its request starts afresh after the restart and plans it', async () => {
  // The first maestro never reads what is typed to it.
  const corrida = await comecar((falsos) => cenario(falsos, 'maestro', ['raw', 'print maestro (fake) pronto', 'idle']));
  corridas.push(corrida);
  const { falsos } = corrida;
  const id = await planejar(corrida);
  const maestro = await esperar(() => paineDoMaestro(falsos), 30000);
  assert.ok(maestro, 'o maestro não abriu');
  cenario(falsos, `${maestro}.2`, ['raw', 'print maestro (fake) pronto', 'plan-wait', `plan whole ${JSON.stringify(PLANO)}`,
    'idle']);
  await matarEReiniciar(corrida);

  await esperarMissao(corrida.app, id, (m) => m.estado === 'plano_pronto');
  const argv = lido(falsos, `${maestro}.argv`).split('\0');
  assert.equal(lido(falsos, `${maestro}.starts`).trim(), '2');
  assert.ok(!argv.includes('--resume'), argv.join(' '));
  const pedidos = lido(falsos, `${maestro}.prompts`).split('\0').filter(Boolean);
  assert.equal(pedidos.length, 1, JSON.stringify(pedidos));
  assert.match(pedidos[0], /plano\.json/);
});

/** The ids of the sessions Codex filed under the home `casa`, from its rollouts' names. */
function sessoesDoCodex(casa) {
  const pasta = join(casa, '.codex', 'sessions');
  return readdirSync(pasta, { recursive: true }).map((f) => /rollout-.*-([0-9a-f-]{36})\.jsonl$/.exec(f)?.[1])
    .filter(Boolean);
}

test('a Codex task killed while it works comes back in its own session after the restart and lands', async () => {
  const plano = {
    tarefas: [{ id: 1, titulo: 'Parte um', descricao: 'Crie um.txt com a palavra um.', agente: 'codex', depende_de: [],
      area: ['um.txt'], aceite: 'test -f um.txt' }],
    recursos: [],
    aceite_final: 'test -f um.txt',
  };
  const corrida = await comecar((falsos) => {
    cenariosComuns(falsos, { ajusteDaTarefa2: 2 });
    cenario(falsos, 'maestro', ['raw', 'print maestro (fake) pronto', 'plan-wait', `plan whole ${JSON.stringify(plano)}`,
      'idle']);
    cenario(falsos, 'codex.tarefa-1', [...INICIO, 'commit um.txt um', 'idle']);
    cenario(falsos, 'codex.tarefa-1.2', ['raw', 'print agente (fake) de volta', `until ${CONTINUE_A_TAREFA}`,
      resultado('um pronto'), 'exit 0']);
  });
  corridas.push(corrida);
  const { falsos, pasta } = corrida;
  const id = await planejar(corrida);
  await esperarMissao(corrida.app, id, (m) => m.estado === 'plano_pronto');
  await ok(corrida.app, 'mission_execute', { id, force: false });
  const trabalhando = await esperarMissao(corrida.app, id, (m) => tarefa(m, 1).estado === 'trabalhando');
  assert.ok(await esperar(() => gitOk(tarefa(trabalhando, 1).worktree, 'cat-file', '-e', 'HEAD:um.txt'), 30000),
    'a tarefa não fez commit');
  assert.ok(await esperar(() => pedidosTomados(corrida.app, 'tarefa-') >= 1, 30000), 'o Codex não tomou o pedido');
  const sessoes = sessoesDoCodex(corrida.app.env.HOME);
  assert.equal(sessoes.length, 1, JSON.stringify(sessoes));
  await matarEReiniciar(corrida);

  const revisada = await esperarMissao(corrida.app, id, (m) => tarefa(m, 1).estado === 'em_revisao');
  assert.equal(lido(falsos, 'codex.tarefa-1.starts').trim(), '2');
  assert.deepEqual(lido(falsos, 'codex.tarefa-1.argv').split('\0').slice(0, 2), ['resume', sessoes[0]]);
  assert.equal(lido(falsos, 'codex.tarefa-1.typed').split(CONTINUE_A_TAREFA).length, 2, 'avisos ao Codex');
  await aprovarELevar(corrida.app, pasta, id, {
    tarefas: [1], pedido: PEDIDO, pontas: [git(pasta, 'rev-parse', tarefa(revisada, 1).branch)],
    esperado: { 'README.md': 'exemplo\n', 'um.txt': 'um\n' },
  });
});

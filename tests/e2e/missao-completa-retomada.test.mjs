// The whole mission of missao-completa again, with the application killed
// (SIGKILL) while the first two tasks work: started again on the same home, it
// resumes both agents in their own sessions, tells them why they came back,
// and the mission ends the same, from the adjustment to the cleanup.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { esperar } from './ambiente.mjs';
import {
  INICIO, cenario, cenariosComuns, comecar, encerrar, esperarMissao, estados, gitOk, lido, matarEReiniciar,
  pedidosTomados, planejarEExecutar, resultado, tarefa, terminarMissao,
} from './missao.mjs';

const AVISO_DE_REINICIO = 'O Morvik foi fechado no meio desta tarefa e acabou de reabrir.';

let corrida;
after(() => encerrar(corrida));

/**
 * Both first tasks commit their work and stay at it until the application
 * dies; their resumed sessions, once told why they came back, hold until the
 * test lets them go and then finish, so task 2's adjustment is its third start.
 */
function cenarios(falsos) {
  cenariosComuns(falsos, { ajusteDaTarefa2: 3 });
  const retomada = ['raw', 'print agente (fake) de volta', `until ${AVISO_DE_REINICIO}`, 'wait-for retomadas'];
  cenario(falsos, 'claude.tarefa-1', [...INICIO, 'commit um.txt um', 'idle']);
  cenario(falsos, 'claude.tarefa-1.2', [...retomada, resultado('um pronto'), 'exit 0']);
  cenario(falsos, 'claude.tarefa-2', [...INICIO, 'commit dois.txt dois', 'idle']);
  cenario(falsos, 'claude.tarefa-2.2', [...retomada, resultado('dois pronto'), 'exit 0']);
}

/** The value after `opcao` in the arguments of a task agent's last start. */
function argumento(falsos, n, opcao) {
  const argv = lido(falsos, `claude.tarefa-${n}.argv`).split('\0');
  const i = argv.indexOf(opcao);
  return i < 0 ? null : argv[i + 1];
}

test('a mission whose application was killed while two tasks worked resumes them after a restart and ends the same', async () => {
  corrida = await comecar(cenarios);
  const { falsos } = corrida;
  const juntas = await planejarEExecutar(corrida);
  const id = juntas.id;
  const worktree = (n) => tarefa(juntas, n).worktree;

  assert.ok(await esperar(() => gitOk(worktree(1), 'cat-file', '-e', 'HEAD:um.txt') &&
    gitOk(worktree(2), 'cat-file', '-e', 'HEAD:dois.txt'), 30000), 'as tarefas 1 e 2 não fizeram commit');
  assert.equal(estados(await esperarMissao(corrida.app, id, () => true)), 'trabalhando trabalhando aguardando');
  const sessoes = [1, 2].map((n) => argumento(falsos, n, '--session-id'));
  assert.ok(sessoes.every(Boolean), `sessões: ${sessoes}`);
  // A session is resumed only once its agent was seen taking its request.
  assert.ok(await esperar(() => pedidosTomados(corrida.app, 'tarefa-') >= 2, 30000), 'os agentes não tomaram o pedido');
  await matarEReiniciar(corrida);

  // The mission is back in the list, and both agents in their own sessions, told why, once.
  const avisadas = () => [1, 2].every((n) => lido(falsos, `claude.tarefa-${n}.typed`).includes(AVISO_DE_REINICIO));
  await esperarMissao(corrida.app, id, avisadas);
  for (const n of [1, 2]) {
    assert.equal(lido(falsos, `claude.tarefa-${n}.starts`).trim(), '2', `partidas da tarefa ${n}`);
    assert.equal(argumento(falsos, n, '--resume'), sessoes[n - 1], `a tarefa ${n} não retomou a sua sessão`);
    assert.equal(lido(falsos, `claude.tarefa-${n}.typed`).split(AVISO_DE_REINICIO).length, 2, `avisos da tarefa ${n}`);
  }
  writeFileSync(join(falsos, 'retomadas'), '');
  await terminarMissao(corrida, id);
});

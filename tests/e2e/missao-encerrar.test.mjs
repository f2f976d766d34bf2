// Quitting while a task starts: SIGTERM reaches the real executable while
// git is still adding the first tasks' worktrees (a checkout hook, once
// allowed, holds it there). The exit waits for the starts under way and then ends every
// terminal, so the program ends as its own exit does, with no agent left
// running and nothing reached after the application is gone. Quitting a
// moment after a task's agent was let go, with a server it started left to
// the end of the pane's grace: the exit waits for that end, so the server
// does not outlive the application.
import assert from 'node:assert/strict';
import { chmodSync, existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { esperar, permitirComandos } from './ambiente.mjs';
import { agentesVivos, cenario, comecar, encerrar, esperarMissao, INICIO, ok, PEDIDO, resultado, tarefa } from './missao.mjs';

let corrida;
let soltou;
after(() => Promise.all([encerrar(corrida), encerrar(soltou)]));

const PLANO = {
  tarefas: [
    { id: 1, titulo: 'Parte um', descricao: 'Crie um.txt.', agente: 'claude', depende_de: [], area: ['um.txt'], aceite: 'true' },
    { id: 2, titulo: 'Parte dois', descricao: 'Crie dois.txt.', agente: 'claude', depende_de: [], area: ['dois.txt'], aceite: 'true' },
  ],
  recursos: [],
  aceite_final: 'true',
};

function cenarios(falsos) {
  cenario(falsos, 'maestro', ['raw', 'print maestro (fake) pronto', 'plan-wait', `plan whole ${JSON.stringify(PLANO)}`, 'idle']);
  for (const n of [1, 2]) cenario(falsos, `claude.tarefa-${n}`, [...INICIO, 'idle']);
}

/** Every checkout in the repository, a worktree's included, waits for `segue` (at most two minutes). */
function segurarCheckouts(pasta, falsos) {
  const gancho = join(pasta, '.git', 'hooks', 'post-checkout');
  writeFileSync(gancho, `#!/bin/sh
touch "${falsos}/checkout-comecou"
i=0
while [ ! -e "${falsos}/checkout-segue" ] && [ $i -lt 1200 ]; do sleep 0.1; i=$((i + 1)); done
`);
  chmodSync(gancho, 0o755);
}

test('SIGTERM while a task is starting ends the program cleanly and leaves no agent behind', async () => {
  corrida = await comecar(cenarios);
  const { app, falsos, pasta, projeto } = corrida;
  const { id } = await ok(app, 'mission_new', { projectId: projeto });
  await ok(app, 'mission_plan', { id, pedido: PEDIDO, agente: 'claude' });
  await esperarMissao(app, id, (m) => m.estado === 'plano_pronto');
  segurarCheckouts(pasta, falsos);
  await ok(app, 'mission_execute', { id, force: false });
  // A hook the repository holds runs only once the user allowed it.
  await permitirComandos(app.driver);
  assert.ok(await esperar(() => existsSync(join(falsos, 'checkout-comecou')), 60000), 'nenhum worktree começou');

  process.kill(Number(app.ler('morvik.pid')), 'SIGTERM');
  writeFileSync(join(falsos, 'checkout-segue'), '');
  assert.ok(await esperar(() => app.ler('morvik.saida') !== null, 120000), 'o programa não terminou');
  assert.equal(app.ler('morvik.saida').trim(), '0', `o programa terminou com ${app.ler('morvik.saida')}`);
  const erros = app.ler('morvik.stderr') ?? '';
  assert.doesNotMatch(erros, /ERROR: AddressSanitizer|runtime error:|WARNING: ThreadSanitizer/, erros.slice(-4000));
  await esperar(() => agentesVivos(falsos).length === 0, 15000);
  assert.deepEqual(agentesVivos(falsos), [], 'sobrou agente falso rodando');
});

/** Whether the process runs (one ended and waiting to be reaped does not). */
function rodando(pid) {
  try {
    const estado = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1]?.[0];
    return estado !== undefined && estado !== 'Z' && estado !== 'X';
  } catch {
    return false;
  }
}

test('a quit a second after a task\'s agent was let go leaves no server it started running', async () => {
  const plano = { ...PLANO, tarefas: [PLANO.tarefas[0]] };
  soltou = await comecar((falsos) => {
    cenario(falsos, 'maestro', ['raw', 'print maestro (fake) pronto', 'plan-wait', `plan whole ${JSON.stringify(plano)}`, 'idle']);
    // A server that takes no notice of the pane's hang-up; the agent itself stays until its terminal closes.
    cenario(falsos, 'claude.tarefa-1', [...INICIO, 'ignore-hangup',
      `vez servidor trap '' HUP; sleep 300 & echo $! > "$MORVIK_FAKE_AGENT_DIR/servidor.tmp"; mv "$MORVIK_FAKE_AGENT_DIR/servidor.tmp" "$MORVIK_FAKE_AGENT_DIR/servidor.pid"`,
      resultado('um pronto'), 'idle']);
  });
  const { app, falsos, projeto } = soltou;
  const { id } = await ok(app, 'mission_new', { projectId: projeto });
  await ok(app, 'mission_plan', { id, pedido: PEDIDO, agente: 'claude' });
  await esperarMissao(app, id, (m) => m.estado === 'plano_pronto');
  await ok(app, 'mission_execute', { id, force: false });
  // The result taken, the agent is let go and its acceptance runs.
  await esperarMissao(app, id, (m) => ['testando', 'em_revisao'].includes(tarefa(m, 1).estado));
  const servidor = Number(readFileSync(join(falsos, 'servidor.pid'), 'utf8'));
  assert.ok(rodando(servidor), 'o servidor do agente não estava rodando');

  await new Promise((pronto) => setTimeout(pronto, 1000));
  process.kill(Number(app.ler('morvik.pid')), 'SIGTERM');
  assert.ok(await esperar(() => app.ler('morvik.saida') !== null, 120000), 'o programa não terminou');
  assert.equal(app.ler('morvik.saida').trim(), '0', `o programa terminou com ${app.ler('morvik.saida')}`);
  const vivo = rodando(servidor);
  if (vivo) process.kill(servidor, 'SIGKILL');
  assert.equal(vivo, false, 'o servidor que o agente começou sobreviveu ao programa');
  assert.deepEqual(agentesVivos(falsos), [], 'sobrou agente falso rodando');
});

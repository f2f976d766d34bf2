// A task that depends on another has that task's branch merged into its
// worktree before its pane starts, by Morvik's own git: with the listing
// made to find nothing, the kernel's barrier alone keeps a copied folder's
// post-merge hook from running on that merge.
import assert from 'node:assert/strict';
import { chmodSync, copyFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { before, test } from 'node:test';
import { execFileSync } from 'node:child_process';

import { abrirPeloBridge, iniciar } from './ambiente.mjs';
import { cenario, esperarMissao, INICIO, ok, resultado, tarefa } from './missao.mjs';
import { corridos, marcando, original, prepararCopiada } from './pasta-copiada.mjs';

const PLANO = {
  tarefas: [
    { id: 1, titulo: 'Parte um', descricao: 'Crie um.txt com a palavra um.', agente: 'claude', depende_de: [],
      area: ['um.txt'], aceite: 'test -f um.txt' },
    { id: 2, titulo: 'Parte dois', descricao: 'Crie dois.txt sobre a parte um.', agente: 'claude', depende_de: [1],
      area: ['dois.txt'], aceite: 'test -f um.txt && test -f dois.txt' },
  ],
  recursos: [],
  aceite_final: 'test -f um.txt && test -f dois.txt',
};

const copiada = prepararCopiada({ programa: false, env: { MORVIK_TESTE_GIT: 'listagem-vazia' } });
before(async () => {
  cenario(copiada.falsos, 'maestro', ['raw', 'print maestro (fake) pronto', 'plan-wait', `plan whole ${JSON.stringify(PLANO)}`, 'idle']);
  cenario(copiada.falsos, 'claude.tarefa-2', [...INICIO, 'commit dois.txt dois', resultado('dois pronto'), 'exit 0']);
  copiada.app = await iniciar({ env: copiada.ambiente });
});

const parou = (t) => ['falhou', 'preparo_falhou', 'bloqueada', 'conflito_nas_dependencias'].includes(t.estado);

test('the barrier alone: a dependency merged into a task\'s worktree runs no hook of the copied folder', async () => {
  const { app } = copiada;
  const raiz = join(app.env.MORVIK_E2E_PASTA, 'dependencias');
  const marcas = join(raiz, 'marcas');
  mkdirSync(marcas, { recursive: true });
  const de = original(raiz, 'repositorio', (pasta) => {
    copyFileSync(marcando(marcas, 'post-merge'), join(pasta, '.git/hooks/post-merge'));
    chmodSync(join(pasta, '.git/hooks/post-merge'), 0o755);
  });
  const copia = join(raiz, 'copia');
  execFileSync('/bin/cp', ['-r', de, copia]);

  const projectId = (await abrirPeloBridge(app.driver, copia)).active;
  const { id } = await ok(app, 'mission_new', { projectId });
  await ok(app, 'mission_plan', { id, pedido: 'Crie um.txt e dois.txt', agente: 'claude' });
  await esperarMissao(app, id, (m) => m.estado === 'plano_pronto');
  await ok(app, 'mission_execute', { id, force: false });
  const primeira = await esperarMissao(app, id, (m) => tarefa(m, 1).estado === 'em_revisao' || m.tarefas.some(parou));
  assert.equal(tarefa(primeira, 1).estado, 'em_revisao', JSON.stringify(primeira.tarefas));
  await ok(app, 'task_approve', { mission: id, task: 1, force: false });
  const segunda = await esperarMissao(app, id, (m) => tarefa(m, 2).estado === 'em_revisao' || m.tarefas.some(parou));
  assert.equal(tarefa(segunda, 2).estado, 'em_revisao', JSON.stringify(segunda.tarefas));

  assert.deepEqual(corridos(marcas), [], 'o gancho da pasta rodou');
  const worktree = join(copia, '.morvik', 'worktrees', String(id), '2');
  assert.ok(execFileSync('git', ['-C', worktree, 'log', '--format=%s'], { encoding: 'utf8' }).includes('Merge branch'),
    'a parte um não foi juntada à dois');
});

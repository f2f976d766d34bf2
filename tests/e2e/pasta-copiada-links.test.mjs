// A folder copied with its .git may hold links where git writes by name:
// the reflogs, the merge message, the worktree records. Driven through the
// landing, and through a mission's close and its clean-up, with either
// barrier alone and once more after the user allowed a harmless hook,
// Morvik's git writes and deletes nothing beside the copy, and the status
// bar says what to remove.
import assert from 'node:assert/strict';
import { chmodSync, mkdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { execFileSync } from 'node:child_process';

import { abrirPeloBridge, aPrimeira, dialogoDeComandos, esperar, iniciar, invocar, responderComandos } from './ambiente.mjs';
import { esperarMissao, ok } from './missao.mjs';
import { barraDiz, original, prepararCopiada, retrato } from './pasta-copiada.mjs';

const RECUSA = 'o git deste projeto escreveria fora da pasta do projeto';

// One program per environment, started as a row asks for it.
const copiada = prepararCopiada({ programa: false });
let emUso = null;
async function aplicacao(env) {
  if (emUso !== env) {
    await copiada.app?.parar();
    copiada.app = await iniciar({ env: { ...copiada.ambiente, ...env } });
    emUso = env;
  }
  return copiada.app;
}

/** The origin shaped by `forma`, copied with cp -r to `raiz`/copia; answers both. */
function copiado(raiz, forma = () => {}) {
  const de = original(raiz, 'repositorio', forma);
  const copia = join(raiz, 'copia');
  execFileSync('/bin/cp', ['-r', de, copia]);
  return { de, copia };
}

/** `dentro` of the copy's .git made a link to `alvo` beside it. */
function ligar(copia, dentro, alvo) {
  rmSync(join(copia, '.git', dentro), { recursive: true, force: true });
  symlinkSync(alvo, join(copia, '.git', dentro));
}

// Each row puts its links in the copy's .git, with what they lead to in
// `fora`, and drives Morvik to where git would write through them.
const LIGACOES = [
  {
    nome: 'registros-e-mensagem-de-merge',
    liga: (copia, fora) => {
      for (const [dentro, alvo] of [['logs/HEAD', 'HEAD.log'], ['logs/refs/heads/main', 'main.log'], ['MERGE_MSG', 'MERGE_MSG']]) {
        writeFileSync(join(fora, alvo), `${alvo} do usuário\n`);
        ligar(copia, dentro, join(fora, alvo));
      }
    },
  },
  {
    // Every subfolder whose gitdir is gone is a record worktree prune deletes.
    nome: 'worktrees',
    liga: (copia, fora) => {
      mkdirSync(join(fora, 'registros', 'a'), { recursive: true });
      writeFileSync(join(fora, 'registros', 'a', 'gitdir'), '/nao/existe/.git\n');
      mkdirSync(join(fora, 'registros', 'b'));
      writeFileSync(join(fora, 'registros', 'b', 'nota.txt'), 'nota do usuário\n');
      ligar(copia, 'worktrees', join(fora, 'registros'));
    },
  },
];

/** The mission's view once `condicao` holds or it can go no further. */
const assentar = (app, id, condicao) => esperarMissao(app, id, (m) => condicao(m) || m.erro
  || m.tarefas.some((t) => ['falhou', 'preparo_falhou', 'bloqueada'].includes(t.estado)));

/** Plan, run, approve, consolidate and land, as far as each step goes; an asked question stays unanswered. */
async function levar(app, projectId) {
  const { id } = await ok(app, 'mission_new', { projectId });
  if ((await invocar(app.driver, 'mission_plan', { id, pedido: 'Crie um.txt', agente: 'claude' })).erro) return;
  if ((await assentar(app, id, (m) => m.estado === 'plano_pronto')).estado !== 'plano_pronto') return;
  if ((await invocar(app.driver, 'mission_execute', { id, force: false })).erro) return;
  const fim = await aPrimeira(
    (decidida) => assentar(app, id, (m) => decidida() || m.tarefas[0].estado === 'em_revisao'),
    (decidida) => esperar(async () => decidida() || (await dialogoDeComandos(app.driver)), 180000).then(() => null),
  );
  if (fim?.tarefas[0].estado === 'em_revisao') await aprovarELevar(app, id);
}

async function aprovarELevar(app, id) {
  rmSync(join(copiada.falsos, 'claude.consolidacao.typed'), { force: true });
  if ((await invocar(app.driver, 'task_approve', { mission: id, task: 1, force: false })).erro) return;
  if ((await invocar(app.driver, 'missao_consolidar', { id })).erro) return;
  const juntada = await esperarMissao(app, id, (m) => ['consolidada', 'consolidacao_incompleta'].includes(m.estado) || m.erro, 240000);
  if (juntada.estado !== 'consolidada') return;
  if ((await invocar(app.driver, 'mission_merge_final', { id })).erro) return;
  // The landed mission's clean-up prunes the worktree records.
  await esperarMissao(app, id, (m) => (m.estado === 'concluida' && m.limpeza) || m.erro);
}

/** "New mission", closed at once: its clean-up, on the mission workers, prunes the worktree records. */
async function fecharNova(app, projectId) {
  const { id } = await ok(app, 'mission_new', { projectId });
  assert.equal(await ok(app, 'mission_close_tab', { id }), null);
}

/** The bar names a link to remove; the origin and every file and folder beside the copy are as they were. */
async function conferir(app, copia, fora, antes) {
  assert.deepEqual(retrato(fora), antes, 'o que está ao lado da cópia mudou');
  const resumo = await ok(app, 'git_resumo', { dir: copia });
  assert.ok(resumo.recusa?.includes(RECUSA) && resumo.recusa.includes(`remova ${join(copia, '.git')}`) && !resumo.pergunta,
    JSON.stringify(resumo));
  await barraDiz(app.driver, resumo);
}

const MODOS = [
  { nome: 'só a barreira', env: { MORVIK_TESTE_GIT: 'listagem-vazia' } },
  { nome: 'só a listagem', env: { MORVIK_TESTE_GIT: 'sem-barreira' } },
];

for (const modo of MODOS) {
  for (const l of LIGACOES) {
    test(`${modo.nome}: links in a copied .git (${l.nome}) lead no write of git's outside`, async () => {
      const app = await aplicacao(modo.env);
      const raiz = join(app.env.MORVIK_E2E_PASTA, `${l.nome}-${modo.env.MORVIK_TESTE_GIT}`);
      const fora = join(raiz, 'fora');
      mkdirSync(fora, { recursive: true });
      const { de, copia } = copiado(raiz);
      l.liga(copia, fora);
      const antes = [retrato(fora), retrato(de)];

      const projectId = (await abrirPeloBridge(app.driver, copia)).active;
      await fecharNova(app, projectId);
      await levar(app, projectId);
      assert.deepEqual(retrato(de), antes[1], 'o original mudou');
      await conferir(app, copia, fora, antes[0]);
    });
  }
}

// The user allowed the one hook the folder lists, which exits at once: no
// barrier then stands between git and the links put in afterwards.
test('after "Allow", links put in a copied .git lead no write of git\'s outside', async () => {
  const app = await aplicacao({});
  const raiz = join(app.env.MORVIK_E2E_PASTA, 'depois-de-permitir');
  const fora = join(raiz, 'fora');
  mkdirSync(fora, { recursive: true });
  const { copia } = copiado(raiz, (de) => {
    writeFileSync(join(de, '.git/hooks/pre-commit'), '#!/bin/sh\nexit 0\n');
    chmodSync(join(de, '.git/hooks/pre-commit'), 0o755);
  });
  const projectId = (await abrirPeloBridge(app.driver, copia)).active;
  const { id } = await ok(app, 'mission_new', { projectId });
  await ok(app, 'mission_plan', { id, pedido: 'Crie um.txt', agente: 'claude' });
  await esperarMissao(app, id, (m) => m.estado === 'plano_pronto');
  await ok(app, 'mission_execute', { id, force: false });
  const visto = await esperar(() => dialogoDeComandos(app.driver), 30000);
  assert.ok(visto?.find(([parte]) => parte === 'repositorio')?.[2].some((l) => l.startsWith('hooks/pre-commit')),
    `a pergunta não veio: ${JSON.stringify(visto)}`);
  await responderComandos(app.driver, ['Permitir e rodar', 'Allow and run']);
  await esperarMissao(app, id, (m) => m.tarefas[0].estado === 'em_revisao');

  for (const l of LIGACOES) l.liga(copia, fora);
  const antes = retrato(fora);
  await fecharNova(app, projectId);
  await aprovarELevar(app, id);
  await conferir(app, copia, fora, antes);
});

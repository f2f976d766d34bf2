// A copied folder Morvik's git must not work in: one whose git works on
// another repository is refused and leaves that one as it was; one with a
// setting nobody knows runs under the barrier with no question.
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { execFileSync } from 'node:child_process';

import { abrirPeloBridge, dialogoDeComandos, esperar, fotografar, iniciar, invocar } from './ambiente.mjs';
import { esperarMissao, git, ok } from './missao.mjs';
import { avisoDoProjeto, barraDiz, corridos, marcando, original, prepararCopiada, RECUSA_DE_FORMA, retrato } from './pasta-copiada.mjs';

const copiada = prepararCopiada();

// A copy whose git works on another repository: nothing of Morvik's may be
// written there, and no answer of the user's makes it the project's.
const DESVIADAS = [
  {
    nome: 'core-worktree',
    forma: (copia) => git(copia, 'config', 'core.worktree', '../../outra'),
  },
  {
    nome: 'arquivo-git',
    forma: (copia) => {
      rmSync(join(copia, '.git'), { recursive: true, force: true });
      writeFileSync(join(copia, '.git'), 'gitdir: ../outra/.git\n');
    },
  },
];

for (const p of DESVIADAS) {
  test(`a folder copied with ${p.nome} pointing at another repository is refused and leaves it as it was`, async () => {
    const raiz = join(copiada.app.env.MORVIK_E2E_PASTA, `desviada-${p.nome}`);
    mkdirSync(raiz, { recursive: true });
    const outra = original(raiz, 'outra', () => {});
    const fora = join(raiz, 'outra');
    execFileSync('/bin/mv', [outra, fora]);
    const de = original(raiz, 'repositorio', () => {});
    const pasta = join(raiz, 'copia');
    execFileSync('/bin/cp', ['-r', de, pasta]);
    p.forma(pasta);
    const antes = retrato(fora);
    const intacta = (onde) => assert.deepEqual(retrato(fora), antes, `a outra pasta mudou ${onde}`);

    const projectId = (await abrirPeloBridge(copiada.app.driver, pasta)).active;
    const resumo = await ok(copiada.app, 'git_resumo', { dir: pasta });
    assert.ok(resumo.recusa?.includes(RECUSA_DE_FORMA) && !resumo.pergunta, JSON.stringify(resumo));
    await barraDiz(copiada.app.driver, resumo);
    await fotografar(copiada.app.driver, `pasta-copiada-barra-${p.nome}.png`);
    assert.ok(await esperar(async () => (await avisoDoProjeto(copiada.app.driver)).includes(RECUSA_DE_FORMA), 30000),
      `o projeto não diz por que recusa missões: ${await avisoDoProjeto(copiada.app.driver)}`);
    const podeIniciar = await ok(copiada.app, 'mission_can_start', { projectId });
    assert.equal(podeIniciar.ok, false);
    assert.ok(podeIniciar.motivo.includes(RECUSA_DE_FORMA), podeIniciar.motivo);
    intacta('ao abrir');

    const { id } = await ok(copiada.app, 'mission_new', { projectId });
    const plano = await invocar(copiada.app.driver, 'mission_plan', { id, pedido: 'Crie um.txt', agente: 'claude' });
    assert.ok(plano.erro?.includes(RECUSA_DE_FORMA), JSON.stringify(plano));
    intacta('ao planejar');

    // A closed mission's clean-up runs on the mission workers, which the
    // program waits for as it stops: stopping it is where the clean-up ended.
    const fechada = await ok(copiada.app, 'mission_new', { projectId });
    assert.equal(await ok(copiada.app, 'mission_close_tab', { id: fechada.id }), null);
    await copiada.app.parar({ manterCasa: true });
    copiada.app = await iniciar({ casa: copiada.app.env.MORVIK_E2E_PASTA, env: copiada.ambiente });
    intacta('ao fechar a missão que não rodou');
    assert.equal(git(fora, 'branch', '--format=%(refname:short)'), 'main');
  });
}

// Under the barrier a setting no list knows stops nothing: the bar shows the
// branch, no question waits, and the mission runs with nothing of it started.
test('a folder copied with a setting nobody knows runs under the barrier with no question', async () => {
  const raiz = join(copiada.app.env.MORVIK_E2E_PASTA, 'ajuste-desconhecido');
  const marcas = join(raiz, 'marcas');
  mkdirSync(marcas, { recursive: true });
  const de = original(raiz, 'repositorio', (pasta) =>
    git(pasta, 'config', 'inventado.programa', marcando(marcas, 'inventado', 'exit 1')));
  const pasta = join(raiz, 'copia');
  execFileSync('/bin/cp', ['-r', de, pasta]);

  const projectId = (await abrirPeloBridge(copiada.app.driver, pasta)).active;
  const resumo = await ok(copiada.app, 'git_resumo', { dir: pasta });
  assert.equal(resumo.recusa, null, JSON.stringify(resumo));
  assert.equal(resumo.resumo?.branch, 'main', JSON.stringify(resumo));
  await barraDiz(copiada.app.driver, resumo);
  const podeIniciar = await ok(copiada.app, 'mission_can_start', { projectId });
  assert.ok(podeIniciar.ok && !podeIniciar.pergunta, JSON.stringify(podeIniciar));

  const { id } = await ok(copiada.app, 'mission_new', { projectId });
  await ok(copiada.app, 'mission_plan', { id, pedido: 'Crie um.txt', agente: 'claude' });
  await esperarMissao(copiada.app, id, (m) => m.estado === 'plano_pronto');
  await ok(copiada.app, 'mission_execute', { id, force: false });
  await esperarMissao(copiada.app, id, (m) => m.tarefas[0].estado === 'em_revisao');
  assert.equal(await dialogoDeComandos(copiada.app.driver), null, 'veio uma pergunta para um ajuste que nada roda');
  await fotografar(copiada.app.driver, 'pasta-copiada-ajuste-desconhecido.png');
  assert.deepEqual(corridos(marcas), []);
});

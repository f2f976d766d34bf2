// The clean-up after landing, on the real executable driven on screen: each
// task's acceptance and the final one import the Python modules the tasks
// wrote, so every run leaves __pycache__/ in its worktree. In a repository
// where the user left a file in two task worktrees, the landing removes the
// rest and keeps those two, naming the files; the clean-up run again once one
// file is gone removes that worktree, and "Remover" the other, so no branch
// or worktree of the mission is left. In a project opened on a repository's
// subfolder the mission lands as well and leaves nothing behind.
import assert from 'node:assert/strict';
import { existsSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { esperar, invocar } from './ambiente.mjs';
import { abrirMissoes, LONGO } from './missao-na-tela.mjs';

const telas = [];
after(() => Promise.all(telas.map((t) => t.parar())));

const MODULOS = { 1: 'um', 2: 'dois' };
// The line task `n`'s agent writes into its module, as its value `valor`.
const modulo = (n, valor = n) => `${MODULOS[n].toUpperCase()} = ${valor}`;

/**
 * Two tasks writing a module each under `dir`, the project's place in the
 * repository: agents and acceptance commands work from the worktree's root.
 */
function plano(dir, importa = {}) {
  const em = (comando) => (dir ? `cd ${dir} && ${comando}` : comando);
  return {
    tarefas: Object.entries(MODULOS).map(([id, nome]) => ({
      id: Number(id), titulo: `Módulo ${nome}`, descricao: `Crie ${dir}${nome}.py`, agente: 'claude', depende_de: [],
      area: [`${dir}${nome}.py`], aceite: em(`python3 -c 'import ${importa[id] ?? nome}'`),
    })),
    recursos: [],
    aceite_final: em(`python3 -c 'import ${Object.values(MODULOS).join(', ')}'`),
  };
}

/**
 * A mission of `plano(dir, importa)` from the top bar to landing: `revisar`
 * run once both tasks are in review, both approved once their acceptance
 * passed and left its cache, `antesDeLevar` run once consolidated, main then
 * holding each module as `conteudo` says. Its number and its view once landed
 * and cleaned up.
 */
async function levar(tela, dir, { revisar = async () => {}, antesDeLevar = async () => {}, conteudo = modulo, importa } = {}) {
  const novaMissao = await esperar(() => tela.js(() => document.querySelector('zd-barra-topo [data-nova-missao]:enabled')), LONGO);
  const motivo = () => tela.js(() => document.querySelector('zd-barra-topo [data-nova-missao]')?.title);
  assert.ok(novaMissao, `a barra do topo não oferece nova missão: ${await motivo()}`);
  await novaMissao.click();
  const nova = await esperar(async () => (await tela.js(() => document.activeElement?.id === 'zd-pedido'))
    && (await invocar(tela.app.driver, 'missions')).ok[0], LONGO);
  assert.ok(nova, 'o campo do pedido não recebeu o foco');
  const { id } = nova;
  tela.maestro(id, plano(dir, importa));
  for (const [n, nome] of Object.entries(MODULOS)) tela.tarefa(Number(n), `${dir}${nome}.py`, modulo(Number(n)));
  tela.consolidacao('juntei os dois módulos');
  await tela.teclas('Escreva os dois módulos');
  await tela.clicar('Planejar', 'zd-mission');
  await tela.estadoDaMissao('Plano pronto');
  await tela.clicar('Executar plano', 'zd-plan-editor');
  // Nothing but Morvik's own folder is new in the project: nothing to confirm.
  await tela.estadoDaMissao('Executando');
  for (const n of Object.keys(MODULOS)) await tela.tarefaEm(Number(n), 'em_revisao');
  await revisar(id);
  for (const t of (await tela.missaoNoBackEnd(id)).tarefas) {
    assert.equal(t.aceite_resultado, 'passou', JSON.stringify(t));
    assert.ok(existsSync(join(t.worktree, dir, '__pycache__')), `o aceite da tarefa ${t.id} não deixou __pycache__/`);
    const r = await invocar(tela.app.driver, 'task_approve', { mission: id, task: t.id, force: false });
    assert.ok(r.ok, `task_approve ${t.id}: ${r.erro}`);
  }
  await tela.clicar('Consolidar', 'zd-mission-bar');
  await tela.estadoDaMissao('Consolidada');
  await tela.verTexto('zd-consolidacao header', /aceite final passou/);
  const { integracao } = await tela.missaoNoBackEnd(id);
  assert.ok(existsSync(join(integracao.worktree, dir, '__pycache__')), 'o aceite final não deixou __pycache__/');
  await antesDeLevar(await tela.missaoNoBackEnd(id));
  await tela.clicar('Levar para main', 'zd-consolidacao');
  await tela.clicar('Levar para main', 'zd-confirm');
  await tela.estadoDaMissao('Concluída');
  for (const [n, nome] of Object.entries(MODULOS)) {
    assert.equal(tela.git('show', `main:${dir}${nome}.py`), `${conteudo(Number(n))}\n`);
  }
  return { id, missao: await esperarLimpeza(tela, id, () => true) };
}

/** The mission's view once its clean-up's record satisfies `condicao`. */
async function esperarLimpeza(tela, id, condicao) {
  let visto;
  const achou = await esperar(async () => {
    visto = await tela.missaoNoBackEnd(id);
    return visto.estado === 'concluida' && visto.limpeza && condicao(visto.limpeza);
  }, LONGO);
  assert.ok(achou, `a limpeza da missão ${id} não chegou lá: ${JSON.stringify(visto?.limpeza)} ${visto?.erro ?? ''}`);
  return visto;
}

/** No branch of the mission, no worktree but the repository's own, nothing under the mission's worktrees folder. */
function nadaSobrou(tela, id) {
  assert.equal(tela.git('for-each-ref', 'refs/heads/zd-*', 'refs/heads/zd/*').trim(), '');
  const worktrees = tela.git('worktree', 'list', '--porcelain');
  assert.equal(worktrees.split('\n').filter((l) => l.startsWith('worktree ')).length, 1, worktrees);
  assert.ok(!existsSync(join(tela.pasta, '.morvik', 'worktrees', String(id))), 'a pasta dos worktrees da missão ficou');
}

const literal = (texto) => new RegExp(texto.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'));

/** The kept worktrees' lines in the mission bar, and whether each offers "Remover". */
function mantidosNaTela(tela) {
  return tela.js(() => [...document.querySelectorAll('zd-mission-bar ul li')].map((li) => ({
    texto: [...li.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE).map((n) => n.textContent).join('').trim(),
    remover: [...li.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Remover'),
  })));
}

test('a landed mission whose acceptance wrote __pycache__/ keeps only the worktrees holding a user file, named, and both go', async () => {
  const tela = await abrirMissoes();
  telas.push(tela);
  const deixados = { 1: 'notas.txt', 2: 'rascunho.txt' };
  const { id, missao } = await levar(tela, '', { antesDeLevar: async ({ tarefas }) => {
    for (const t of tarefas) writeFileSync(join(t.worktree, deixados[t.id]), 'meu\n');
  } });
  const [um, dois] = missao.tarefas;
  const mantido = (t) => ({ caminho: t.worktree, motivo: `mudanças não commitadas: ${deixados[t.id]}`, arquivos: [deixados[t.id]] });
  assert.deepEqual(missao.limpeza.mantidos, [mantido(um), mantido(dois)]);
  assert.ok(missao.limpeza.removidos.includes(missao.integracao.worktree), JSON.stringify(missao.limpeza));
  assert.deepEqual(tela.git('for-each-ref', '--format=%(refname:short)', 'refs/heads/zd-*').trim().split('\n').sort(),
    [um.branch, dois.branch].sort());
  assert.ok(await esperar(async () => (await mantidosNaTela(tela)).length === 2, LONGO), 'a barra não mostra os mantidos');
  assert.deepEqual(await mantidosNaTela(tela), [um, dois].map((t) => ({ texto: `${t.worktree}: ${mantido(t).motivo}`, remover: true })));
  await tela.salvar('missao-limpeza-mantidos.png');

  // The user's file gone, the clean-up run again removes that worktree and its branch.
  rmSync(join(um.worktree, deixados[1]));
  await tela.clicar('Limpar', 'zd-mission-bar');
  await tela.clicar('Limpar worktrees e branches', 'zd-confirm');
  const limpa = await esperarLimpeza(tela, id, (l) => l.mantidos.length === 1);
  assert.deepEqual(limpa.limpeza.mantidos, [mantido(dois)]);
  assert.ok(!existsSync(um.worktree), 'o worktree da tarefa 1 ficou');
  assert.equal(tela.git('branch', '--list', um.branch).trim(), '');

  // "Remover" asks first, naming what goes, and then removes the other with its branch.
  assert.ok(await esperar(async () => (await mantidosNaTela(tela)).length === 1, LONGO), 'a barra ainda mostra dois mantidos');
  await tela.clicar('Remover', 'zd-mission-bar ul');
  await tela.verTexto('zd-confirm [role="alertdialog"]',
    literal(`Apaga ${dois.worktree} e o branch dele, e com eles o que não foi commitado: rascunho.txt. Os commits ficam guardados.`));
  await tela.clicar('Remover', 'zd-confirm');
  const removida = await esperarLimpeza(tela, id, (l) => l.mantidos.length === 0);
  assert.ok(removida.limpeza.removidos.includes(dois.worktree), JSON.stringify(removida.limpeza));
  assert.ok(removida.limpeza.branches_apagados.includes(dois.branch), JSON.stringify(removida.limpeza));
  nadaSobrou(tela, id);
  assert.equal(await tela.js(() => !!document.querySelector('zd-mission-bar ul')), false);
});

test('a mission in a project opened on a repository\'s subfolder lands there and its clean-up leaves nothing', async () => {
  const tela = await abrirMissoes({ subpasta: 'app' });
  telas.push(tela);
  const { id, missao } = await levar(tela, 'app/');
  assert.deepEqual(missao.limpeza.mantidos, []);
  const worktrees = [...missao.tarefas.map((t) => t.worktree), missao.integracao.worktree];
  for (const w of worktrees) {
    assert.ok(w.startsWith(join(tela.pasta, '.morvik', 'worktrees', String(id))), w);
    assert.ok(missao.limpeza.removidos.includes(w), JSON.stringify(missao.limpeza));
  }
  assert.equal(tela.git('log', '-1', '--format=%s', 'main').trim(), `zd: missão #${id} — Escreva os dois módulos`);
  nadaSobrou(tela, id);
});

test('a change asked in review after the acceptance left __pycache__/ lands only the agents\' files, and the clean-up removes every worktree', async () => {
  const tela = await abrirMissoes();
  telas.push(tela);
  const revisar = async (id) => {
    // The task's second start takes the request, changes its module and reports again.
    tela.cenario('claude.tarefa-1.2', ['raw', 'print tarefa 1 ajustando (fake)', 'until Ajuste pedido', `commit um.py ${modulo(1, 10)}`,
      `result ${JSON.stringify({ status: 'pronta', resumo: 'ajustei um.py' })}`, 'exit 0']);
    const r = await invocar(tela.app.driver, 'task_request_changes', { mission: id, task: 1, comentario: 'Use o valor 10.' });
    assert.ok(r.ok, `task_request_changes: ${r.erro}`);
    const ajustada = await esperar(async () => {
      const um = (await tela.missaoNoBackEnd(id)).tarefas[0];
      return um.estado === 'em_revisao' && um.resumo === 'ajustei um.py' ? um : null;
    }, LONGO);
    assert.ok(ajustada, `a tarefa 1 não voltou à revisão: ${await tela.resumoNoBackEnd()}`);
  };
  const { id, missao } = await levar(tela, '', { revisar, conteudo: (n) => modulo(n, n === 1 ? 10 : n) });
  assert.deepEqual(tela.git('ls-tree', '-r', '--name-only', 'main').trim().split('\n').sort(),
    ['.gitignore', 'LEIA.md', 'dois.py', 'um.py']);
  assert.deepEqual(missao.limpeza.mantidos, []);
  for (const w of [...missao.tarefas.map((t) => t.worktree), missao.integracao.worktree]) {
    assert.ok(missao.limpeza.removidos.includes(w), JSON.stringify(missao.limpeza));
  }
  nadaSobrou(tela, id);
});

test('two changes asked in review after acceptance runs that each left the cache of a module no change touched land only the agents\' files', async () => {
  const tela = await abrirMissoes();
  telas.push(tela);
  // Task 1's acceptance imports a module of the project's as well, whose cache the later runs leave as the first wrote it.
  writeFileSync(join(tela.pasta, 'comum.py'), 'COMUM = 0\n');
  tela.git('add', 'comum.py');
  tela.git('commit', '-q', '-m', 'comum');
  const revisar = async (id) => {
    for (const [inicio, valor] of [[2, 10], [3, 20]]) {
      const resumo = `ajustei um.py para ${valor}`;
      tela.cenario(`claude.tarefa-1.${inicio}`, ['raw', `print tarefa 1 ajustando para ${valor} (fake)`, 'until Ajuste pedido',
        `commit um.py ${modulo(1, valor)}`, `result ${JSON.stringify({ status: 'pronta', resumo })}`, 'exit 0']);
      const r = await invocar(tela.app.driver, 'task_request_changes', { mission: id, task: 1, comentario: `Use o valor ${valor}.` });
      assert.ok(r.ok, `task_request_changes: ${r.erro}`);
      const ajustada = await esperar(async () => {
        const um = (await tela.missaoNoBackEnd(id)).tarefas[0];
        return um.estado === 'em_revisao' && um.resumo === resumo ? um : null;
      }, LONGO);
      assert.ok(ajustada, `a tarefa 1 não voltou à revisão: ${await tela.resumoNoBackEnd()}`);
    }
  };
  const { id } = await levar(tela, '', { revisar, conteudo: (n) => modulo(n, n === 1 ? 20 : n), importa: { 1: 'um, comum' } });
  assert.deepEqual(tela.git('ls-tree', '-r', '--name-only', 'main').trim().split('\n').sort(),
    ['.gitignore', 'LEIA.md', 'comum.py', 'dois.py', 'um.py']);
  nadaSobrou(tela, id);
});

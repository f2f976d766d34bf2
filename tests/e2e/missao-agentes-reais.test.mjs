// A whole mission on the real coding agents, in the real executable, against
// the scripted model server inside the run's loopback-only network: the real
// Claude Code plans as the maestro and writes the plan file; one task runs on
// the real Claude Code and two on the real Codex, all at once in their own
// worktrees; each leaves a line on the mission's board, commits its work and
// writes its result; the consolidation agent (Claude Code) merges the three
// branches into the integration branch and reads the board; the final
// acceptance passes, the mission lands on main in one merge commit and is
// cleaned up, and the ledger's figures equal the tokens the model reported.
// The server answers each prompt with the tool calls a capable model would
// make for it, read from the prompt the mission typed.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { isDeepStrictEqual } from 'node:util';

import { NOME_DO_CONJUNTO, exigirSoLoopback, prepararAgentes, registrosDosAgentes } from './agentes-reais.mjs';
import { ARTEFATOS, AVISO_SEM_CAIXA, abrirPeloBridge, avisosGuardados, esperar, guardarAvisos, iniciar } from './ambiente.mjs';
import { encerrarRestos } from './painel-real.mjs';
import { aprovarELevar, esperarMissao, estados, git, ok, repositorio } from './missao.mjs';
import { ESPERADO, PARTES, PEDIDO, PLANO, chaveDoPapel, lidoDoQuadro, papelDe, trabalhoDe } from './missao-real.mjs';
import { idDaResposta, iniciarModelo } from '../modelo/servidor.mjs';

let raiz;
let modelo;
let app;
let pasta;
let projeto;
// The tasks' first answers wait until every task has asked: the three agents work at once.
const tarefasVistas = new Set();
let todasPediram;
const todas = new Promise((r) => (todasPediram = r));

async function responder(pedido) {
  const papel = pedido.ferramentas.length ? papelDe(pedido) : null;
  // The agents' own side requests (a conversation's title) are not the mission's work.
  if (papel === null) return { texto: 'Título da conversa' };
  const trabalho = trabalhoDe(papel, raiz);
  if (pedido.resultados.length > 0) return { texto: trabalho.fim };
  if (papel.tipo === 'tarefa') {
    tarefasVistas.add(papel.n);
    if (tarefasVistas.size === PLANO.tarefas.length) todasPediram();
    await todas;
  }
  return { shell: trabalho.shell };
}

before(async () => {
  exigirSoLoopback();
  raiz = mkdtempSync(join(tmpdir(), 'morvik-e2e-missao-real-'));
  pasta = repositorio(raiz, { paralelo: 3 });
  mkdirSync(ARTEFATOS, { recursive: true });
  const registro = join(ARTEFATOS, `modelo-missao-${NOME_DO_CONJUNTO}.jsonl`);
  rmSync(registro, { force: true });
  modelo = await iniciarModelo({ responder, registro });
  const env = prepararAgentes(join(raiz, 'casa'), modelo.url, [pasta]);
  app = await iniciar({ casa: raiz, env });
  projeto = (await abrirPeloBridge(app.driver, pasta)).active;
  await guardarAvisos(app.driver);
});

after(async () => {
  todasPediram();
  await app?.parar({ manterCasa: true });
  await modelo?.parar();
  encerrarRestos(raiz);
  if (raiz) rmSync(raiz, { recursive: true, force: true });
});

const relatorio = (filtro) => ok(app, 'uso_relatorio', { filtro: { de: 0, ate: Date.now() + 3_600_000, ...filtro } });
const tokens = (u) => ({ entrada: u.entrada, saida: u.saida, cache_lido: u.cacheLido, cache_escrito: u.cacheCriado });

test('a mission planned by the real Claude Code runs its tasks on Claude Code and Codex at once, consolidates and lands on main', async () => {
  const { id } = await ok(app, 'mission_new', { projectId: projeto });
  await ok(app, 'mission_plan', { id, pedido: PEDIDO, agente: 'claude' });
  const pronta = await esperarMissao(app, id, (m) => m.estado === 'plano_pronto');
  assert.deepEqual(pronta.tarefas.map((t) => [t.id, t.agente]), [[1, 'claude'], [2, 'codex'], [3, 'codex']]);

  await ok(app, 'mission_execute', { id, force: false });
  const revisadas = await esperarMissao(app, id, (m) => estados(m) === 'em_revisao em_revisao em_revisao', 300000);
  for (const t of revisadas.tarefas) assert.equal(t.aceite_resultado, 'passou', JSON.stringify(t));
  const pontas = revisadas.tarefas.map((t) => git(pasta, 'rev-parse', t.branch));

  await aprovarELevar(app, pasta, id, { tarefas: [1, 2, 3], pedido: PEDIDO, pontas, esperado: ESPERADO });

  // Every agent's input box was recognised on screen: no prompt of the mission
  // went by the quiet rule alone, which a release that redraws its box would need.
  const semCaixa = (await avisosGuardados(app.driver)).filter((a) => AVISO_SEM_CAIXA.test(a.text));
  assert.deepEqual(semCaixa, []);

  // Every agent of the mission asked the model: the maestro, both tasks and the consolidation.
  const doPapel = (chave) => (r) => r.pedido.ferramentas.length > 0 && chaveDoPapel(papelDe(r.pedido)) === chave;
  const agentes = [...new Set(modelo.respostas.map((r) => chaveDoPapel(papelDe(r.pedido))))].filter(Boolean).sort();
  assert.deepEqual(agentes, ['consolidacao', 'maestro', 'tarefa1', 'tarefa2', 'tarefa3']);

  // Each task read its own line back from the board, under its own number:
  // every pane's tools ran as their own task, the two Codex panes' as much as
  // Claude Code's.
  for (const [n, [arquivo]] of Object.entries(PARTES)) {
    const quadro = existsSync(lidoDoQuadro(raiz, n)) ? readFileSync(lidoDoQuadro(raiz, n), 'utf8') : '';
    assert.match(quadro, new RegExp(`^#${n} ${PLANO.tarefas[n - 1].titulo} · [^\n]*← você\n\\s+"fazendo ${arquivo}"`, 'm'), quadro);
  }

  // The ledger places each record by its folder: a task's worktree is that
  // task's, the maestro's and the integration's folders are the project's.
  // It holds what the agents wrote into their logs: an agent writes a reply
  // a while after it came (Claude Code now and then only tens of seconds
  // later), and one whose pane closed before then (a task approved at once,
  // the consolidation agent whose folder the cleanup took) never does, so the
  // model's answers are counted by the ids the agents logged, and the maestro
  // and every task, whose first answers are logged before their work is
  // done, must have logged some.
  const trabalharam = ['maestro', 'tarefa1', 'tarefa2', 'tarefa3'];
  let registradas;
  let porTarefa;
  let doProjeto;
  const doLivro = (filtro) => tokens(modelo.uso((r) => filtro(r) && registradas.includes(`"${idDaResposta(r.n, r.pedido.api)}"`)));
  await esperar(async () => {
    registradas = registrosDosAgentes(join(raiz, 'casa'));
    const ingerido = await ok(app, 'uso_ingerir');
    assert.deepEqual(ingerido.erros ?? [], []);
    porTarefa = await relatorio({ agrupar: 'tarefa', missao: id });
    doProjeto = await relatorio({ agrupar: 'projeto' });
    return trabalharam.every((papel) => doLivro(doPapel(papel)).entrada > 0) &&
      isDeepStrictEqual(doProjeto.total.tokens, doLivro((r) => r.pedido.ferramentas.length > 0));
  }, 30000, 1000);
  for (const papel of trabalharam) assert.ok(doLivro(doPapel(papel)).entrada > 0, `${papel} não registrou resposta alguma`);
  assert.deepEqual(porTarefa.linhas.map((l) => [l.chave, l.tokens]),
    [1, 2, 3].map((n) => [`${id}/${n}`, doLivro(doPapel(`tarefa${n}`))]), JSON.stringify(porTarefa));
  assert.deepEqual(doProjeto.total.tokens, doLivro((r) => r.pedido.ferramentas.length > 0),
    JSON.stringify({ doProjeto, todas: modelo.uso() }));
});

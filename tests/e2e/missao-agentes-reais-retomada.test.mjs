// The whole mission of missao-agentes-reais, with the application killed
// (SIGKILL) while its three tasks, one on the real Claude Code and two on the
// real Codex, wait on the model's first answer: started again on the same
// home, it resumes each agent in its own conversation, tells it why it came
// back, and the mission lands on main as an uncut one does.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { exigirSoLoopback, prepararAgentes } from './agentes-reais.mjs';
import { abrirPeloBridge, esperar, iniciar } from './ambiente.mjs';
import { encerrarRestos } from './painel-real.mjs';
import { aprovarELevar, esperarMissao, estados, git, matarEReiniciar, ok, repositorio } from './missao.mjs';
import { ESPERADO, PEDIDO, papelDe, trabalhoDe } from './missao-real.mjs';
import { iniciarModelo } from '../modelo/servidor.mjs';

const AVISO_DE_REINICIO = 'O Morvik foi fechado no meio desta tarefa e acabou de reabrir.';

let raiz;
let modelo;
let corrida;
// Until the application is killed, the tasks' requests are never answered.
let morto = false;
const tarefasQuePediram = new Set();

async function responder(pedido) {
  const papel = pedido.ferramentas.length ? papelDe(pedido) : null;
  if (papel === null) return { texto: 'Título da conversa' };
  const trabalho = trabalhoDe(papel, raiz);
  if (pedido.resultados.length > 0) return { texto: trabalho.fim };
  if (papel.tipo === 'tarefa' && !morto) {
    tarefasQuePediram.add(papel.n);
    await new Promise(() => {});
  }
  return { shell: trabalho.shell };
}

before(async () => {
  exigirSoLoopback();
  raiz = mkdtempSync(join(tmpdir(), 'morvik-e2e-missao-real-retomada-'));
  const pasta = repositorio(raiz, { paralelo: 3 });
  modelo = await iniciarModelo({ responder });
  const env = prepararAgentes(join(raiz, 'casa'), modelo.url, [pasta]);
  const app = await iniciar({ casa: raiz, env });
  corrida = { app, env, casa: raiz, pasta, projeto: (await abrirPeloBridge(app.driver, pasta)).active };
});

after(async () => {
  await corrida?.app?.parar({ manterCasa: true });
  await modelo?.parar();
  encerrarRestos(raiz);
  if (raiz) rmSync(raiz, { recursive: true, force: true });
});

/** The sessions the application keeps for the mission's task panes, pane by pane. */
function sessoesDasTarefas(app) {
  const banco = join(app.env.XDG_CONFIG_HOME, 'com.morvik.app', 'morvik.db');
  const linhas = execFileSync('sqlite3', [banco,
    "SELECT pane, agent, session FROM pane_session WHERE pane LIKE 'tarefa-%' ORDER BY pane"]);
  return linhas.toString().trim().split('\n').filter(Boolean);
}

// Claude Code writes a conversation to its file a moment after it sends the
// request; killed before that, it has nothing to resume and its task rightly
// starts over. The kill waits until each Claude Code task's file holds its prompt.
function claudeGravou(sessao) {
  const projetos = join(raiz, 'casa', '.claude', 'projects');
  if (!existsSync(projetos)) return false;
  const arquivo = readdirSync(projetos, { recursive: true }).find((f) => f.endsWith(`${sessao}.jsonl`));
  return !!arquivo && readFileSync(join(projetos, arquivo), 'utf8').includes('"type":"user"');
}

const conversaGravada = (linha) => {
  const [, agente, sessao] = linha.split('|');
  return agente !== 'claude' || claudeGravou(sessao);
};

test('a mission on the real agents killed while its tasks work resumes each agent in its conversation and lands', async () => {
  const { id } = await ok(corrida.app, 'mission_new', { projectId: corrida.projeto });
  await ok(corrida.app, 'mission_plan', { id, pedido: PEDIDO, agente: 'claude' });
  await esperarMissao(corrida.app, id, (m) => m.estado === 'plano_pronto');
  await ok(corrida.app, 'mission_execute', { id, force: false });

  // Every task's agent asked the model, its session is known to the application, and
  // Claude Code's conversation is in its file.
  assert.ok(await esperar(() => tarefasQuePediram.size === 3, 180000), `pediram: ${[...tarefasQuePediram]}`);
  const sessoes = await esperar(() => {
    const agora = sessoesDasTarefas(corrida.app);
    return agora.length === 3 && agora.every(conversaGravada) ? agora : null;
  }, 60000);
  assert.ok(sessoes, `sessões: ${sessoesDasTarefas(corrida.app)}`);
  morto = true;
  await matarEReiniciar(corrida);

  const revisadas = await esperarMissao(corrida.app, id, (m) => estados(m) === 'em_revisao em_revisao em_revisao', 300000);
  for (const t of revisadas.tarefas) assert.equal(t.aceite_resultado, 'passou', JSON.stringify(t));
  assert.deepEqual(sessoesDasTarefas(corrida.app), sessoes);
  // Each agent went on in the conversation that held its task, told why it came back.
  for (const n of [1, 2, 3]) {
    const retomado = modelo.pedidos.some((p) => papelDe(p)?.n === n && p.textosDoUsuario.some((t) => t.includes(AVISO_DE_REINICIO)));
    assert.ok(retomado, `a tarefa ${n} não voltou na sua conversa`);
  }
  const pontas = revisadas.tarefas.map((t) => git(corrida.pasta, 'rev-parse', t.branch));
  await aprovarELevar(corrida.app, corrida.pasta, id, { tarefas: [1, 2, 3], pedido: PEDIDO, pontas, esperado: ESPERADO });
});

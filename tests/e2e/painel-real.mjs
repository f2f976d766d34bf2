// One real coding agent in a pane of the real executable, against the
// scripted model server, all inside the run's loopback-only network: prompts
// sent with pane_send reach the model as typed (the first, sent while the
// agent starts, once its input box is recognised), the agent runs the shell tool
// it is told to and sends the result back, the pane works until the model's
// last answer and is idle after it, the agent's own end-of-turn report reaches
// the application, the usage ledger adds up to what the model reported, and
// after a restart the pane goes on with the same conversation while the new
// agent hears nothing of the terminal's replies to the old one.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { NOME_DO_CONJUNTO, exigirSoLoopback, prepararAgentes, registrosDosAgentes } from './agentes-reais.mjs';
import {
  ARTEFATOS, AVISO_SEM_CAIXA, abrirPeloBridge, avisosGuardados, esperar, guardarAvisos, iniciar, invocar, permitirComandos,
  processos,
} from './ambiente.mjs';
import { idDaResposta, iniciarModelo } from '../modelo/servidor.mjs';

const UMA_LINHA = 'Diga olá à Morvik e rode o comando.';
const TRES_LINHAS = 'Primeira linha: ação, coração e pão.\nSegunda: 日本語 — “aspas” e émoji 🚀\nTerceira: fim ✓';
const DEPOIS_DE_REABRIR = 'Lembra o que eu pedi antes? Responda com ñ.';
const PROMPTS = [UMA_LINHA, TRES_LINHAS, DEPOIS_DE_REABRIR];
// What a terminal answers to the queries a program makes, as it would reach the model or the screen typed.
const RESPOSTAS_DE_TERMINAL = [/\x1b\[[IO]/, /\x1b\[\?[\d;]*c/, /\x1b\[\d+;\d+R/, /\x1b\]1[01];/, /\^\[\[/, /\[\?1;2c/];

/**
 * One real agent's checks, `agente` its kind as the project names it; the
 * test file registers each step itself, so the runner counts them as its own.
 */
export function agenteReal(agente) {
  let raiz;
  let pasta;
  let modelo;
  let app;
  let env;
  let pane;
  // The final answer to a prompt waits here until the test has seen the pane work.
  const finais = new Map();

  // OpenCode puts a blank after a text pasted into its box, a user's paste
  // as much as ours; every other byte arrives as typed.
  const comoChega = (prompt) => (agente === 'opencode' && prompt.includes('\n') ? `${prompt} ` : prompt);
  const chegou = (pedido, prompt) => pedido.textosDoUsuario.includes(comoChega(prompt));

  /** The prompt the request answers (the last one typed), or null for the agent's own side requests. */
  const promptDe = (pedido) => pedido.textosDoUsuario.map((t) => PROMPTS.find((p) => comoChega(p) === t)).findLast(Boolean) ?? null;

  const responder = async (pedido) => {
    const prompt = pedido.ferramentas.length ? promptDe(pedido) : null;
    if (prompt === null) return { texto: 'Título da conversa' };
    const n = PROMPTS.indexOf(prompt) + 1;
    if (pedido.resultados.length === 0) return { shell: `printf 'saida-%s-%s\\n' ${n} "$((6 * 7))"` };
    const gate = finais.get(n);
    if (gate) await gate.promessa;
    return { texto: `Pronto ${n}: rodei o comando.` };
  };

  const segurarFinal = (n) => {
    let soltar;
    const promessa = new Promise((r) => (soltar = r));
    finais.set(n, { promessa, soltar });
    return soltar;
  };

  // The pane's turns; the agents' side requests (a title) are not its work.
  const doPainel = (r) => r.pedido.ferramentas.length > 0;

  /**
   * The ids of the model's answers to the pane's turns that the agent's logs
   * do not hold yet; none for OpenCode, which names its messages itself.
   */
  function naoRegistradas() {
    if (agente === 'opencode') return [];
    const registros = registrosDosAgentes(join(raiz, 'casa'));
    return modelo.respostas.filter(doPainel).map((r) => idDaResposta(r.n, r.pedido.api)).filter((id) => !registros.includes(`"${id}"`));
  }

  const tela = () => app.driver.executeScript((p) => window.__morvikTerminais?.tela(p) ?? '', pane);
  const estado = async () => (await invocar(app.driver, 'agent_states')).ok?.[pane] ?? null;

  async function abrir() {
    app = await iniciar({ casa: raiz, env });
  }

  /**
   * Quits by the window's close button, as the user does. An agent that
   * drew on its screen a moment ago, as Claude Code does after its turn,
   * counts as at work, and the close asks first: the user closes all the
   * same. A program that never quit would be killed below before it saved
   * its panes' histories.
   */
  async function parar() {
    // The page may be gone before the script's answer: the close needed no question.
    await app.driver.executeScript(() => document.querySelector('[data-testid="fechar-janela"]').click()).catch(() => {});
    const saiu = await esperar(async () => {
      if (app.ler('morvik.saida') !== null) return true;
      await app.driver.executeScript(() => {
        const pergunta = [...document.querySelectorAll('zd-confirm')].find((c) => c.textContent.trim().startsWith('Fechar o Morvik?'));
        pergunta?.querySelector('button.bg-destructive')?.click();
      }).catch(() => {});
      return false;
    }, 30000);
    assert.ok(saiu, 'o programa não saiu pelo botão de fechar');
    await app.parar({ manterCasa: true });
    app = null;
  }

  async function antes() {
    exigirSoLoopback();
    raiz = mkdtempSync(join(tmpdir(), `morvik-e2e-real-${agente}-`));
    pasta = join(raiz, 'projetos', agente);
    mkdirSync(join(pasta, '.morvik'), { recursive: true });
    execFileSync('git', ['init', '-q', '-b', 'main', pasta]);
    writeFileSync(join(pasta, '.morvik', 'projeto.json'), JSON.stringify({ agentePadrao: agente }));
    mkdirSync(ARTEFATOS, { recursive: true });
    const registro = join(ARTEFATOS, `modelo-${agente}-${NOME_DO_CONJUNTO}.jsonl`);
    rmSync(registro, { force: true });
    modelo = await iniciarModelo({ responder, registro });
    env = prepararAgentes(join(raiz, 'casa'), modelo.url, [pasta]);
    await abrir();
    const ws = await abrirPeloBridge(app.driver, pasta);
    await guardarAvisos(app.driver);
    const aba = ws.tabs.find((x) => x.project.id === ws.active);
    assert.equal(aba.layout.agent, agente);
    pane = aba.layout.id;
    // A project's file that chooses the agent waits for the user's word, given
    // in the window; allowed, the pane starts the agent in place of its shell.
    await permitirComandos(app.driver);
    assert.ok(await esperar(async () => (await estado()) !== null, 30000), `o agente permitido não começou:\n${await tela()}`);
  }

  async function depois() {
    for (const f of finais.values()) f.soltar();
    if (app) {
      writeFileSync(join(ARTEFATOS, `tela-${agente}-${NOME_DO_CONJUNTO}.txt`), await tela().catch(() => ''));
      await app.parar({ manterCasa: true });
    }
    await modelo?.parar();
    encerrarRestos(raiz);
    if (raiz) guardarLogDoAgente(agente, join(raiz, 'casa'));
    if (raiz) rmSync(raiz, { recursive: true, force: true });
  }

  /**
   * Sends `prompt` once the pane is idle, or at once while the agent starts
   * when `naPartida` (the pane types it when the agent is ready), and checks
   * the whole turn; answers the turn's requests. `primeiroDoAgente`: the
   * first turn of an agent process just started, idle or not.
   */
  async function turno(prompt, { naPartida = false, primeiroDoAgente = naPartida } = {}) {
    const n = PROMPTS.indexOf(prompt) + 1;
    if (!naPartida) {
      const pronto = await esperar(async () => (await estado()) === 'idle', 120000, 200);
      assert.ok(pronto, `o painel não ficou pronto (estado ${await estado()}):\n${await tela()}`);
    }
    const soltar = segurarFinal(n);
    const antes = modelo.pedidos.length;
    const enviado = await invocar(app.driver, 'pane_send', { target: pane, text: prompt, submit: true });
    assert.ok(enviado.ok, `pane_send: ${enviado.erro}`);
    if (naPartida) assert.equal(enviado.ok, 'queued', 'o agente já estava pronto: o prompt não esperou por ele');

    const doTurno = () => modelo.pedidos.slice(antes).filter((p) => p.ferramentas.length && promptDe(p) === prompt);
    // An agent's first turn carries the rest of its start: OpenCode 1.18
    // spends some 16 s of processor time on its start and first turn, much
    // of it after its box shows (its location services, a snapshot of the
    // project, a plugin install), and on two processors shared with the rest
    // of a run that took 100 to 162 s, after a restart as at the start.
    const limite = primeiroDoAgente ? 180000 : 90000;
    const comResultado = await esperar(() => doTurno().find((p) => p.resultados.length > 0), limite, 100);
    assert.ok(comResultado, `o modelo não recebeu o resultado do comando; pedidos: ${modelo.pedidos.slice(antes).map((p) => p.caminho).join(', ')}\n${await tela()}`);
    // The typed text arrived as one of the user's parts exactly as sent, line breaks and all.
    assert.ok(chegou(doTurno()[0], prompt), JSON.stringify(doTurno()[0].textosDoUsuario));
    assert.match(comResultado.resultados.join('\n'), new RegExp(`saida-${n}-42`));

    // The model has not given its last answer: the pane still works.
    assert.ok(await esperar(async () => (await estado()) === 'working', 20000, 100), `o painel não trabalhava: ${await estado()}`);
    for (let i = 0; i < 10; i++) {
      assert.equal(await estado(), 'working', 'o painel ficou ocioso antes da última resposta');
      await new Promise((r) => setTimeout(r, 100));
    }
    soltar();
    assert.ok(await esperar(async () => (await estado()) === 'idle', 60000, 100), `o painel não voltou a ocioso: ${await estado()}`);
    assert.ok(await esperar(async () => (await tela()).includes(`Pronto ${n}`), 20000), await tela());
    return doTurno();
  }

  async function umaLinha() {
    await turno(UMA_LINHA, { naPartida: true });
    // The prompt was typed because the agent's input box was recognised, not
    // because the agent had been quiet long enough without one.
    const semCaixa = (await avisosGuardados(app.driver)).filter((a) => AVISO_SEM_CAIXA.test(a.text));
    assert.deepEqual(semCaixa, [], await tela());
  }

  async function tresLinhas() {
    const pedidos = await turno(TRES_LINHAS);
    // The earlier turn is part of the same conversation.
    assert.ok(chegou(pedidos[0], UMA_LINHA));
  }

  async function fimDeTurno() {
    const log = acharArquivo(join(raiz, 'casa'), 'agent-events.log');
    assert.ok(log, 'não há agent-events.log');
    const linhas = readFileSync(log, 'utf8').split('\n').filter((l) => l.includes(pane) && /\bstop\b/.test(l));
    assert.ok(linhas.length >= 2, readFileSync(log, 'utf8'));
  }

  async function reabrir() {
    // Quit the moment the turn is over, as a user may. Claude Code logs its
    // last answer a moment after its turn has ended and the answer is on
    // screen; the quit must still leave every answer in the agent's logs, or
    // its resumed conversation and the ledger would both lack it.
    await parar();
    assert.deepEqual(naoRegistradas(), [], 'respostas fora dos registros do agente');
    const antes = modelo.pedidos.length;
    await abrir();
    const pedidos = await turno(DEPOIS_DE_REABRIR, { primeiroDoAgente: true });
    if (agente === 'claude') await ultimaTelaGuardada();
    assert.ok(chegou(pedidos[0], UMA_LINHA) && chegou(pedidos[0], TRES_LINHAS),
      `a sessão não foi retomada: ${JSON.stringify(pedidos[0].textosDoUsuario)}`);
    for (const p of modelo.pedidos.slice(antes)) {
      for (const resposta of RESPOSTAS_DE_TERMINAL) {
        assert.doesNotMatch(JSON.stringify(p.textosDoUsuario), resposta, `resposta do terminal no pedido ${p.n}`);
      }
    }
    const agora = await tela();
    for (const resposta of RESPOSTAS_DE_TERMINAL) assert.doesNotMatch(agora, resposta, agora);
  }

  /**
   * What the history the new agent started below shows of the agent before
   * the quit. Claude Code draws on the alternate screen when its terminal
   * answers its queries in time, else on the main one. The quit hangs it up,
   * and it may leave the alternate screen on its way out or be ended on it:
   * either way its last screen, with the last answer, is kept after the last
   * leave of the alternate screen (the scroll region reset), before the new
   * agent's first size marker; one on the main screen shows the answer there,
   * before any alternate screen.
   */
  async function ultimaTelaGuardada() {
    const historia = (await invocar(app.driver, 'pane_history', { pane })).ok?.text ?? '';
    const deixou = historia.lastIndexOf('\x1b[?1049l');
    const alternativa = historia.indexOf('\x1b[?1049h');
    const marcador = deixou < 0 ? -1 : historia.indexOf('\x1b]7717;', deixou);
    const mostrada = deixou >= 0 ? historia.slice(deixou, marcador < 0 ? historia.length : marcador)
      : historia.slice(0, alternativa < 0 ? historia.length : alternativa);
    assert.ok(mostrada.includes('Pronto 2: rodei o comando.'), JSON.stringify(mostrada.slice(-3000)));
  }

  async function uso() {
    const u = modelo.uso(doPainel);
    const esperado = { entrada: u.entrada, saida: u.saida, cache_lido: u.cacheLido, cache_escrito: u.cacheCriado };
    // An agent writes its log after it shows the answer, so the last turn may reach the file a moment later.
    let total;
    await esperar(async () => {
      const r = await invocar(app.driver, 'uso_ingerir');
      assert.ok(r.ok, `uso_ingerir: ${r.erro}`);
      assert.deepEqual(r.ok.erros ?? [], []);
      const relatorio = await invocar(app.driver, 'uso_relatorio', { filtro: { de: 0, ate: Date.now() + 3_600_000, agrupar: 'projeto' } });
      assert.ok(relatorio.ok, `uso_relatorio: ${relatorio.erro}`);
      total = relatorio.ok.total;
      return total.tokens.entrada >= esperado.entrada;
    }, 15000, 250);
    assert.deepEqual(total.tokens, esperado, JSON.stringify({ relatorio: total, todas: modelo.uso(), foraDosRegistros: naoRegistradas() }));
  }

  return { antes, depois, umaLinha, tresLinhas, fimDeTurno, reabrir, uso };
}

// Where each agent writes its own log, with the time of every step: beside the
// model's record, it shows where a slow turn spent its time.
const LOGS_DOS_AGENTES = { opencode: '.local/share/opencode/log', codex: '.codex/log' };

function guardarLogDoAgente(agente, casa) {
  const pasta = LOGS_DOS_AGENTES[agente];
  if (!pasta) return;
  let nomes = [];
  try {
    nomes = readdirSync(join(casa, pasta)).filter((nome) => nome.endsWith('.log')).sort();
  } catch (erro) {
    if (erro.code !== 'ENOENT') throw erro;
  }
  const texto = nomes.map((nome) => `== ${nome}\n${readFileSync(join(casa, pasta, nome), 'utf8')}`).join('\n');
  writeFileSync(join(ARTEFATOS, `log-${agente}-${NOME_DO_CONJUNTO}.txt`), texto);
}

/** The first file named `nome` under `pasta`; a folder the running agent removes meanwhile (its lock folders) is passed over. */
function acharArquivo(pasta, nome) {
  let entradas;
  try {
    entradas = readdirSync(pasta, { withFileTypes: true });
  } catch (erro) {
    if (erro.code === 'ENOENT') return null;
    throw erro;
  }
  for (const entrada of entradas) {
    const caminho = join(pasta, entrada.name);
    if (entrada.isFile() && entrada.name === nome) return caminho;
    if (entrada.isDirectory()) {
      const achado = acharArquivo(caminho, nome);
      if (achado) return achado;
    }
  }
  return null;
}

/**
 * Codex keeps a server of its own running after its terminal closes; every
 * process that runs from the test's folder, or with it as its home, ends with
 * the test.
 */
export function encerrarRestos(raiz) {
  if (!raiz) return;
  for (const pid of processos(({ ambiente, linha }) => linha.includes(raiz) || ambiente.includes(`HOME=${join(raiz, 'casa')}`))) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {}
  }
}


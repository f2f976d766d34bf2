// The web view's WebDriver server on a port that is the harness's own, and a
// session on it whose every command has a deadline.
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync, readlinkSync } from 'node:fs';
import { Agent } from 'node:http';
import { createServer } from 'node:net';
import { WebDriver } from 'selenium-webdriver';
import { Name as Command } from 'selenium-webdriver/lib/command.js';
import { Executor, HttpClient } from 'selenium-webdriver/http/index.js';

import { comPrazo } from './vigia.mjs';

// No command the tests send takes long: a script's own bound is the server's
// 30 s. One that has not answered by this is hung, and says which it was.
const PRAZO_DO_COMANDO = 90000;
const TENTATIVAS = 5;

/** A port nothing listens on now, on the loopback. */
export function portaLivre() {
  return new Promise((resolve, reject) => {
    const servidor = createServer();
    servidor.once('error', reject);
    servidor.listen(0, '127.0.0.1', () => {
      const { port } = servidor.address();
      servidor.close(() => resolve(port));
    });
  });
}

/** The inodes of the sockets listening on 127.0.0.1:`porta`, where the harness connects (or on every address). */
function ouvindoNaPorta(porta) {
  const enderecos = ['0100007F', '00000000'].map((ip) => `${ip}:${porta.toString(16).toUpperCase().padStart(4, '0')}`);
  const inodes = new Set();
  for (const linha of readFileSync('/proc/net/tcp', 'utf8').split('\n').slice(1)) {
    const campos = linha.trim().split(/\s+/);
    // local address, state (0A: listening), inode
    if (campos.length > 9 && enderecos.includes(campos[1]) && campos[3] === '0A') inodes.add(campos[9]);
  }
  return inodes;
}

/** Whether the process `pid` holds one of the sockets listening on `porta`. */
function ouveEm(pid, porta) {
  const inodes = ouvindoNaPorta(porta);
  if (inodes.size === 0) return false;
  try {
    return readdirSync(`/proc/${pid}/fd`).some((fd) => {
      try {
        return inodes.has(/^socket:\[(\d+)\]$/.exec(readlinkSync(`/proc/${pid}/fd/${fd}`))?.[1]);
      } catch {
        return false;
      }
    });
  } catch {
    return false;
  }
}

/**
 * Whether the program `pid` holds the inspector port its WebDriver server
 * handed it (WEBKIT_INSPECTOR_SERVER), through which the server drives it.
 * The server finds that port free as the harness finds its own, so another
 * program may hold it by then, and the server would reach that one. Null
 * when the program is gone or was handed none.
 */
export function inspetorProprio(pid) {
  let ambiente;
  try {
    ambiente = readFileSync(`/proc/${pid}/environ`, 'utf8');
  } catch {
    return null;
  }
  const porta = /(?:^|\0)WEBKIT_INSPECTOR_SERVER=[^\0]*:(\d+)(?:\0|$)/.exec(ambiente)?.[1];
  return porta ? ouveEm(pid, Number(porta)) : null;
}

/**
 * WebKitWebDriver with `env`, once it answers on a port it holds itself. A
 * port found free is free only until someone binds it: another harness may
 * take it first, and then the server there answering is that one's. Ours
 * exits when it cannot listen, and another port is tried. `esperar` is the
 * harness's bounded poll; `escolherPorta` answers a port that looks free.
 * Resolves to { servidor, url }.
 */
export async function iniciarServidor(env, esperar, escolherPorta = portaLivre) {
  for (let tentativa = 1; ; tentativa++) {
    const porta = await escolherPorta();
    const servidor = spawn('WebKitWebDriver', [`--port=${porta}`], { env, stdio: 'ignore' });
    let saiu = false;
    servidor.once('exit', () => (saiu = true));
    const url = `http://127.0.0.1:${porta}`;
    const responde = () => fetch(`${url}/status`, { signal: AbortSignal.timeout(5000) }).then((r) => r.ok, () => false);
    const pronto = await esperar(async () => saiu || (ouveEm(servidor.pid, porta) && (await responde())), 20000);
    if (pronto && !saiu) return { servidor, url };
    servidor.kill();
    if (tentativa === TENTATIVAS) throw new Error(`o WebKitWebDriver não abriu uma porta sua em ${TENTATIVAS} tentativas`);
  }
}

/** A script command's first words and arguments (a bridge call's name among them), short. */
function detalhe(comando) {
  const script = comando.getParameter('script');
  if (typeof script !== 'string') return '';
  const curto = (texto, n) => (texto.length > n ? `${texto.slice(0, n)}…` : texto);
  return ` ${curto(script.replace(/\s+/g, ' ').trim(), 60)} ${curto(JSON.stringify(comando.getParameter('args') ?? []), 120)}`;
}

/**
 * The connections to one server, which `largar` drops for good: the client
 * retries a request whose connection was reset, so a new one must fail too.
 */
class Conexoes extends Agent {
  largar() {
    this.largado = true;
    this.destroy();
  }

  createConnection(opcoes, pronto) {
    if (!this.largado) return super.createConnection(opcoes, pronto);
    pronto(Object.assign(new Error('a sessão do WebDriver foi largada'), { code: 'ELARGADA' }));
    return undefined;
  }
}

// The commands that leave the page for another (or for itself again).
const NAVEGACOES = new Set([Command.GET, Command.REFRESH, Command.GO_BACK, Command.GO_FORWARD]);

/**
 * Sends each command with a deadline; a command past it fails naming itself,
 * and the session's connections are dropped, so nothing keeps the file alive
 * (a session whose command hung answers nothing more).
 *
 * A navigation goes alone: the server never answers a script of the page it
 * left, and a reload sent while one is out can itself never complete. So a
 * navigation waits for every command out to answer, and a command waits for
 * a navigation under way to end.
 */
class ExecutorComPrazo extends Executor {
  constructor(url, agente, prazo) {
    super(new HttpClient(url, agente));
    this.agente = agente;
    this.prazo = prazo;
    this.fora = new Set();
    this.navegacao = Promise.resolve();
  }

  async execute(comando) {
    if (NAVEGACOES.has(comando.getName())) return this.navegar(comando);
    await this.navegacao;
    const enviado = this.enviar(comando);
    this.fora.add(enviado);
    try {
      return await enviado;
    } finally {
      this.fora.delete(enviado);
    }
  }

  async navegar(comando) {
    const anterior = this.navegacao;
    let terminar;
    this.navegacao = new Promise((fim) => (terminar = fim));
    try {
      await anterior;
      await Promise.allSettled([...this.fora]);
      return await this.enviar(comando);
    } finally {
      terminar();
    }
  }

  enviar(comando) {
    return comPrazo(super.execute(comando), this.prazo, `WebDriver ${comando.getName()}${detalhe(comando)}`,
      () => this.agente.largar());
  }
}

/**
 * A session with `capacidades` on the server at `url`, each command bounded
 * by `prazo` ms; resolves to the driver once the session exists.
 */
export async function abrirSessao(url, capacidades, prazo = PRAZO_DO_COMANDO) {
  const agente = new Conexoes({ keepAlive: true });
  const driver = WebDriver.createSession(new ExecutorComPrazo(url, agente, prazo), capacidades);
  await driver.getSession();
  return { driver, soltar: () => agente.largar() };
}

// What every end-to-end run needs: a virtual display, a fresh home, the
// WebDriver server of the web view, and a session on the real executable.
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, cpSync, existsSync, lstatSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';
import { By, Key } from 'selenium-webdriver';

import { comPrazo, esperando, prazo, programa } from './vigia.mjs';
import { abrirSessao, iniciarServidor, inspetorProprio } from './webdriver.mjs';

const aqui = dirname(fileURLToPath(import.meta.url));

export const MORVIK_EXE = process.env.MORVIK_EXE;
export const ARTEFATOS = process.env.MORVIK_E2E_ARTEFATOS ?? join(tmpdir(), 'morvik-e2e-artefatos');

// Exit codes of a program ended by a signal of its own fault, never by a test's kill.
const CODIGOS_DE_QUEDA = { 132: 'SIGILL', 133: 'SIGTRAP', 134: 'SIGABRT', 135: 'SIGBUS', 136: 'SIGFPE', 139: 'SIGSEGV' };

// How long past its deadline a poll waits for an answer of `condicao` before
// it counts as hung: a check's own calls have bounds of their own below it.
const FOLGA_DA_CONDICAO = 120000;

/**
 * Polls `condicao` until it holds or `ms` pass; the last answer. A call of
 * `condicao` that never answers fails the poll, naming it.
 */
export async function esperar(condicao, ms = 20000, passo = 50) {
  const limite = Date.now() + ms;
  const fim = esperando(`esperar até ${ms / 1000} s`);
  try {
    for (;;) {
      const valor = await prazo(condicao(), limite - Date.now() + FOLGA_DA_CONDICAO, 'a condição do esperar');
      if (valor || Date.now() > limite) return valor;
      await new Promise((r) => setTimeout(r, passo));
    }
  } finally {
    fim();
  }
}

/**
 * The value of whichever of `esperas` ends first. Each is called with a
 * function that says whether another has ended, to stop its polls on; the
 * answer comes only once every one has stopped, so no poll of a wait that
 * lost runs on into what the caller does next.
 */
export async function aPrimeira(...esperas) {
  let decidida = false;
  const correndo = esperas.map((espera) => espera(() => decidida));
  try {
    return await Promise.race(correndo);
  } finally {
    decidida = true;
    await Promise.allSettled(correndo);
  }
}

/**
 * Xvfb on the first free display, a screen of `tamanho` ("<width>x<height>")
 * kept in a file as an XWD image; resolves to { display, tela, parar }.
 */
function iniciarXvfb(tamanho) {
  const pasta = mkdtempSync(join(tmpdir(), 'morvik-xvfb-'));
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${tamanho}x24`, '-nolisten', 'tcp', '-fbdir', pasta], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const parar = () => {
    xvfb.kill();
    rmSync(pasta, { recursive: true, force: true });
  };
  const iniciado = new Promise((resolve, reject) => {
    let texto = '';
    xvfb.stdio[3].on('data', (parte) => {
      texto += parte;
      if (texto.includes('\n')) resolve({ display: `:${texto.trim()}`, tela: join(pasta, 'Xvfb_screen0'), parar });
    });
    xvfb.once('error', reject);
    xvfb.once('exit', (codigo) => reject(new Error(`Xvfb saiu com ${codigo}`)));
  });
  return comPrazo(iniciado, 30000, 'o Xvfb dizer seu display', parar);
}

/** A home with its XDG folders, fresh unless `raiz` names one kept from an earlier run; the runtime folder is private, as the system makes it. */
function novaCasa(raiz = mkdtempSync(join(tmpdir(), 'morvik-e2e-'))) {
  const env = {
    HOME: join(raiz, 'casa'),
    XDG_CONFIG_HOME: join(raiz, 'casa/.config'),
    XDG_DATA_HOME: join(raiz, 'casa/.local/share'),
    XDG_CACHE_HOME: join(raiz, 'casa/.cache'),
    XDG_STATE_HOME: join(raiz, 'casa/.local/state'),
    XDG_RUNTIME_DIR: join(raiz, 'run'),
  };
  for (const pasta of Object.values(env)) mkdirSync(pasta, { recursive: true });
  chmodSync(env.XDG_RUNTIME_DIR, 0o700);
  return { raiz, env };
}

/**
 * Starts everything and a WebDriver session on the real executable; the
 * returned object stops it all again. `casa` reuses the home of an earlier
 * run (stopped with `parar({ manterCasa: true })`); `env` adds variables;
 * `args` go to the executable after its name; `tela` is the display's size,
 * for a window as large as a big monitor's.
 */
export async function iniciar({ casa: raiz, env: extra = {}, args = [], tela = '1600x900' } = {}) {
  if (!MORVIK_EXE || !existsSync(MORVIK_EXE)) throw new Error(`MORVIK_EXE não encontrado: ${MORVIK_EXE}`);
  const xvfb = await iniciarXvfb(tela);
  const casa = novaCasa(raiz);
  // What an earlier run on this home left says nothing about this one.
  for (const nome of ['morvik.pid', 'morvik.saida']) rmSync(join(casa.raiz, nome), { force: true });
  const env = {
    PATH: process.env.PATH,
    // The test's PATH is the whole search path: a login shell that read the
    // machine's profile would put the system's folders, and the real git or
    // npm in them, before the stand-ins the test puts first.
    SHELL: join(aqui, '../fakes/login-shell/shell'),
    LANG: 'C.UTF-8',
    DISPLAY: xvfb.display,
    ...casa.env,
    ...extra,
    MORVIK_WEBDRIVER: '1',
    MORVIK_EXE,
    MORVIK_E2E_PASTA: casa.raiz,
    // The toolkit keeps allocations for the life of the process.
    ASAN_OPTIONS: 'detect_leaks=0',
    UBSAN_OPTIONS: process.env.UBSAN_OPTIONS ?? 'print_stacktrace=1:halt_on_error=1',
    // G_DEBUG=fatal-criticals makes any toolkit or web view critical end the program, and so fail the test.
    ...(process.env.G_DEBUG ? { G_DEBUG: process.env.G_DEBUG } : {}),
  };
  const arquivo = (nome) => join(casa.raiz, nome);
  const ler = (nome) => (existsSync(arquivo(nome)) ? readFileSync(arquivo(nome), 'utf8') : null);
  const esquecer = programa('morvik', { saida: arquivo('morvik.stderr'), arquivoDoPid: arquivo('morvik.pid') });
  let servidor = null;
  let sessao;
  try {
    // The server reaches the program through an inspector port it found
    // free; one another program took by then leaves the session on that
    // program or on none, and the start is made again on fresh ports.
    for (let tentativa = 1; ; tentativa++) {
      const iniciado = await iniciarServidor(env, esperar);
      servidor = iniciado.servidor;
      sessao = await abrirSessao(iniciado.url, {
        browserName: 'com.morvik.app',
        'webkitgtk:browserOptions': { binary: join(aqui, 'lancar-morvik.sh'), args },
      }).catch((erro) => ({ erro }));
      const pid = Number(ler('morvik.pid'));
      const tomado = pid && inspetorProprio(pid) === false;
      if (!sessao.erro && !tomado) break;
      sessao.soltar?.();
      await encerrarPrograma(ler, pid);
      servidor.kill();
      servidor = null;
      if (!tomado || tentativa === 2) {
        throw sessao.erro ?? new Error(`a porta do inspetor do programa era de outro processo em ${tentativa} tentativas`);
      }
      for (const nome of ['morvik.pid', 'morvik.saida']) rmSync(arquivo(nome), { force: true });
    }
  } catch (erro) {
    // What started must not outlive the failure: a child left running keeps the file from ending.
    await encerrarPrograma(ler, Number(ler('morvik.pid')));
    servidor?.kill();
    xvfb.parar();
    esquecer();
    throw erro;
  }
  const { driver, soltar } = sessao;

  return {
    driver,
    env,
    ler,
    /** The colour the display shows at (x, y), in its pixels: [r, g, b]. */
    corNaTela: (x, y) => corNoXwd(readFileSync(xvfb.tela), x, y),
    async parar({ manterCasa = false } = {}) {
      await driver.quit().catch(() => {});
      const caiu = CODIGOS_DE_QUEDA[ler('morvik.saida')?.trim()];
      try {
        await encerrarPrograma(ler, Number(ler('morvik.pid')));
      } finally {
        // Whatever failed above, nothing started here may keep the file from ending.
        soltar();
        servidor.kill();
        xvfb.parar();
        esquecer();
      }
      const erros = ler('morvik.stderr') ?? '';
      guardarRestos(arquivo('morvik.stderr'), env.MORVIK_FAKE_AGENT_DIR);
      if (!manterCasa) await apagarCasa(casa.raiz);
      // A crash the test did not wait for still fails it.
      if (caiu) throw new Error(`o programa caiu com ${caiu}:\n${erros.slice(-4000)}`);
    },
  };
}

let programasGuardados = 0;

/**
 * What a stopped program leaves for a failure to be read by: its log and
 * the marks of its stand-in agents (their starts, what was typed to them),
 * in the runner's folder for this file (MORVIK_E2E_RESTOS), which the runner
 * keeps only when the file failed.
 */
function guardarRestos(registro, agentes) {
  if (!process.env.MORVIK_E2E_RESTOS) return;
  const destino = join(process.env.MORVIK_E2E_RESTOS, basename(process.argv[1]), `programa-${++programasGuardados}`);
  const copiar = (de, para) => {
    try {
      cpSync(de, para, { recursive: true, filter: (f) => lstatSync(f).isFile() || lstatSync(f).isDirectory() });
    } catch (erro) {
      console.warn(`não guardei ${de}: ${erro.message}`);
    }
  };
  mkdirSync(destino, { recursive: true });
  if (existsSync(registro)) copiar(registro, join(destino, 'morvik.stderr'));
  if (agentes && existsSync(agentes)) copiar(agentes, join(destino, 'agentes'));
}

/** Kills the program `pid` unless its launcher saw it end, and waits until the launcher did. */
async function encerrarPrograma(ler, pid) {
  if (pid && ler('morvik.saida') === null) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {}
  }
  if (pid) await esperar(() => ler('morvik.saida') !== null, 10000);
}

/** A pixel of an XWD image of a 24-bit screen (32 bits a pixel, least significant byte first). */
function corNoXwd(xwd, x, y) {
  const campo = (n) => xwd.readUInt32BE(4 * n);
  const [cabecalho, bitsPorPixel, bytesPorLinha, cores] = [campo(0), campo(11), campo(12), campo(19)];
  if (bitsPorPixel !== 32 || campo(7) !== 0) throw new Error(`tela em formato inesperado: ${bitsPorPixel} bits, ordem ${campo(7)}`);
  const i = cabecalho + 12 * cores + y * bytesPorLinha + 4 * x;
  return [xwd[i + 2], xwd[i + 1], xwd[i]];
}

/**
 * The web view's helper processes can outlive the program by a moment and
 * still be writing into the home; a home that will not go is left behind with
 * a warning rather than failing a check that has already passed.
 */
async function apagarCasa(raiz) {
  for (let tentativa = 0; ; tentativa++) {
    try {
      rmSync(raiz, { recursive: true, force: true });
      return;
    } catch (erro) {
      if (tentativa === 50) {
        console.warn(`a casa de teste ficou em ${raiz}: ${erro.message}`);
        return;
      }
      await new Promise((fim) => setTimeout(fim, 200));
    }
  }
}

/** Calls a command through the page's bridge; resolves to {ok} or {erro}. */
export function invocar(driver, cmd, args = {}) {
  return driver.executeAsyncScript(
    `const [cmd, args, fim] = arguments;
     window.__MORVIK__.invoke(cmd, args).then((ok) => fim({ ok }), (erro) => fim({ erro }));`,
    cmd,
    args,
  );
}

/**
 * The project commands dialog's parts as shown: [part, its heading, its lines
 * (without the mark of a changed one)]; null while none shows.
 */
export function dialogoDeComandos(driver) {
  return driver.executeScript(() => {
    const d = document.querySelector('zd-confirmar-comandos [role="alertdialog"]');
    if (!d) return null;
    const semMarca = (e) => [...e.childNodes].filter((n) => n.nodeType !== Node.COMMENT_NODE && !n.hasAttribute?.('data-alterado'))
      .map((n) => n.textContent).join('');
    return [...d.querySelectorAll('[data-parte]')].map((p) => [p.getAttribute('data-parte'),
      p.querySelector('h3')?.textContent.trim(), [...p.querySelectorAll('pre, li')].map(semMarca)]);
  });
}

/** The lines of the dialog's repository part marked as changed since the user allowed them, each with its mark. */
export function linhasAlteradas(driver) {
  return driver.executeScript(() => [...document.querySelectorAll(
    'zd-confirmar-comandos [data-parte="repositorio"] li')].filter((l) => l.querySelector('[data-alterado]'))
    .map((l) => [l.querySelector('zd-texto-marcado')?.textContent, l.querySelector('[data-alterado]').textContent.trim()]));
}

/** Clicks the dialog's button labelled `rotulo` (or one of its labels, a label per language) and waits until the dialog is gone. */
export async function responderComandos(driver, rotulo) {
  const rotulos = [rotulo].flat();
  for (const b of await driver.findElements(By.css('zd-confirmar-comandos button'))) {
    if (rotulos.includes((await b.getText()).trim())) {
      await b.click();
      assert.ok(await esperar(async () => (await dialogoDeComandos(driver)) === null), 'o diálogo dos comandos não fechou');
      return;
    }
  }
  assert.fail(`o diálogo dos comandos não tem o botão ${rotulo}`);
}

/**
 * As the user does when a project's file chooses what runs: waits for the
 * question, allows it in the window and answers what it showed.
 */
export async function permitirComandos(driver, ms = 30000) {
  const visto = await esperar(() => dialogoDeComandos(driver), ms);
  assert.ok(visto, 'o diálogo dos comandos do projeto não apareceu');
  await responderComandos(driver, ['Permitir e rodar', 'Allow and run']);
  return visto;
}

/**
 * Records, from now on, every command the page sends and how it was answered;
 * `comandosVistos` reads the record as [{cmd, args, ok} or {cmd, args, erro}].
 */
export function espiarComandos(driver) {
  return driver.executeScript(() => {
    const canal = window.webkit.messageHandlers.morvik;
    window.__e2eComandos = [];
    if (canal.__e2eOriginal) return;
    // The handler's script object is a wrapper the garbage collector may drop
    // and make anew without our postMessage; holding it keeps the same one.
    window.__e2eCanal = canal;
    const original = canal.postMessage.bind(canal);
    canal.__e2eOriginal = original;
    canal.postMessage = (m) => {
      const resposta = original(m);
      resposta.then(
        (ok) => window.__e2eComandos.push({ cmd: m.cmd, args: m.args, ok }),
        (erro) => window.__e2eComandos.push({ cmd: m.cmd, args: m.args, erro: String(erro) }),
      );
      return resposta;
    };
  });
}

export function comandosVistos(driver, cmd) {
  return driver.executeScript((nome) => (window.__e2eComandos ?? []).filter((c) => c.cmd === nome), cmd);
}

/** Keeps, in the page, from now on, the lines of Morvik's own that each pane is handed. */
export function guardarAvisos(driver) {
  return driver.executeScript(() => {
    window.__e2eAvisos = [];
    const anterior = window.__morvikEvento;
    window.__morvikEvento = (nome, payload) => {
      if (nome === 'pty-output' && payload.text.includes('[Morvik]')) window.__e2eAvisos.push(payload);
      anterior?.(nome, payload);
    };
  });
}

/** What a pane is told when its agent was given its prompts without its input box seen. */
export const AVISO_SEM_CAIXA = /a caixa de entrada não foi reconhecida; o prompt foi digitado após \d+ s/;

/** The lines `guardarAvisos` kept so far, each with its pane. */
export const avisosGuardados = (driver) => driver.executeScript(() => window.__e2eAvisos);

/**
 * Counts, in the page, from now on, the characters of terminal output each
 * pane is handed, and keeps the end of it; `saidaNaPagina` and
 * `fimDaSaidaNaPagina` read them.
 */
export function contarSaidaNaPagina(driver) {
  return driver.executeScript(() => {
    window.__e2eSaida = {};
    window.__e2eFimDaSaida = {};
    const anterior = window.__morvikEvento;
    window.__morvikEvento = (nome, payload) => {
      if (nome === 'pty-output') {
        window.__e2eSaida[payload.pane] = (window.__e2eSaida[payload.pane] ?? 0) + payload.text.length;
        window.__e2eFimDaSaida[payload.pane] = ((window.__e2eFimDaSaida[payload.pane] ?? '') + payload.text).slice(-240);
      }
      anterior?.(nome, payload);
    };
  });
}

export function saidaNaPagina(driver, panes) {
  return driver.executeScript((ps) => ps.map((p) => window.__e2eSaida[p] ?? 0), panes);
}

export function fimDaSaidaNaPagina(driver, panes) {
  return driver.executeScript((ps) => ps.map((p) => window.__e2eFimDaSaida[p] ?? ''), panes);
}

/** The panes of a layout tree, in order. */
export function panesDe(no) {
  if (no.type === 'pane') return [no.id];
  return no.type === 'split' ? [...panesDe(no.a), ...panesDe(no.b)] : no.itens.flatMap(panesDe);
}

/** The shell reads the workspace at start, so a project opened through the bridge shows after a reload. */
export async function abrirPeloBridge(driver, pasta) {
  const r = await invocar(driver, 'open_project', { path: pasta });
  if (!r.ok) throw new Error(`open_project ${pasta}: ${r.erro}`);
  await driver.navigate().refresh();
  // A script sent while the old page goes away fails; the next try reaches the new one.
  await esperar(() => driver.executeScript(() => !!document.querySelector('zd-barra-topo')).catch(() => false));
  return r.ok;
}

/**
 * Opens a project on a fresh folder of that name under the run's projects and
 * waits for its shell's prompt; answers its pane, a reader of the pane's
 * screen and the project.
 */
export async function abrirShell(app, nome) {
  const pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', nome);
  mkdirSync(pasta, { recursive: true });
  const ws = await abrirPeloBridge(app.driver, pasta);
  const tab = ws.tabs.find((x) => x.project.id === ws.active);
  const pane = tab.layout.id;
  const tela = () => app.driver.executeScript((p) => window.__morvikTerminais?.tela(p) ?? '', pane);
  if (!(await esperar(async () => /[$#] ?$/m.test(await tela())))) throw new Error(`o shell não respondeu:\n${await tela()}`);
  return { pane, tela, projeto: tab.project };
}

/** The screen with wrapped lines joined again, so a long command line reads as one. */
export async function telaCorrida(tela) {
  return (await tela()).replace(/\n/g, '');
}

/**
 * Pastes, with `colar`, a clipboard text whose end-of-paste marker would end
 * the paste early and have the shell in `pane` run the lines after it, then
 * checks that the text stayed on the command line, ran nothing, and that the
 * shell goes on with the next line typed.
 */
export async function colarMarcadorSemRodar(app, { area, pane, tela, colar }) {
  const { driver } = app;
  const arquivo = join(app.env.MORVIK_E2E_PASTA, `rodou-${pane}`);
  await area.copiar(`echo oi\x1b[201~\ntouch ${arquivo}\n`);
  await driver.findElement(By.css(`zd-terminal[data-pane="${pane}"]`)).click();
  await colar();
  const naLinha = new RegExp(`echo oi\\[201~\\s*touch ${arquivo.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}\\s*$`);
  assert.ok(await esperar(async () => naLinha.test(await telaCorrida(tela))), `a colagem não ficou na linha:\n${await tela()}`);
  assert.ok(!(await tela()).split('\n').includes('oi'), `a colagem rodou:\n${await tela()}`);
  // Shown whole on the command line, the paste was read whole: had a line of it run, it would have run by now.
  assert.ok(!existsSync(arquivo), `${arquivo} foi criado`);
  // An interrupt drops the pasted lines; the next command runs alone.
  assert.equal((await invocar(driver, 'pty_write', { pane, data: '\x03' })).erro, undefined);
  // bash runs the dropped lines after all when more input follows the
  // interrupt within a millisecond, so type only once the fresh prompt shows,
  // as a user would.
  assert.ok(await esperar(async () => !naLinha.test(await telaCorrida(tela))), `o Ctrl-C não limpou a linha:\n${await tela()}`);
  await driver.actions().sendKeys('echo "depois da $((40 + 2))"', Key.ENTER).perform();
  assert.ok(await esperar(async () => (await tela()).split('\n').includes('depois da 42')), await tela());
  assert.ok(!existsSync(arquivo), `${arquivo} foi criado`);
}

/**
 * The display's clipboard held by xclip, as any other program would hold it:
 * `copiar` takes it with one target and resolves once xclip serves it, until
 * the next `copiar` or `soltar`.
 */
export function areaDeTransferencia(app) {
  let dono = null;
  return {
    async copiar(conteudo, tipo = 'UTF8_STRING') {
      dono?.kill();
      dono = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', tipo, '-i'], {
        env: { ...process.env, DISPLAY: app.env.DISPLAY },
        stdio: ['pipe', 'ignore', 'pipe'],
      });
      let avisos = '';
      dono.stderr.on('data', (d) => (avisos += d));
      dono.stdin.end(conteudo);
      const servindo = await esperar(() => /Waiting for selection requests/.test(avisos), 10000);
      if (!servindo) throw new Error(`xclip não tomou a área de transferência: ${avisos}`);
    },
    soltar() {
      dono?.kill();
      dono = null;
    },
  };
}

/**
 * Saves a picture of the page, as the driver takes it, among the artefacts
 * as `nome`. Without a graphics card the web view paints only what changed
 * and the driver waits for a paint, so a page at rest is nudged into one (an
 * outline nobody sees) until the picture comes.
 */
export async function fotografar(driver, nome) {
  let png = null;
  const foto = driver.takeScreenshot().then((p) => (png = p));
  for (let passo = 0; png === null; passo++) {
    await Promise.race([foto, new Promise((r) => setTimeout(r, 100))]);
    if (png === null) await driver.executeScript((n) => { document.documentElement.style.outline = n % 2 ? '' : '1px solid transparent'; }, passo);
  }
  await driver.executeScript(() => { document.documentElement.style.outline = ''; });
  mkdirSync(ARTEFATOS, { recursive: true });
  writeFileSync(join(ARTEFATOS, nome), png, 'base64');
}

/** xdotool's commands on the run's display: keys and the mouse as from outside the page. */
export function xdotool(app, ...args) {
  execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: app.env.DISPLAY } });
}

/** Where the middle of the element `seletor` names is on the display, in its pixels. */
export function meioNaTela(driver, seletor) {
  return driver.executeScript((s) => {
    const r = document.querySelector(s).getBoundingClientRect();
    const razao = window.devicePixelRatio || 1;
    return { x: Math.round((window.screenX + r.left + r.width / 2) * razao), y: Math.round((window.screenY + r.top + r.height / 2) * razao) };
  }, seletor);
}

/** Keys pressed on the display (xdotool's names, "alt+shift+p"). */
export function teclar(app, teclas) {
  xdotool(app, 'key', '--clearmodifiers', teclas);
}

/** Starts a program that announces itself on its first line; resolves to the child and that line. */
export function primeiraLinha(nome, args, env) {
  const filho = spawn(nome, args, { env, stdio: ['ignore', 'pipe', 'ignore'] });
  const anunciado = new Promise((resolve, reject) => {
    let texto = '';
    filho.stdout.on('data', (parte) => {
      texto += parte;
      if (texto.includes('\n')) resolve({ filho, linha: texto.split('\n')[0] });
    });
    filho.once('error', reject);
    filho.once('exit', (codigo) => reject(new Error(`${nome} saiu com ${codigo}`)));
  });
  return comPrazo(anunciado, 30000, `a primeira linha de ${nome}`, () => filho.kill());
}

/**
 * A private session bus whose desktop side is tests/fakes/dbus: a tray
 * watcher with its host, and a notification server that appends each
 * notification to `notificacoes` when given; resolves to { endereco, parar }.
 */
export async function iniciarBandeja({ notificacoes } = {}) {
  const barramento = await primeiraLinha('dbus-daemon', ['--session', '--nofork', '--print-address=1'], process.env);
  const endereco = barramento.linha;
  const desktop = await primeiraLinha(join(dirname(MORVIK_EXE), 'morvik-fake-sessao-dbus'),
    notificacoes ? ['--notificacoes', notificacoes] : [], { ...process.env, DBUS_SESSION_BUS_ADDRESS: endereco })
    .catch((erro) => {
      barramento.filho.kill();
      throw erro;
    });
  const parar = () => {
    desktop.filho.kill();
    barramento.filho.kill();
  };
  if (desktop.linha !== 'pronto') {
    parar();
    throw new Error(`a sessão falsa disse ${desktop.linha}`);
  }
  return { endereco, parar };
}

/** The pids of the running processes for which `filtro({ ambiente, linha })` holds: their environment's NAME=value pairs and their command line. */
export function processos(filtro) {
  const achados = [];
  for (const pid of readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      const ambiente = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
      const linha = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (filtro({ ambiente, linha })) achados.push(Number(pid));
    } catch {}
  }
  return achados;
}

/**
 * The main window as the display's window manager holds it: its id and state
 * ("Normal", "Iconic"), or null while nothing manages it.
 */
export function janelaNoGerenciador(app) {
  const env = { ...process.env, DISPLAY: app.env.DISPLAY };
  // The search ignores case, so it finds the toolkit's hidden leader window ("morvik") too.
  const ids = execFileSync('xdotool', ['search', '--all', '--name', '^Morvik$'], { env, encoding: 'utf8' }).trim().split('\n');
  for (const id of ids) {
    const estado = /window state: (\w+)/.exec(execFileSync('xprop', ['-id', id, 'WM_STATE'], { env, encoding: 'utf8' }));
    if (estado) return { id, estado: estado[1] };
  }
  return null;
}
const estadoNoGerenciador = (app) => janelaNoGerenciador(app)?.estado ?? null;

/**
 * A desktop's window manager on the run's own display (twm), once it manages
 * the main window; the caller ends it.
 */
export async function gerenciarJanelas(app) {
  const regras = join(app.env.MORVIK_E2E_PASTA, 'twmrc');
  // The virtual display has only its built-in "fixed" font.
  const fontes = ['TitleFont', 'ResizeFont', 'MenuFont', 'IconFont', 'IconManagerFont'].map((f) => `${f} "fixed"\n`).join('');
  // Alt+F4 asks the window under the pointer to close, as desktops bind it.
  writeFileSync(regras, `RandomPlacement\nNoTitle\n${fontes}"F4" = m : window|frame : f.delete\n`);
  const gerenciador = spawn('twm', ['-display', app.env.DISPLAY, '-f', regras], { stdio: 'ignore' });
  assert.equal(await esperar(() => estadoNoGerenciador(app) === 'Normal'), true, 'o twm não passou a gerenciar a janela');
  return gerenciador;
}

/**
 * Clicks the minimise button `seletor` on the display, sees the window turn
 * iconic and say so, and brings it back as a click on its entry in a
 * desktop's task list does.
 */
export async function minimizarEVoltar(app, seletor) {
  const minimizada = async () => (await invocar(app.driver, 'window:is_minimized')).ok;
  assert.equal(await minimizada(), false);
  await espiarComandos(app.driver);
  // Clicked on the display, as a hand does: a driver's click waits for a frame
  // the iconified window never draws.
  const botao = await meioNaTela(app.driver, seletor);
  xdotool(app, 'mousemove', String(botao.x), String(botao.y), 'click', '1');
  const pedidos = await esperar(async () => {
    const l = await comandosVistos(app.driver, 'window:minimize');
    return l.length ? l : null;
  });
  assert.deepEqual(pedidos.map(({ ok, erro }) => ({ ok, erro })), [{ ok: null, erro: undefined }]);
  assert.equal(await esperar(() => estadoNoGerenciador(app) === 'Iconic'), true, 'a janela não foi minimizada');
  assert.equal(await esperar(minimizada), true, 'a janela minimizada não se disse minimizada');
  xdotool(app, 'windowmap', janelaNoGerenciador(app).id);
  assert.equal(await esperar(() => estadoNoGerenciador(app) === 'Normal'), true, 'a janela não voltou');
  assert.equal(await esperar(async () => (await minimizada()) === false), true, 'a janela de volta ainda se disse minimizada');
}

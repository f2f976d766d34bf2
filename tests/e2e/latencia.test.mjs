// Typing into one pane while 20 others print without pause: the time from
// each key event to the first frame that shows its echo (p50, p95, max) and
// the longest gap between the page's frames, beside the same keys with the 20
// panes quiet. Each round runs on the application's page and then on a bare
// page in the same web view (the same terminal widget in the same boxes, fed
// the same lines at the same rates from inside the page and echoing the keys
// itself: the engine's own limit), and the medians are printed as ratios with
// the machine's load beside them. The check is that every key is echoed, in
// order, and that the other panes really were printing meanwhile. Run it on an
// optimised build for figures that mean something: MORVIK_EXE=build/release/morvik (scripts/bench does).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';

import {
  abrirPeloBridge, contarSaidaNaPagina, esperar, fimDaSaidaNaPagina, iniciar, invocar, panesDe, saidaNaPagina, xdotool,
} from './ambiente.mjs';
import { abrirPaginaPura, carga, layoutDaAplicacao, servirPaginaPura } from './pagina-pura.mjs';

const OUTROS = 20;
// One round in the test suite; scripts/bench asks for three, whose medians it prints.
const RODADAS = Number(process.env.MORVIK_RODADAS ?? 1);
const TECLAS = 'abcdefghijklmnopqrstuvwxyz0123';
// Each busy pane prints 10 lines of 61 characters every 200 ms (about 3 kB/s,
// so 60 kB/s across them), as agents streaming their answers would.
const fluxo = (n) =>
  `b=0; while :; do b=$((b+1)); seq -f "painel ${n} bloco $b linha %02g ..............................." 1 10; sleep 0.2; done\r`;

let app;
let pura;
before(async () => {
  app = await iniciar();
  pura = await servirPaginaPura();
});
after(async () => {
  await app?.parar();
  await pura?.parar();
});

const tela = (p) => app.driver.executeScript((x) => window.__morvikTerminais?.tela(x) ?? '', p);

/**
 * Splits the project's one pane across into halves, keeps the left one for
 * typing, and splits the right one breadth first, down then across, until it
 * holds `OUTROS` panes.
 */
async function dividir(pane) {
  const partir = async (alvo, dir) => {
    const r = await invocar(app.driver, 'layout_split', { target: alvo, dir });
    assert.ok(r.ok, `layout_split ${alvo}: ${r.erro}`);
    return panesDe(r.ok);
  };
  const [, direita] = await partir(pane, 'row');
  const outros = [direita];
  let fila = [direita];
  for (let nivel = 0; outros.length < OUTROS; nivel++) {
    const proxima = [];
    for (const alvo of fila) {
      if (outros.length === OUTROS) break;
      const novo = (await partir(alvo, nivel % 2 ? 'row' : 'column')).find((p) => p !== pane && !outros.includes(p));
      outros.push(novo);
      proxima.push(alvo, novo);
    }
    fila = proxima;
  }
  return [pane, ...outros];
}

const contarSaida = () => contarSaidaNaPagina(app.driver);
const saidaDe = (panes) => saidaNaPagina(app.driver, panes);

/**
 * Waits, up to `ms`, until the page draws its frames on time again
 * (`quadros` in a row with no gap over 50 ms): 21 terminals starting keep it
 * busy for a while. Whether it did is part of the figures, not a check.
 */
function esperarQuadrosEmDia(quadros = 20, ms = 15_000) {
  return app.driver.executeAsyncScript(
    (seguidos, limite, fim) => {
      const ate = performance.now() + limite;
      let n = 0;
      let ultimo = performance.now();
      const quadro = (agora) => {
        n = agora - ultimo > 50 ? 0 : n + 1;
        ultimo = agora;
        if (n >= seguidos || agora > ate) fim(n >= seguidos);
        else requestAnimationFrame(quadro);
      };
      requestAnimationFrame(quadro);
    },
    quadros,
    ms,
  );
}

/**
 * Installs in the page a record of key events, of the first frame on which
 * the pane's screen shows `linha` followed by the keys typed so far, and of
 * the gaps between frames.
 */
function medirNaPagina(pane, linha) {
  return app.driver.executeScript(
    (p, inicio) => {
      const m = { teclas: [], ecos: [], chegadas: [], maiorLacuna: 0, lacunasLongas: 0, ultimoQuadro: performance.now(), ativo: true };
      window.__e2eLatencia = m;
      const aoTeclar = (e) => {
        if (e.key.length === 1) m.teclas.push({ tecla: e.key, em: performance.now() });
      };
      window.addEventListener('keydown', aoTeclar, true);
      // When the echo of each key reaches the page, before the terminal draws it.
      let recebido = '';
      const anterior = window.__morvikEvento;
      window.__morvikEvento = (nome, payload) => {
        if (m.ativo && nome === 'pty-output' && payload?.pane === p) {
          const agora = performance.now();
          recebido += payload.text;
          let i;
          while (m.chegadas.length < m.teclas.length && (i = recebido.indexOf(m.teclas[m.chegadas.length].tecla)) >= 0) {
            m.chegadas.push(agora - m.teclas[m.chegadas.length].em);
            recebido = recebido.slice(i + 1);
          }
        }
        anterior?.(nome, payload);
      };
      m.parar = () => {
        m.ativo = false;
        window.removeEventListener('keydown', aoTeclar, true);
      };
      const quadro = (agora) => {
        if (!m.ativo) return;
        const lacuna = agora - m.ultimoQuadro;
        m.ultimoQuadro = agora;
        m.maiorLacuna = Math.max(m.maiorLacuna, lacuna);
        if (lacuna > 100) m.lacunasLongas += 1;
        if (m.ecos.length < m.teclas.length) {
          const texto = window.__morvikTerminais.tela(p) ?? '';
          let digitado = inicio + m.teclas.slice(0, m.ecos.length + 1).map((t) => t.tecla).join('');
          while (m.ecos.length < m.teclas.length && texto.includes(digitado)) {
            m.ecos.push(agora - m.teclas[m.ecos.length].em);
            digitado += m.teclas[m.ecos.length]?.tecla ?? '';
          }
        }
        requestAnimationFrame(quadro);
      };
      requestAnimationFrame(quadro);
    },
    pane,
    linha,
  );
}

/**
 * Types `TECLAS` after `linha` as a person would, 80 ms apart without waiting
 * for the echoes; the page's figures once every key has shown.
 */
async function digitarMedindo(pane, linha) {
  await app.driver.findElement(By.css(`zd-terminal[data-pane="${pane}"]`)).click();
  await app.driver.actions().sendKeys(linha).perform();
  // The screen's lines come without their trailing blanks.
  assert.ok(await esperar(async () => (await tela(pane)).includes(linha.trimEnd()), 30_000), `${linha} não apareceu`);
  await medirNaPagina(pane, linha);
  // From the display, as a keyboard types: WebDriver's own key actions hold the page's frames back while they run.
  xdotool(app, 'type', '--delay', '80', TECLAS);
  const ecoou = await esperar(
    () => app.driver.executeScript((n) => window.__e2eLatencia.ecos.length === n, TECLAS.length),
    30_000,
  );
  const m = await app.driver.executeScript(() => {
    const m = window.__e2eLatencia;
    m.parar();
    return { teclas: m.teclas.map((t) => t.tecla).join(''), ecos: m.ecos, chegadas: m.chegadas, maiorLacuna: m.maiorLacuna, lacunasLongas: m.lacunasLongas };
  });
  assert.equal(m.teclas, TECLAS);
  assert.ok(ecoou, `só ${m.ecos.length} de ${TECLAS.length} teclas ecoaram, em ordem:\n${await tela(pane)}`);
  await app.driver.actions().sendKeys(Key.ENTER).perform();
  const quantil = (valores, q) => [...valores].sort((a, b) => a - b)[Math.min(valores.length - 1, Math.floor(q * valores.length))];
  return {
    p50: quantil(m.ecos, 0.5), p95: quantil(m.ecos, 0.95), max: Math.max(...m.ecos),
    chegadaP50: quantil(m.chegadas, 0.5), chegadaP95: quantil(m.chegadas, 0.95),
    maiorLacuna: m.maiorLacuna, lacunasLongas: m.lacunasLongas,
  };
}

/** What the back end recorded of the pane's shell. */
const historicoDe = async (pane) => (await invocar(app.driver, 'pane_history', { pane }).catch(() => ({}))).ok?.text ?? '';

/** What the page drew of each pane, and the end of what its shell printed as the back end recorded it. */
async function retratos(panes) {
  const linhas = [];
  for (const p of panes) {
    const historico = await historicoDe(p);
    linhas.push(`${p} na página (fim):\n${(await tela(p)).slice(-600)}\n${p} no back end (fim):\n${JSON.stringify(historico.slice(-600))}`);
  }
  return linhas.join('\n');
}

/** The application's processes as the kernel sees them: what each waits on, and for how long it has lived. */
function processos() {
  const raiz = app.ler('morvik.pid')?.trim();
  if (!raiz) return '';
  const todos = execFileSync('ps', ['-e', '-o', 'pid=,ppid=,stat=,etimes=,wchan:28=,tty=,args='], { encoding: 'utf8' })
    .split('\n').filter(Boolean).map((l) => {
      const [pid, ppid] = l.trim().split(/\s+/);
      return { pid, ppid, l };
    });
  const nossos = new Set([raiz]);
  for (let mudou = true; mudou;) {
    mudou = false;
    for (const p of todos) {
      if (!nossos.has(p.pid) && nossos.has(p.ppid)) {
        nossos.add(p.pid);
        mudou = true;
      }
    }
  }
  return `processos (pid, pai, estado, segundos de vida, espera):\n${todos.filter((p) => nossos.has(p.pid) && p.pid !== raiz).map((p) => p.l).join('\n')}`;
}

/**
 * Called as the page starts counting the output of `ocupados`: answers
 * `semTudo(panes)`, those of `panes` whose output the back end read and the
 * page still lacks, once the page has had the time a user would give it to
 * catch up. A pane whose shell printed no more than the page shows is not
 * among them: on two busy processors the kernel leaves a runnable shell
 * unscheduled for seconds at a time (up to 30 s seen, with the process
 * runnable all along, and the same beside terminals of other programs),
 * which is the machine's and not the terminal path's.
 */
async function conferirNaAplicacao(ocupados) {
  const antes = new Map();
  for (const p of ocupados) antes.set(p, (await historicoDe(p)).slice(-240));
  const faltando = async (ps) => {
    const fins = await fimDaSaidaNaPagina(app.driver, ps);
    const sem = [];
    for (const [i, p] of ps.entries()) {
      // A pane the page got nothing from: its shell printed nothing either.
      if (!(await historicoDe(p)).endsWith(fins[i] || antes.get(p))) sem.push(p);
    }
    return sem;
  };
  return async (panes) => {
    let sem = panes;
    await esperar(async () => (sem = await faltando(sem)).length === 0, 30_000, 200);
    return sem;
  };
}

// The bare page prints from its own timers: a pane of it that printed little lacks output.
const conferirNaPura = async () => async (panes, parados = panes) => parados;

/**
 * The quiet keys, then the same keys beside the 20 panes printing, on
 * whichever page shows; `imprimir(ligar)` starts and stops them, and
 * `conferir` is that page's check of what it lacks. Answers the figures, and
 * how many panes printed little while the keys were typed.
 */
async function medirRodada(digitando, ocupados, r, imprimir, conferir) {
  const emDia = await esperarQuadrosEmDia();
  const quieto = await digitarMedindo(digitando, `: quieto${r} `);
  await contarSaida();
  const semTudo = await conferir(ocupados);
  await imprimir(true);
  // Past the echo of the command line: every busy pane is printing its blocks.
  const comecaram = await esperar(async () => (await saidaDe(ocupados)).every((n) => n > 4000), 30_000);
  if (!comecaram) {
    const contagens = await saidaDe(ocupados);
    const sem = await semTudo(ocupados.filter((_, i) => contagens[i] <= 4000));
    if (sem.length) assert.fail(`a saída destes painéis não chegou à página: ${contagens}\n${await retratos(sem)}\n${processos()}`);
  }
  const antes = await saidaDe(ocupados);
  const inicio = process.hrtime.bigint();
  const carregado = await digitarMedindo(digitando, `: carregado${r} `);
  const segundos = Number(process.hrtime.bigint() - inicio) / 1e9;
  const depois = await saidaDe(ocupados);
  const parados = ocupados.filter((_, i) => depois[i] - antes[i] < 1000);
  await imprimir(false);
  const sem = await semTudo(ocupados, parados);
  if (sem.length) {
    assert.fail(`painéis cuja saída não chegou toda à página (antes de digitar ${antes}; depois ${depois})\n${await retratos(sem)}\n${processos()}`);
  }
  const recebido = depois.reduce((s, n, i) => s + n - antes[i], 0);
  return { quieto, carregado, emDia, kBs: recebido / segundos / 1000, parados: parados.length };
}

test('keys typed into a pane while 20 others print are all echoed, and how fast', async (t) => {
  const pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', 'latencia');
  mkdirSync(pasta, { recursive: true });
  const ws = await abrirPeloBridge(app.driver, pasta);
  const panes = await dividir(ws.tabs.find((x) => x.project.id === ws.active).layout.id);
  assert.equal(new Set(panes).size, OUTROS + 1);
  const enderecoDaAplicacao = await app.driver.getCurrentUrl();
  const mostrarAplicacao = async () => {
    // The page draws the split layout once it reads the workspace again.
    await app.driver.get(enderecoDaAplicacao);
    await esperar(() => app.driver.executeScript(() => !!document.querySelector('zd-barra-topo')).catch(() => false));
    for (const p of panes) {
      assert.ok(await esperar(async () => (await tela(p)).trim() !== '', 60_000), `o painel ${p} não mostrou o shell: ${JSON.stringify(await tela(p))}`);
    }
  };
  await mostrarAplicacao();
  const [digitando, ...ocupados] = panes;
  const janela = execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--pid', app.ler('morvik.pid').trim()],
    { env: { ...process.env, DISPLAY: app.env.DISPLAY }, encoding: 'utf8' }).split('\n')[0];
  xdotool(app, 'windowfocus', '--sync', janela);
  // A short prompt keeps the typed lines on one row of the screen.
  await app.driver.findElement(By.css(`zd-terminal[data-pane="${digitando}"]`)).click();
  await app.driver.actions().sendKeys("PS1='$ '", Key.ENTER).perform();
  assert.ok(await esperar(async () => /^\$ ?$/m.test(await tela(digitando)), 30_000), await tela(digitando));
  const layout = await layoutDaAplicacao(app.driver, panes);

  const naAplicacao = async (ligar) => {
    for (const [n, p] of ocupados.entries()) {
      const r = await invocar(app.driver, 'pty_write', { pane: p, data: ligar ? fluxo(n + 1) : '\x03' });
      assert.ok(!('erro' in r), `pty_write ${p}: ${r.erro}`);
    }
  };
  const naPura = (ligar) => app.driver.executeScript((ps, l) => window.__pura.imprimir(ps, l), ocupados, ligar);
  const rodadas = { aplicacao: [], pura: [] };
  const cargas = [];
  for (let r = 0; r < RODADAS; r++) {
    if (r > 0) await mostrarAplicacao();
    const carga0 = carga();
    rodadas.aplicacao.push(await medirRodada(digitando, ocupados, r, naAplicacao, conferirNaAplicacao));
    await abrirPaginaPura(app.driver, pura.endereco(layout));
    await app.driver.executeScript((p) => window.__pura.ecoar(p), digitando);
    rodadas.pura.push(await medirRodada(digitando, ocupados, r, naPura, conferirNaPura));
    cargas.push((carga0 + carga()) / 2);
  }

  const ms = (x) => `${x.toFixed(0)} ms`;
  const mediana = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const razao = (a, b) => (b > 0 ? (a / b).toFixed(2) : 'n/a');
  const figura = (lado, estado, campo) => mediana(rodadas[lado].map((x) => x[estado][campo]));
  for (const [lado, nome] of [['aplicacao', 'page'], ['pura', 'bare page']]) {
    for (const [estado, rotulo] of [['quieto', 'quiet'], ['carregado', `${OUTROS} printing`]]) {
      const r = (campo) => rodadas[lado].map((x) => ms(x[estado][campo])).join(', ');
      t.diagnostic(`${nome}, ${rotulo}, ${RODADAS} rounds: key to echo p50 ${r('p50')}; p95 ${r('p95')}; max ${r('max')}; ` +
        `key to its echo's event p50 ${r('chegadaP50')}; p95 ${r('chegadaP95')}; longest frame gap ${r('maiorLacuna')}; gaps over 100 ms ${rodadas[lado].map((x) => x[estado].lacunasLongas).join(', ')}`);
    }
    t.diagnostic(`${nome}: the ${OUTROS} panes handed it ${rodadas[lado].map((x) => x.kBs.toFixed(0)).join(', ')} kB/s while the keys were typed` +
      `; panes that printed little meanwhile: ${rodadas[lado].map((x) => x.parados).join(', ')}` +
      (rodadas[lado].some((x) => !x.emDia) ? '; it still missed frames when the quiet keys were typed' : ''));
  }
  t.diagnostic(`load during the rounds: ${cargas.map((c) => c.toFixed(1)).join(', ')}`);
  const linha = (estado, campo) => `${ms(figura('aplicacao', estado, campo))} / ${ms(figura('pura', estado, campo))} = ${razao(figura('aplicacao', estado, campo), figura('pura', estado, campo))}`;
  t.diagnostic(`page / bare page (medians), quiet: key to echo p95 ${linha('quieto', 'p95')} (target at most 1.2), longest frame gap ${linha('quieto', 'maiorLacuna')}`);
  t.diagnostic(`page / bare page (medians), ${OUTROS} printing: key to echo p95 ${linha('carregado', 'p95')} (target at most 1.3), ` +
    `longest frame gap ${linha('carregado', 'maiorLacuna')} (target at most 1.3); load ${mediana(cargas).toFixed(1)}`);
});

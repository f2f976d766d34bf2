// Memory over a working spell, on the real executable: three projects of one
// shell pane each at rest (the idle figure), then 20 panes across the three
// printing without pause for 10 minutes (two of the projects in tabs not
// shown, and the window unmapped for two of the minutes), then 2 quiet
// minutes. Every 30 s it prints the PSS of the UI process and of each web
// view process (from /proc/<pid>/smaps_rollup) and how many blocks each pane's
// program printed meanwhile, against what the page was handed for it. A
// measurement, not a timed check (scripts/bench runs it; ctest does not); the
// check is that every program kept printing at its own rate throughout.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { execFileSync } from 'node:child_process';

import { abrirPeloBridge, contarSaidaNaPagina, esperar, iniciar, invocar, panesDe, saidaNaPagina, xdotool } from './ambiente.mjs';
import { carga } from './pagina-pura.mjs';

const PROJETOS = 3;
// Panes printing in each project: 20 across the three.
const PAINEIS = [7, 7, 6];
const PERIODO_MS = 30_000;
const IMPRIMINDO_MS = Number(process.env.MORVIK_MEMORIA_IMPRIMINDO_MS ?? 10 * 60_000);
const QUIETO_MS = Number(process.env.MORVIK_MEMORIA_QUIETO_MS ?? 2 * 60_000);
// While printing, the window is unmapped over this stretch (from its start, in ms).
const ESCONDIDA = [IMPRIMINDO_MS * 0.4, IMPRIMINDO_MS * 0.6];

let app;
before(async () => {
  app = await iniciar();
});
after(async () => {
  await app?.parar();
});

const espera = (ms) => new Promise((r) => setTimeout(r, ms));

/** The program's process and the web view's own processes under it, by pid and name. */
function processos() {
  const raiz = Number(app.ler('morvik.pid'));
  const filhos = new Map();
  for (const nome of readdirSync('/proc')) {
    if (!/^\d+$/.test(nome)) continue;
    try {
      const stat = readFileSync(`/proc/${nome}/stat`, 'utf8');
      const pai = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      filhos.set(Number(nome), { pai, comm });
    } catch {
      // Gone meanwhile.
    }
  }
  const achados = [{ pid: raiz, nome: 'ui' }];
  const visitar = (pid) => {
    for (const [filho, { pai, comm }] of filhos) {
      if (pai !== pid) continue;
      if (comm.startsWith('WebKit')) achados.push({ pid: filho, nome: comm });
      visitar(filho);
    }
  };
  visitar(raiz);
  return achados;
}

/**
 * A process's PSS and its private pages (in kB). PSS splits the shared
 * libraries' pages with whatever else maps them, so it moves with the
 * machine; the private pages are the process's own.
 */
function memoriaKb(pid) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const campo = (nome) => Number(new RegExp(`^${nome}:\\s+(\\d+) kB`, 'm').exec(rollup)[1]);
    return { pss: campo('Pss'), privada: campo('Private_Clean') + campo('Private_Dirty') };
  } catch {
    return { pss: 0, privada: 0 };
  }
}

function amostra() {
  const ps = processos().map((p) => {
    const { pss, privada } = memoriaKb(p.pid);
    return { ...p, mb: pss / 1024, privadaMb: privada / 1024 };
  });
  return { ps, total: ps.reduce((s, p) => s + p.mb, 0), privada: ps.reduce((s, p) => s + p.privadaMb, 0) };
}
const escrever = (a) => `total ${a.total.toFixed(0)} MB (${a.ps.map((p) => `${p.nome} ${p.pid} ${p.mb.toFixed(0)}`).join(', ')}), ` +
  `private ${a.privada.toFixed(0)} MB (${a.ps.map((p) => p.privadaMb.toFixed(0)).join(', ')}); load ${carga().toFixed(1)}`;

/** Waits for the idle total to settle: three samples 5 s apart within 2 MB, or a minute. */
async function emRepouso() {
  const fim = Date.now() + 60_000;
  let antes = amostra().total;
  for (;;) {
    await espera(5000);
    const agora = amostra();
    if (Math.abs(agora.total - antes) < 2 || Date.now() > fim) return agora;
    antes = agora.total;
  }
}

// Each printing pane's program counts its own blocks in a file of its own, so
// what it printed is known apart from what reached the page; the count is
// renamed into place, so a read never finds the file half written.
const fluxo = (n, arquivo) =>
  `b=0; while :; do b=$((b+1)); seq -f "painel ${n} bloco $b linha %02g ..............................." 1 10; echo $b > ${arquivo}.n; mv -f ${arquivo}.n ${arquivo}; sleep 0.2; done\r`;
const blocos = (arquivo) => (existsSync(arquivo) ? Number(readFileSync(arquivo, 'utf8').trim() || 0) : 0);

test('memory of the program and its web view over 10 minutes of 20 panes printing and 2 quiet', async (t) => {
  const contas = join(app.env.MORVIK_E2E_PASTA, 'contas');
  mkdirSync(contas, { recursive: true });
  const projetos = [];
  for (let i = 0; i < PROJETOS; i++) {
    const pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', `memoria${i}`);
    mkdirSync(pasta, { recursive: true });
    const ws = await abrirPeloBridge(app.driver, pasta);
    const tab = ws.tabs.find((x) => x.project.id === ws.active);
    projetos.push({ id: tab.project.id, pane: tab.layout.id });
    assert.ok(await esperar(() => app.driver.executeScript((p) => (window.__morvikTerminais?.tela(p) ?? '').trim() !== '', tab.layout.id), 60_000));
  }
  const repouso = await emRepouso();
  t.diagnostic(`idle, ${PROJETOS} projects of one shell pane each: ${escrever(repouso)} (target: at most 400 MB)`);

  // Each project split into its printing panes; each shown once so its terminals start, the last one stays shown.
  const ocupados = [];
  for (const [i, projeto] of projetos.entries()) {
    await invocar(app.driver, 'activate_project', { id: projeto.id });
    let alvo = projeto.pane;
    const deste = [projeto.pane];
    while (deste.length < PAINEIS[i]) {
      const r = await invocar(app.driver, 'layout_split', { target: alvo, dir: deste.length % 2 ? 'row' : 'column' });
      assert.ok(r.ok, `layout_split: ${r.erro}`);
      alvo = panesDe(r.ok).find((p) => !deste.includes(p));
      deste.push(alvo);
    }
    await app.driver.navigate().refresh();
    for (const p of deste) {
      assert.ok(await esperar(() => app.driver.executeScript((x) => (window.__morvikTerminais?.tela(x) ?? '').trim() !== '', p).catch(() => false), 60_000), `o painel ${p} não mostrou o shell`);
    }
    ocupados.push(...deste);
  }
  const antes = await emRepouso();
  t.diagnostic(`before printing, ${ocupados.length} shell panes: ${escrever(antes)}`);

  await contarSaidaNaPagina(app.driver);
  const arquivos = ocupados.map((_, n) => join(contas, `painel-${n + 1}`));
  for (const [n, p] of ocupados.entries()) {
    const r = await invocar(app.driver, 'pty_write', { pane: p, data: fluxo(n + 1, arquivos[n]) });
    assert.ok(!('erro' in r), `pty_write ${p}: ${r.erro}`);
  }
  const janela = execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--pid', app.ler('morvik.pid').trim()],
    { env: { ...process.env, DISPLAY: app.env.DISPLAY }, encoding: 'utf8' }).split('\n')[0];

  const serie = [];
  const lentos = [];
  const inicio = Date.now();
  let escondida = false;
  let contados = arquivos.map(blocos);
  for (let passo = 1; Date.now() - inicio < IMPRIMINDO_MS + QUIETO_MS; passo++) {
    const alvo = inicio + passo * PERIODO_MS;
    const imprimindo = alvo - inicio <= IMPRIMINDO_MS;
    while (Date.now() < alvo) {
      const decorrido = Date.now() - inicio;
      const esconder = decorrido >= ESCONDIDA[0] && decorrido < ESCONDIDA[1];
      if (esconder !== escondida) {
        xdotool(app, esconder ? 'windowunmap' : 'windowmap', janela);
        escondida = esconder;
      }
      await espera(Math.min(1000, Math.max(0, alvo - Date.now())));
    }
    const agora = arquivos.map(blocos);
    const porPainel = agora.map((b, i) => b - contados[i]);
    contados = agora;
    const a = amostra();
    serie.push({ ...a, imprimindo, em: (Date.now() - inicio) / 1000 });
    const pagina = (await saidaNaPagina(app.driver, ocupados)).reduce((s, n) => s + n, 0);
    t.diagnostic(`${(serie.at(-1).em).toFixed(0)} s ${imprimindo ? 'printing' : 'quiet'}${escondida ? ', window unmapped' : ''}: ${escrever(a)}; ` +
      `blocks per pane in the last 30 s min ${Math.min(...porPainel)} max ${Math.max(...porPainel)}; the page was handed ${(pagina / 1e6).toFixed(1)} MB so far`);
    // At 10 lines every 200 ms a program prints up to 150 blocks in 30 s; one held back by the terminal prints far fewer.
    if (imprimindo && passo > 1) lentos.push(...porPainel.flatMap((b, i) => (b < 60 ? [`${ocupados[i]} ${b} at ${serie.at(-1).em.toFixed(0)} s`] : [])));
    if (imprimindo && alvo - inicio + PERIODO_MS > IMPRIMINDO_MS) {
      for (const p of ocupados) await invocar(app.driver, 'pty_write', { pane: p, data: '\x03' });
    }
  }
  if (escondida) xdotool(app, 'windowmap', janela);

  const impressas = serie.filter((s) => s.imprimindo);
  for (const [campo, nome] of [['total', 'PSS'], ['privada', 'private']]) {
    const ultimos5 = impressas.slice(-10).map((s) => s[campo]);
    const depois = serie.at(-1)[campo];
    t.diagnostic(`${nome}, printing, last 5 minutes: ${Math.min(...ultimos5).toFixed(0)}–${Math.max(...ultimos5).toFixed(0)} MB, ` +
      `spread ${(100 * (Math.max(...ultimos5) / Math.min(...ultimos5) - 1)).toFixed(1)}% (target: within 5%)`);
    t.diagnostic(`${nome}, after the quiet spell ${depois.toFixed(0)} MB against ${antes[campo].toFixed(0)} MB before printing: ` +
      `${(100 * (depois / antes[campo] - 1)).toFixed(1)}% (target: within 10%)`);
  }
  assert.deepEqual(lentos, [], 'programas que imprimiram bem abaixo do seu ritmo (o terminal os segurou)');
});

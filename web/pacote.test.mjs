// The built page as the desktop library embeds it (web/dist/browser, or the
// folder MORVIK_WEB_DIST names): what it loads at start, what it leaves for the
// first time a screen shows, and the files it serves beside its code.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

const pasta = process.env.MORVIK_WEB_DIST ?? join(import.meta.dirname, 'dist', 'browser');

// Each screen the page shows on demand, by its element, then the shared
// screens that only they use.
const SOB_DEMANDA = [
  'zd-lateral-projeto', 'zd-introducao', 'zd-atalhos', 'zd-preferences', 'zd-usage', 'zd-diagnostico', 'zd-mission-bar',
  'zd-review', 'zd-consolidacao', 'zd-conflict', 'zd-recursos', 'zd-aviso-geral', 'zd-limites-barra', 'zd-limites-popover',
  'zd-avisos-popover',
];
const COMPARTILHADAS_SOB_DEMANDA = ['zd-icone-cli', 'zd-terminal-dialogo', 'zd-diff'];

function lerModulos() {
  assert.ok(existsSync(join(pasta, 'index.html')), `no built page in ${pasta}: build the web project first`);
  return new Map(readdirSync(pasta).filter((f) => f.endsWith('.js')).map((f) => [f, readFileSync(join(pasta, f), 'utf8')]));
}

/** Modules a module imports as it loads (`import … from "./x.js"`, `import "./x.js"`), not the `import("./x.js")` it runs later. */
function importadosAoCarregar(codigo) {
  return [...codigo.matchAll(/(?<![\w$.])import\s*(?:[\w$*{][^"'()]*?from\s*)?["']\.\/([^"']+\.js)["']/g)].map((m) => m[1]);
}

/** The main module and everything it pulls in before the page runs. */
function carregadosNoInicio(modulos) {
  const principal = [...modulos.keys()].filter((f) => /^main-[\w-]{8}\.js$/.test(f));
  assert.equal(principal.length, 1, `main modules: ${principal}`);
  const vistos = new Set();
  const fila = [...principal];
  while (fila.length) {
    const f = fila.pop();
    if (vistos.has(f)) continue;
    assert.ok(modulos.has(f), `${f} is imported but not in the bundle`);
    vistos.add(f);
    fila.push(...importadosAoCarregar(modulos.get(f)));
  }
  return vistos;
}

/** The one module that defines the component of that element. */
function moduloDe(modulos, elemento) {
  const donos = [...modulos].filter(([, codigo]) => codigo.includes(`selectors:[["${elemento}"]]`)).map(([f]) => f);
  assert.equal(donos.length, 1, `${elemento} is defined in ${donos.length} modules: ${donos}`);
  return donos[0];
}

test('the import reader tells a module\'s imports from the ones it runs later', () => {
  const codigo = 'import{a as b,c}from"./chunk-AAAA1111.js";import"./chunk-BBBB2222.js";import*as d from"./chunk-CCCC3333.js";'
    + 'var e=()=>import("./chunk-DDDD4444.js").then(m=>m.X);x.import("./chunk-EEEE5555.js");';
  assert.deepEqual(importadosAoCarregar(codigo), ['chunk-AAAA1111.js', 'chunk-BBBB2222.js', 'chunk-CCCC3333.js']);
});

test('every screen shown on demand comes in a module of its own that the page neither loads nor preloads at start', () => {
  const modulos = lerModulos();
  const noInicio = carregadosNoInicio(modulos);
  const pagina = readFileSync(join(pasta, 'index.html'), 'utf8');
  const preCarregados = [...pagina.matchAll(/<link rel="modulepreload" href="([^"]+)"/g)].map((m) => m[1]);
  assert.ok(preCarregados.length > 0, 'the page preloads nothing: the reader no longer matches the build');
  for (const f of preCarregados) assert.ok(noInicio.has(f), `${f} is preloaded but not imported at start`);

  const deCadaTela = SOB_DEMANDA.map((elemento) => moduloDe(modulos, elemento));
  assert.equal(new Set(deCadaTela).size, SOB_DEMANDA.length, `screens sharing a module: ${deCadaTela}`);
  const cedo = [...SOB_DEMANDA, ...COMPARTILHADAS_SOB_DEMANDA].filter((elemento) => noInicio.has(moduloDe(modulos, elemento)));
  assert.deepEqual(cedo, []);
  // Each of them is still loaded by a module that asks for it.
  const pedidos = [...modulos.values()].flatMap((codigo) => [...codigo.matchAll(/import\(["']\.\/([^"']+\.js)["']\)/g)].map((m) => m[1]));
  assert.deepEqual(deCadaTela.filter((f) => !pedidos.includes(f)), []);
});

test('the fonts and their licence are served where the page and the licence name them', () => {
  assert.deepEqual(readdirSync(join(pasta, 'fontes')).sort(), ['Geist-Variable.woff2', 'GeistMono-Variable.woff2', 'OFL-Geist.txt']);
  assert.equal(readFileSync(join(pasta, 'fontes', 'OFL-Geist.txt'), 'utf8'),
    readFileSync(join(import.meta.dirname, 'node_modules', 'geist', 'LICENSE.txt'), 'utf8'));
});

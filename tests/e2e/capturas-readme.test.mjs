// The README's pictures, taken from the real window at 1280×800 with the
// stand-in agents: a project with three agent panes, then a mission of three
// tasks with one in review and two at work. They land among the artefacts as
// readme-paineis.png and readme-missao.png; scripts/capturas copies them into
// docs/imagens.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { By } from 'selenium-webdriver';

import { abrirPeloBridge, esperar, fotografar, iniciar, invocar, panesDe } from './ambiente.mjs';
import { LONGO, Tela } from './missao-na-tela.mjs';

const FAKES = join(dirname(fileURLToPath(import.meta.url)), '../fakes');
const ESC = '\x1b';
const negrito = (t) => `${ESC}[1m${t}${ESC}[0m`;
const tenue = (t) => `${ESC}[2m${t}${ESC}[0m`;
const verde = (t) => `${ESC}[32m${t}${ESC}[0m`;
const ciano = (t) => `${ESC}[36m${t}${ESC}[0m`;
const REGUA = '─'.repeat(40);

let tela;
before(async () => {
  const falsos = mkdtempSync(join(tmpdir(), 'morvik-e2e-capturas-'));
  // English texts, as the README is written in English.
  const app = await iniciar({
    env: { PATH: `${FAKES}/agents/bin:${process.env.PATH}`, MORVIK_FAKE_AGENT_DIR: falsos, LANGUAGE: 'en_US' },
  });
  await app.driver.manage().window().setRect({ width: 1280, height: 800 });
  const pasta = join(app.env.HOME, 'code', 'loja-online');
  tela = new Tela(app, falsos, pasta, null, (...args) => execFileSync('git', args, { cwd: pasta, encoding: 'utf8' }));
  lojaOnline(tela);
});
after(async () => {
  // It removes the fake agents' folder too.
  await tela?.parar();
});

/** A small shop's repository with one commit. */
function lojaOnline({ pasta, git }) {
  const arquivos = {
    'README.md': '# loja-online\n\nA small shop: catalogue, cart and checkout.\n',
    'package.json': `${JSON.stringify({ name: 'loja-online', version: '0.4.0', private: true, scripts: { test: 'node --test test/' } }, null, 2)}\n`,
    'src/api/produtos.js': 'exports.listar = (produtos) => produtos;\n',
    'src/web/catalogo.js': 'exports.mostrar = (produtos) => produtos.map((p) => p.nome);\n',
    'test/produtos.test.js': "const test = require('node:test');\ntest('lists', () => {});\n",
    '.gitignore': ['node_modules/', '.morvik/worktrees/', '.morvik/missoes/', '.morvik/anexos/', '.morvik/browser/', '.morvik/recursos/', ''].join('\n'),
  };
  for (const [nome, conteudo] of Object.entries(arquivos)) {
    mkdirSync(dirname(join(pasta, nome)), { recursive: true });
    writeFileSync(join(pasta, nome), conteudo);
  }
  git('init', '-q', '-b', 'main');
  git('config', 'user.name', 'Ana Souza');
  git('config', 'user.email', 'ana@exemplo.invalid');
  git('add', '.');
  git('commit', '-q', '-m', 'Catalogue and cart');
}

/** The fake agent of `registro` prints `linhas` and then waits at its input box. */
function painel(registro, linhas) {
  tela.cenario(registro, ['raw', ...linhas.map((l) => `print ${l}`), 'idle']);
}

/**
 * The same for Codex, whose stand-in's own box line names its fake model and
 * folder: the box is drawn here, with the report that it takes input, and the
 * agent then waits without reading.
 */
function painelCodex(linhas) {
  tela.cenario('codex', ['raw', ...linhas.map((l) => `print ${l}`), 'print › Ask Codex to do anything', 'print ',
    `print ${ESC}]7501;state=idle:app=codex${ESC}\\  gpt-6-sol medium · ~/code/loja-online`, 'wait-for nunca']);
}

/** Waits until the pane's screen holds `texto`. */
async function telaCom(pane, texto) {
  const ler = () => tela.js((p) => window.__morvikTerminais?.tela(p) ?? '', pane);
  assert.ok(await esperar(async () => (await ler()).includes(texto), LONGO), `sem "${texto}" no painel ${pane}:\n${await ler()}`);
}

const CLAUDE = [
  negrito('> Add a product search filtered by price'),
  '',
  `${verde('●')} I'll look at how the product routes are built first.`,
  '',
  `${verde('●')} ${negrito('Read')}(src/api/produtos.js)`,
  tenue('  └ Read 1 line'),
  '',
  `${verde('●')} ${negrito('Update')}(src/api/produtos.js)`,
  tenue('  └ Added buscar(produtos, { q, min, max }), 14 lines'),
  '',
  `${verde('●')} ${negrito('Bash')}(npm test)`,
  tenue('  └ ✔ lists (0.4 ms)'),
  tenue('    ℹ tests 1 · pass 1 · fail 0'),
  '',
  `${verde('●')} The search is in place: ${ciano('buscar')} matches the name and keeps`,
  '  products whose price lies between min and max.',
  '',
];
const CODEX = [
  negrito('› Why is the cart total off for three items at 19.90?'),
  '',
  `${ciano('•')} The total adds floats: 3 × 19.90 gives 59.699999…`,
  '  Summing cents as integers and formatting once fixes it.',
  '',
  `${ciano('•')} Proposed change: keep prices in cents (1990) and`,
  '  divide by 100 only where they are shown.',
  '',
];
const OPENCODE = [
  negrito('  Write tests for the checkout flow'),
  '',
  `  ${ciano('→')} Read test/produtos.test.js`,
  `  ${ciano('→')} Write test/checkout.test.js`,
  tenue('    + empty cart cannot check out'),
  tenue('    + total is the sum of the lines'),
  '',
  `  ${verde('✔')} 3 tests written; npm test passes.`,
  '',
];

test('a project with three agent panes, Claude Code, Codex and OpenCode side by side', async () => {
  painel('claude', CLAUDE);
  painelCodex(CODEX);
  painel('opencode', OPENCODE);
  const ws = await abrirPeloBridge(tela.app.driver, tela.pasta);
  const primeiro = ws.tabs.find((x) => x.project.id === ws.active).layout.id;
  const vistos = new Set([primeiro]);
  const dividir = async (target, dir) => {
    const r = await invocar(tela.app.driver, 'layout_split', { target, dir });
    assert.ok(r.ok, `layout_split: ${r.erro}`);
    const novo = panesDe(r.ok).find((p) => !vistos.has(p));
    vistos.add(novo);
    return novo;
  };
  const segundo = await dividir(primeiro, 'row');
  const terceiro = await dividir(segundo, 'column');
  for (const [pane, agent] of [[primeiro, 'claude'], [segundo, 'codex'], [terceiro, 'opencode']]) {
    const r = await invocar(tela.app.driver, 'pane_set_agent', { pane, agent });
    assert.ok(r.ok, `pane_set_agent ${agent}: ${r.erro}`);
  }
  // The shell reads the layout at start.
  await tela.app.driver.navigate().refresh();
  await telaCom(primeiro, 'between min and max');
  await telaCom(segundo, 'only where they are shown');
  await telaCom(terceiro, 'npm test passes');
  // Each agent waits at its drawn input box.
  for (const pane of [primeiro, segundo, terceiro]) {
    assert.ok(await esperar(() => tela.js((p) => document.querySelector(`zd-terminal[data-pane="${p}"]`)?.closest('zd-painel')?.dataset.state === 'idle', pane), LONGO),
      `o painel ${pane} não ficou pronto`);
  }
  await fotografar(tela.app.driver, 'readme-paineis.png');
});

const PLANO = {
  tarefas: [
    { id: 1, titulo: 'Search endpoint', descricao: 'Add buscar(produtos, { q, min, max }) to src/api/produtos.js', agente: 'claude',
      depende_de: [], area: ['src/api/busca.js'], aceite: 'node --check src/api/busca.js' },
    { id: 2, titulo: 'Price filter on the catalogue page', descricao: 'Two price fields above the list call the search', agente: 'codex',
      depende_de: [1], area: ['src/web/catalogo.js'], aceite: 'node --check src/web/catalogo.js' },
    { id: 3, titulo: 'Search tests', descricao: 'Cover name, minimum and maximum price', agente: 'opencode',
      depende_de: [], area: ['test/busca.test.js'], aceite: 'npm test' },
  ],
  recursos: [],
  aceite_final: 'npm test',
};

/** A task's agent takes its prompt, clears its screen and shows `linhas` at work. */
function tarefa(registro, linhas, depois, caixa) {
  tela.cenario(registro, ['raw', 'until tarefa.json', `print ${ESC}[2J${ESC}[H`, ...linhas.map((l) => `print ${l}`), ...depois,
    ...caixa.map((l) => `print ${l}`), 'idle']);
}

test('a mission of three tasks: one in review, two at work in their worktrees', async () => {
  const { driver } = tela.app;
  const missao = await tela.novaMissao();
  tela.maestro(missao, PLANO);
  tarefa('claude.tarefa-1', [
    `${verde('●')} ${negrito('Write')}(src/api/busca.js)`,
    tenue('  └ Wrote 9 lines'),
  ], ['commit src/api/busca.js exports.buscar = (produtos, { q = \'\', min = 0, max = Infinity } = {}) => produtos.filter((p) => p.nome.includes(q) && p.preco >= min && p.preco <= max);',
    `result ${JSON.stringify({ status: 'pronta', resumo: 'buscar() in src/api/busca.js' })}`, 'exit 0'], []);
  tarefa('codex.tarefa-2', [
    `${ciano('•')} Explored`,
    tenue('  └ Read src/web/catalogo.js, src/api/busca.js'),
    '',
    `${ciano('•')} Adding two price fields above the product list; each`,
    `  change calls ${ciano('buscar')} with the typed range.`,
    '',
    `${ciano('•')} Edited src/web/catalogo.js ${verde('(+18 -2)')}`,
    '',
    tenue('  Working (42s · esc to interrupt)'),
  ], [], ['', '› ']);
  tarefa('opencode.tarefa-3', [
    `  ${ciano('→')} Read src/api/produtos.js`,
    `  ${ciano('→')} Write test/busca.test.js`,
    tenue('    + finds products by name'),
    tenue('    + keeps the minimum and maximum price'),
  ], [], ['', '  ┃  Ask anything…']);
  await tela.teclas('Add product search with a price filter to the catalogue');
  await tela.clicar('Plan', 'zd-mission');
  await tela.estadoDaMissao('Plan ready');
  await tela.clicar('Run plan', 'zd-plan-editor');
  await tela.estadoDaMissao('Running');
  await tela.tarefaEm(1, 'em_revisao');
  await tela.tarefaEm(2, 'trabalhando');
  await tela.tarefaEm(3, 'trabalhando');
  await tela.verTexto(`${tela.linhaDaTarefa(1)} [data-resultado]`, /acceptance passed/);
  await driver.findElement(By.css(`${tela.linhaDaTarefa(2)} > button`)).click();
  const painel2 = (await tela.missaoNoBackEnd(missao)).tarefas.find((t) => t.id === 2).painel;
  await telaCom(painel2, 'esc to interrupt');
  await fotografar(driver, 'readme-missao.png');
});

// Usage and limits on the real executable: the fake Claude Code answers its
// usage screen in a hidden terminal and a Codex session log gives Codex's
// windows; the status bar shows the allowance left, the popover lists every
// agent, the preferences hide one from the bar; the usage screen reads a
// Claude Code log from the home into its table and chart, and stores a price
// typed with a decimal comma; the bell counts the warnings of the last day
// until their list is opened.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';

import { abrirPeloBridge, comandosVistos, esperar, espiarComandos, fotografar, iniciar, invocar } from './ambiente.mjs';

const FALSOS = join(dirname(fileURLToPath(import.meta.url)), '../fakes/agents');

let app;
let raiz;

function escrever(caminho, texto) {
  mkdirSync(dirname(caminho), { recursive: true });
  writeFileSync(caminho, texto);
}

before(async () => {
  raiz = mkdtempSync(join(tmpdir(), 'morvik-e2e-uso-'));
  const casa = join(raiz, 'casa');
  const falsos = join(raiz, 'falsos');
  escrever(join(falsos, 'claude.scenario'), ['raw', 'print Claude Code (fake)', 'probe'].join('\n'));
  escrever(join(falsos, 'agy.scenario'), 'exit 1\n');
  escrever(join(falsos, 'claude.usage'), [
    '  Current session', '  ████▌     43% used', '  Resets 3pm (UTC)', '',
    '  Current week (all models)', '  ██        12.5% used', '  Resets Jun 14 at 9am (UTC)', '',
  ].join('\n'));
  const agora = Math.floor(Date.now() / 1000);
  escrever(join(casa, '.codex/sessions/2026/01/02/rollout-a.jsonl'), `${JSON.stringify({
    type: 'event_msg',
    payload: { type: 'token_count', rate_limits: {
      primary: { used_percent: 90, window_minutes: 300, resets_at: agora + 3600 },
      secondary: { used_percent: 40, window_minutes: 10080, resets_at: agora + 86400 }, plan_type: 'plus',
    } },
  })}\n`);
  const quando = new Date(Date.now() - 3_600_000).toISOString();
  const mensagem = (id, model, usage) =>
    JSON.stringify({ type: 'assistant', cwd: join(raiz, 'projetos/eco'), timestamp: quando, message: { id, model, usage } });
  escrever(join(casa, '.claude/projects/eco/sessao.jsonl'), [
    mensagem('msg_1', 'claude-sonnet-5', { input_tokens: 1_000_000, output_tokens: 100_000 }),
    mensagem('msg_2', 'modelo-sem-preco', { input_tokens: 1_000, output_tokens: 10 }),
  ].join('\n') + '\n');
  app = await iniciar({ casa: raiz, env: { PATH: `${FALSOS}/bin:${process.env.PATH}`, MORVIK_FAKE_AGENT_DIR: falsos } });
  const pasta = join(raiz, 'projetos/eco');
  mkdirSync(pasta, { recursive: true });
  await abrirPeloBridge(app.driver, pasta);
});
after(async () => {
  await app?.parar();
});

const executar = (f, ...a) => app.driver.executeScript(f, ...a);
const rotulo = (css) => executar((s) => document.querySelector(s)?.getAttribute('aria-label') ?? null, css);
const existe = (css) => executar((s) => document.querySelector(s) !== null, css);
const celulas = (css) => executar((s) => [...document.querySelectorAll(`${s} td`)].map((c) => c.textContent.replace(/\s+/g, ' ').trim()), css);
const textoDe = (css) => executar((s) => document.querySelector(s)?.textContent?.replace(/\s+/g, ' ').trim() ?? null, css);

const foto = (nome) => fotografar(app.driver, nome);

/** A reload; scripts sent while the old page goes away fail, so they are tried again. */
async function recarregar() {
  await app.driver.navigate().refresh();
  assert.ok(await esperar(() => existe('zd-barra-status [data-testid="sino"]').catch(() => false), 30000));
}

async function pelaPaleta(comando) {
  await app.driver.findElement(By.css('zd-barra-topo [aria-label="Paleta de comandos"]')).click();
  const busca = await esperar(() => app.driver.findElements(By.css('[data-testid="paleta-busca"]')).then((l) => l[0]));
  await busca.sendKeys(comando, Key.ENTER);
}

test('the status bar shows what is left, the popover lists every agent, and hiding Codex takes it off the bar', async () => {
  // The refresher reads both agents at start: 43 % of Claude Code's session is used.
  const claude = 'zd-limites-barra [data-limite="claude"]';
  assert.match(await esperar(async () => {
    const r = await rotulo(claude);
    return r && /\d+% restante/.test(r) ? r : null;
  }, 90000) ?? 'sem leitura', /^Limites do Claude Code: 57% restante/);
  assert.match(await rotulo('zd-limites-barra [data-limite="codex"]'), /^Limites do Codex: 10% restante/);

  await app.driver.findElement(By.css(claude)).click();
  assert.ok(await esperar(() => existe('zd-limites-popover [role="dialog"]')));
  assert.deepEqual(await executar(() => [...document.querySelectorAll('zd-limites-popover li[data-provedor]')].map((l) => l.dataset.provedor)),
    ['claude', 'codex', 'antigravity', 'opencode']);
  assert.match(await textoDe('zd-limites-popover li[data-provedor="claude"]'), /43% usado/);
  await foto('limites-popover.png');

  // A refresh asked in the same second as the last read ended is answered from that read at once, and a
  // double click would then ask twice; past that second the first click's read is still running at the second.
  await new Promise((r) => setTimeout(r, 1100));
  await espiarComandos(app.driver);
  const atualizar = await app.driver.findElement(By.css('zd-limites-popover [data-atualizar="claude"]'));
  await app.driver.actions().doubleClick(atualizar).perform();
  assert.ok(await esperar(async () => (await comandosVistos(app.driver, 'limites_atualizar')).length > 0, 90000));
  assert.ok(await esperar(() => executar(() => !document.querySelector('zd-limites-popover [data-atualizar="claude"]').disabled), 90000));
  const pedidos = await comandosVistos(app.driver, 'limites_atualizar');
  assert.deepEqual(pedidos.map((c) => [c.args, Array.isArray(c.ok)]), [[{ provedor: 'claude' }, true]]);

  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  assert.ok(await esperar(async () => !(await existe('zd-limites-popover'))));

  await pelaPaleta('Preferências');
  const chave = '#prefs-limites [aria-label="Mostrar Codex na barra"]';
  assert.ok(await esperar(() => executar((s) => document.querySelector(s)?.disabled === false, chave)));
  await app.driver.findElement(By.css(chave)).click();
  assert.ok(await esperar(async () => !(await existe('zd-limites-barra [data-limite="codex"]'))));
  assert.ok(await existe(claude));
  assert.deepEqual((await invocar(app.driver, 'limites_config_ler')).ok.ocultos, ['codex']);
  await foto('limites-preferencias.png');
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  assert.ok(await esperar(async () => !(await existe('zd-preferences'))));
});

test('the usage screen shows the ledger as chart and table, and a price typed with a comma is stored as a number', async () => {
  await pelaPaleta('Uso e custo');
  assert.ok(await esperar(() => existe('zd-usage [data-tabela-uso]'), 30000));
  const agrupar = await app.driver.findElement(By.css('zd-usage select[aria-label="Agrupar por"]'));
  await agrupar.findElement(By.css('option[value="modelo"]')).click();
  const linha = 'zd-usage tr[data-chave="claude-sonnet-5"]';
  assert.ok(await esperar(() => existe(linha)));
  assert.deepEqual((await celulas(linha)).slice(0, 5), ['claude-sonnet-5', '1.000.000', '100.000', '0', 'US$ 3,00']);
  assert.deepEqual((await celulas('zd-usage tr[data-chave="modelo-sem-preco"]')).slice(0, 5), ['modelo-sem-preco', '1.000', '10', '0', 'sem preço']);
  assert.deepEqual((await celulas('zd-usage tr[data-total]')).slice(0, 5), ['total', '1.001.000', '100.010', '0', 'US$ 3,00 parcial']);

  const grafico = 'zd-usage canvas[data-grafico-uso]';
  assert.equal(await rotulo(grafico), 'Gráfico do custo equivalente por modelo: 2 barras, total US$ 3,00');
  const pintados = () => executar((s) => {
    const c = document.querySelector(s);
    const { data } = c.getContext('2d').getImageData(0, 0, c.width, c.height);
    let n = 0;
    for (let i = 3; i < data.length; i += 4) if (data[i] > 0) n++;
    return n;
  }, grafico);
  assert.ok(await esperar(async () => (await pintados()) > 500), 'o gráfico não desenhou');
  await foto('uso-grafico-tabela.png');

  await app.driver.findElement(By.xpath('//zd-usage//button[normalize-space()="Preços"]')).click();
  const campo = 'zd-precos [aria-label="cache lido claude-sonnet-5"]';
  assert.ok(await esperar(() => existe(campo)));
  const entrada = await app.driver.findElement(By.css(campo));
  await entrada.clear();
  await entrada.sendKeys('0,35');
  await app.driver.findElement(By.css('zd-precos [aria-label="Salvar claude-sonnet-5"]')).click();
  const guardado = await esperar(async () => {
    const precos = (await invocar(app.driver, 'uso_precos')).ok ?? [];
    const p = precos.find((x) => x.modelo === 'claude-sonnet-5');
    return p && p.cache_lido !== 0.2 ? p : null;
  });
  assert.equal(guardado?.cache_lido, 0.35);
  assert.equal(await executar(() => document.querySelector('zd-precos [role="alert"]')?.textContent ?? null), null);
  await foto('uso-precos.png');

  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  assert.ok(await esperar(async () => !(await existe('zd-usage'))));
});

test('the bell counts the last day’s warnings until their list is opened, and keeps them seen after a reload', async () => {
  const agora = Math.floor(Date.now() / 1000);
  const banco = join(raiz, 'casa/.config/com.morvik.app/morvik.db');
  execFileSync('sqlite3', [banco, `INSERT INTO uso_aviso (provedor, janela, limite, reinicia_em, avisado_em) VALUES
    ('codex', '5h', '80', ${agora + 3600}, ${agora - 120}), ('claude', 'semanal', 'ritmada', ${agora + 86400}, ${agora - 60}),
    ('claude', '5h', '95', ${agora}, ${agora - 2 * 86400});`]);
  await recarregar();
  const contador = '[data-testid="sino-contador"]';
  assert.equal(await esperar(() => textoDe(contador).catch(() => null), 30000), '2');
  assert.equal(await esperar(() => rotulo('[data-testid="sino"]').catch(() => null)), '2 alertas de uso nas últimas 24h. Abre a lista.');

  await app.driver.findElement(By.css('[data-testid="sino"]')).click();
  assert.ok(await esperar(() => existe('zd-avisos-popover [role="dialog"]')));
  const avisos = await executar(() => [...document.querySelectorAll('zd-avisos-popover [data-aviso]')].map((a) => a.innerText.replace(/\s+/g, ' ').trim()));
  assert.equal(avisos.length, 2);
  // A warning from before midnight shows its day too.
  assert.match(avisos[0], /^Claude Code · Semana (\d\d\/\d\d )?\d\d:\d\d Ritmo alto: nesse passo, acaba antes de renovar\.$/);
  assert.match(avisos[1], /^Codex · 5 h (\d\d\/\d\d )?\d\d:\d\d Passou de 80% de uso\.$/);
  assert.equal(await existe(contador), false);
  await foto('avisos-popover.png');
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  assert.ok(await esperar(() => executar(() => document.activeElement?.matches('[data-testid="sino"]') ?? false)));

  await recarregar();
  assert.ok(await esperar(() => rotulo('[data-testid="sino"]').then((r) => r?.startsWith('2 alertas'), () => false), 30000));
  assert.equal(await existe(contador), false);
});

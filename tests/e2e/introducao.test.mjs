// The first start on the real executable: the introduction at start, the
// assistants with their installed state, installing them through a fake npm
// and signing in to each in the screen's own terminal, the example project
// opening with the installed assistant, and later starts without it.
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';

import { esperar, fotografar, iniciar, invocar } from './ambiente.mjs';

const FALSOS = join(dirname(fileURLToPath(import.meta.url)), '../fakes');

let app;
let raiz;
let env;
before(async () => {
  // Only the fake codex and npm are on the path at first; the fake npm puts
  // what it installs beside them.
  raiz = mkdtempSync(join(tmpdir(), 'morvik-e2e-intro-'));
  const pasta = (nome) => {
    mkdirSync(join(raiz, nome), { recursive: true });
    return join(raiz, nome);
  };
  const bin = pasta('bin');
  symlinkSync(join(FALSOS, 'agents/bin/codex'), join(bin, 'codex'));
  symlinkSync(join(FALSOS, 'npm/npm'), join(bin, 'npm'));
  env = {
    PATH: `${bin}:${process.env.PATH}`,
    MORVIK_FAKE_AGENT_DIR: pasta('agentes'),
    MORVIK_FAKE_NPM_DIR: pasta('npm'),
  };
  copyFileSync(join(FALSOS, 'agents/cenarios/codex-login'), join(env.MORVIK_FAKE_AGENT_DIR, 'codex.scenario'));
  app = await iniciar({ env });
});
after(async () => {
  await app?.parar();
  if (raiz) rmSync(raiz, { recursive: true, force: true });
});

const npm = (...passos) => writeFileSync(join(env.MORVIK_FAKE_NPM_DIR, 'npm.scenario'), `${passos.join('\n')}\n`);
const tela = (pane) => app.driver.executeScript((x) => window.__morvikTerminais?.tela(x) ?? '', pane);
const visivel = (pane) => app.driver.executeScript((x) => window.__morvikTerminais?.visivel(x) ?? '', pane);
async function verNaTela(pane, padrao) {
  const achou = await esperar(async () => padrao.test(await tela(pane)));
  assert.ok(achou, `esperava ${padrao} na tela de ${pane}:\n${await tela(pane)}`);
}
/** Whether every element is there and inside the window, top to bottom. */
const naJanela = (...css) => app.driver.executeScript((seletores) => seletores.every((s) => {
  const r = document.querySelector(s)?.getBoundingClientRect();
  return !!r && r.top >= 0 && r.bottom <= window.innerHeight;
}), css);
const existe = (css) => app.driver.executeScript((s) => !!document.querySelector(s), css);
const textoDe = (css) => app.driver.executeScript((s) => document.querySelector(s)?.textContent.replace(/\s+/g, ' ').trim() ?? null, css);
async function clicar(css) {
  const el = await esperar(() => app.driver.findElements(By.css(css)).then((l) => l[0]));
  assert.ok(el, `nada em ${css}`);
  await el.click();
}
async function linhas() {
  return app.driver.executeScript(() => [...document.querySelectorAll('[data-assistente]')].map((li) => ({
    id: li.dataset.assistente,
    situacao: li.querySelector('[data-situacao]').textContent.trim(),
    acao: li.querySelector('[data-acao]').textContent.trim(),
  })));
}
const situacaoDe = async (id) => (await linhas()).find((l) => l.id === id)?.situacao;
async function paleta(busca) {
  await clicar('zd-barra-topo [aria-label="Paleta de comandos"]');
  const campo = await esperar(() => app.driver.findElements(By.css('[data-testid="paleta-busca"]')).then((l) => l[0]));
  await campo.sendKeys(busca, Key.ENTER);
}

test('a new user sees the assistants, installs them, signs in to each and lands in the example project', async () => {
  assert.ok(await esperar(() => existe('zd-introducao')), 'a introdução não abriu no primeiro início');
  assert.equal(await textoDe('zd-introducao [data-passo]'), '1 de 3');
  await clicar('zd-introducao [data-comecar]');

  assert.ok(await esperar(async () => (await linhas()).length === 4));
  assert.deepEqual(await linhas(), [
    { id: 'claude', situacao: 'Não encontrado', acao: 'Instalar' },
    { id: 'codex', situacao: 'Instalado', acao: 'Entrar' },
    { id: 'opencode', situacao: 'Não encontrado', acao: 'Instalar' },
    { id: 'antigravity', situacao: 'Não encontrado', acao: 'Instalação manual' },
  ]);
  assert.equal(await textoDe('[data-assistente="antigravity"] [data-motivo]'),
    'Ainda não há instalação automática para este assistente. Página de instalação');
  assert.match(await app.driver.executeScript(() =>
    document.querySelector('[data-assistente="antigravity"] [data-motivo] a').getAttribute('href')), /^https:\/\//);
  await fotografar(app.driver, 'introducao-assistentes.png');

  // An install that fails keeps its terminal and offers the ways out.
  npm('print primeira tentativa', 'quiet 5000', 'print npm ERR! code EACCES', 'exit 1');
  await clicar('[data-assistente="claude"] [data-acao]');
  assert.equal(await textoDe('[data-confirmar] p'), 'Rodar este comando para instalar Claude Code?');
  assert.equal(await textoDe('[data-confirmar] code'), 'npm install -g @anthropic-ai/claude-code');
  await clicar('[data-confirmar] [data-rodar]');
  assert.ok(await esperar(() => existe('[data-rodando]')), 'faltou a nota de que a instalação roda');
  await verNaTela('assistente-claude-instalar', /primeira tentativa/);
  assert.ok(await esperar(() => existe('[data-nao-deu-certo]')), 'a falha da instalação não apareceu');
  assert.equal(await textoDe('[data-nao-deu-certo]'), 'Não deu certo. Veja o painel ou use a instalação manual.');
  assert.deepEqual(await app.driver.executeScript(() =>
    [...document.querySelectorAll('[data-nao-deu-certo] + div > *')].map((e) => e.textContent.trim())),
  ['Tentar de novo', 'Fechar painel', 'Instalação manual']);
  assert.ok(await esperar(() => naJanela('[data-nao-deu-certo]', '[data-tentar]', '[data-nao-deu-certo] + div > :last-child')),
    'o resultado da instalação e seus botões ficaram fora da janela');
  await verNaTela('assistente-claude-instalar', /npm ERR! code EACCES/);

  // Trying again shows only the new run; one that links nothing is not found afterwards.
  npm('print segunda tentativa', 'quiet 3000', 'exit 0');
  await clicar('[data-tentar]');
  await verNaTela('assistente-claude-instalar', /segunda tentativa/);
  assert.doesNotMatch(await tela('assistente-claude-instalar'), /primeira tentativa/);
  assert.ok(await esperar(() => existe('[data-nao-achou]')), 'faltou o aviso de instalado mas não encontrado');
  assert.equal(await textoDe('[data-nao-achou]'), 'Instalado, mas o Morvik não o encontrou. Feche e abra o app.');

  npm('print terceira tentativa', `link ${join(raiz, 'bin')}`, 'quiet 3000', 'exit 0');
  await clicar('[data-assistente="claude"] [data-acao]');
  await clicar('[data-confirmar] [data-rodar]');
  assert.equal(await esperar(async () => ((await situacaoDe('claude')) === 'Instalado' ? 'Instalado' : null)), 'Instalado');
  assert.equal(await existe('[data-nao-achou]'), false);
  assert.deepEqual(readFileSync(join(env.MORVIK_FAKE_NPM_DIR, 'npm.argv'), 'utf8').trim().split('\n'),
    Array(3).fill('install -g @anthropic-ai/claude-code'));

  // Signing in runs the assistant's own command; Escape typed there reaches it.
  await clicar('[data-assistente="codex"] [data-acao]');
  await verNaTela('assistente-codex-entrar', /Starting local login server/);
  assert.equal(await textoDe('[data-assistente="codex"] [data-ja-entrou]'), 'Se já entrou, pode pular.');
  await clicar('zd-terminal[data-pane="assistente-codex-entrar"]');
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  await app.driver.actions().sendKeys(Key.ENTER).perform();
  assert.ok(await esperar(async () => !(await existe('[data-ja-entrou]'))), 'o login do Codex não terminou');
  assert.equal(await esperar(() => textoDe('[data-resultado]')), 'Login feito no Codex.');
  assert.ok(await esperar(() => naJanela('[data-resultado]', '[data-fechar-painel]')), 'o resultado do login ficou fora da janela');
  assert.equal(await existe('zd-introducao'), true);
  assert.equal(readFileSync(join(env.MORVIK_FAKE_AGENT_DIR, 'codex.argv'), 'utf8'), 'login\0');

  // An install over at once still shows what it printed and how it ended.
  npm('print npm ERR! code EACCES', 'exit 1');
  await clicar('[data-assistente="opencode"] [data-acao]');
  await clicar('[data-confirmar] [data-rodar]');
  assert.ok(await esperar(() => existe('[data-nao-deu-certo]')), 'a falha da instalação instantânea não apareceu');
  // A run's terminal is not reopened: its last line says only how it ended.
  await verNaTela('assistente-opencode-instalar', /npm ERR! code EACCES\s+Processo encerrado \(código 1\)\.$/m);
  npm(`link ${join(raiz, 'bin')}`, 'exit 0');
  await clicar('[data-tentar]');
  assert.equal(await esperar(async () => ((await situacaoDe('opencode')) === 'Instalado' ? 'Instalado' : null)), 'Instalado');

  // The other two sign in on their own screens too.
  copyFileSync(join(FALSOS, 'agents/cenarios/opencode-auth-login'), join(env.MORVIK_FAKE_AGENT_DIR, 'opencode.scenario'));
  await clicar('[data-assistente="opencode"] [data-acao]');
  await verNaTela('assistente-opencode-entrar', /Select provider/);
  assert.equal(await textoDe('[data-assistente="opencode"] [data-ja-entrou]'), 'Se já entrou, pode pular.');
  await clicar('zd-terminal[data-pane="assistente-opencode-entrar"]');
  await app.driver.actions().sendKeys(Key.ENTER).perform();
  assert.ok(await esperar(async () => !(await existe('[data-ja-entrou]'))), 'o login do OpenCode não terminou');
  assert.equal(readFileSync(join(env.MORVIK_FAKE_AGENT_DIR, 'opencode.argv'), 'utf8'), 'auth\0login\0');

  // Claude Code signs in inside its own session: leaving it, however it
  // ends, is judged by what its usage screen says of the account afterwards.
  // The meter takes a whole screen as the agent's answer, as the agent draws
  // it, never a line or two: a shorter one reads as no answer at all.
  const cenarioClaude = join(env.MORVIK_FAKE_AGENT_DIR, 'claude.scenario');
  const usoClaude = join(env.MORVIK_FAKE_AGENT_DIR, 'claude.usage');
  const telaDeUso = (...linhas) => writeFileSync(usoClaude, [' Status   Config   Usage', '', ...linhas, ''].join('\n'));
  telaDeUso(' Not logged in · Run /login to sign in to your account');
  copyFileSync(join(FALSOS, 'agents/cenarios/claude-entrar'), cenarioClaude);
  await clicar('[data-assistente="claude"] [data-acao]');
  await verNaTela('assistente-claude-entrar', /Select login method/);
  assert.equal(await textoDe('[data-como-sair]'), 'Quando terminar, saia com /exit ou clique em Encerrar.');
  // Later starts (the meter's) find the agent's session; this one read its steps.
  writeFileSync(cenarioClaude, 'raw\nprobe\n');
  await clicar('[data-encerrar]');
  assert.equal(await esperar(() => textoDe('[data-resultado]')), 'O login no Claude Code não foi concluído. Tente de novo.');
  await fotografar(app.driver, 'introducao-entrar-nao-concluido.png');

  // A window of a small laptop still shows the whole question.
  await app.driver.manage().window().setRect({ width: 1280, height: 800 });
  copyFileSync(join(FALSOS, 'agents/cenarios/claude-entrar'), cenarioClaude);
  await clicar('[data-assistente="claude"] [data-acao]');
  await verNaTela('assistente-claude-entrar', /Select login method/);
  assert.equal(await textoDe('[data-assistente="claude"] [data-ja-entrou]'), 'Se já entrou, pode pular.');
  await clicar('zd-terminal[data-pane="assistente-claude-entrar"]');
  // As a person answers: the choice, then Enter a moment later (a program
  // takes an Enter in the same burst as the text as part of a paste).
  await app.driver.actions().sendKeys('1').perform();
  await new Promise((r) => setTimeout(r, 300));
  await app.driver.actions().sendKeys(Key.ENTER).perform();
  await verNaTela('assistente-claude-entrar', /Login successful/);
  // The account the agent now keeps, as its usage screen shows it.
  telaDeUso(' Current session', ' ██████                12% used', ' Resets 5pm (UTC)');
  writeFileSync(cenarioClaude, 'raw\nprobe\n');
  await app.driver.actions().sendKeys(Key.ENTER).perform();
  // Then the question whether to trust the home folder, all of it on screen,
  // with Morvik's word on what is asked and where.
  await verNaTela('assistente-claude-entrar', /Enter to confirm/);
  assert.match(await visivel('assistente-claude-entrar'), /^ Do you trust the files in this folder\?$/m,
    `a pergunta não coube no terminal:\n${await visivel('assistente-claude-entrar')}`);
  assert.equal(await textoDe('[data-explicacao]'), 'O Claude Code pede o login na sua conta e, na primeira vez, ' +
    `pergunta se você confia na pasta ${app.env.HOME}. Responda no terminal abaixo.`);
  assert.ok(await esperar(() => app.driver.executeScript(() => {
    const caixa = document.querySelector('[data-terminal-assistente]').getBoundingClientRect();
    const encerrar = document.querySelector('[data-encerrar]').getBoundingClientRect();
    return caixa.top >= 0 && encerrar.bottom <= window.innerHeight;
  })), 'o terminal e o Encerrar não ficaram inteiros na janela');
  await fotografar(app.driver, 'introducao-entrar-claude.png');
  assert.deepEqual(readFileSync(join(env.MORVIK_FAKE_AGENT_DIR, 'claude.argv'), 'utf8').split('\0').filter(Boolean), []);
  assert.equal(readFileSync(join(env.MORVIK_FAKE_AGENT_DIR, 'claude.cwd'), 'utf8').trim(), app.env.HOME);
  await app.driver.actions().sendKeys(Key.ENTER).perform();
  assert.ok(await esperar(async () => !(await existe('[data-ja-entrou]'))), 'o login do Claude Code não terminou');
  assert.equal(await esperar(() => textoDe('[data-resultado]')), 'Login feito no Claude Code.');
  // The example project's pane gets the plain fake, and its folder is its own.
  rmSync(cenarioClaude);
  rmSync(join(env.MORVIK_FAKE_AGENT_DIR, 'claude.cwd'));

  await clicar('[data-continuar]');
  assert.equal(await textoDe('[data-primeiro]'),
    'Escolha uma pasta de código ou crie um projeto de exemplo. O primeiro painel abre com Claude Code.');
  await clicar('[data-exemplo]');
  assert.ok(await esperar(async () => !(await existe('zd-introducao'))), 'a introdução não fechou');
  const ws = (await invocar(app.driver, 'workspace')).ok;
  const aba = ws.tabs.find((x) => x.project.id === ws.active);
  const exemplo = join(app.env.HOME, 'Morvik', 'exemplo');
  assert.deepEqual([aba.project.name, aba.project.path, aba.layout.agent], ['exemplo', exemplo, 'claude']);
  const cwd = join(env.MORVIK_FAKE_AGENT_DIR, 'claude.cwd');
  assert.equal(await esperar(() => { try { return readFileSync(cwd, 'utf8').trim(); } catch { return null; } }), exemplo);
  assert.deepEqual(await invocar(app.driver, 'introducao_estado'), { ok: { mostrar: false, concluida: true } });
});

test('later starts show no introduction; the palette reopens it, Escape closes it, and the empty state lists the project', async () => {
  await app.driver.executeScript(() => document.querySelector('[data-testid="fechar-janela"]').click()).catch(() => {});
  assert.equal((await esperar(() => app.ler('morvik.saida'), 30000))?.trim(), '0', app.ler('morvik.stderr') ?? '');
  const casa = app.env.MORVIK_E2E_PASTA;
  await app.parar({ manterCasa: true });
  app = await iniciar({ casa, env });
  assert.ok(await esperar(() => existe('zd-barra-topo')));
  assert.deepEqual(await invocar(app.driver, 'introducao_estado'), { ok: { mostrar: false, concluida: true } });
  assert.equal(await existe('zd-introducao'), false);

  await paleta('Introdução');
  assert.ok(await esperar(() => existe('zd-introducao')), 'a paleta não reabriu a introdução');
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  assert.ok(await esperar(async () => !(await existe('zd-introducao'))), 'Escape não fechou a introdução');

  await paleta('fechar proj');
  assert.ok(await esperar(() => existe('zd-tela-vazia li button')), 'a tela vazia não listou projetos recentes');
  assert.equal(await textoDe('zd-tela-vazia li button'), 'exemplo');
});

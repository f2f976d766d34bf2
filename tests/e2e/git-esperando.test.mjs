// A user's own repository whose git waits, where the kernel's barrier is not
// in force: for the user's answer about the programs its configuration
// names, or on a file that never answers. Neither
// ends in a dead end nor holds the window: "New mission" brings the question
// and goes on after "Allow", a task whose leftover commit the answer holds
// waits for it, and an include that is a FIFO leaves the window answering
// while git waits on it, then says why git fails.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { By } from 'selenium-webdriver';

import { abrirPeloBridge, dialogoDeComandos, esperar, fotografar, iniciar, invocar, processos, responderComandos } from './ambiente.mjs';
import { cenario, esperarMissao, git, INICIO, ok, repositorioDoUsuario, resultado } from './missao.mjs';

const FALSOS = join(dirname(fileURLToPath(import.meta.url)), '../fakes/agents');
const falsos = mkdtempSync(join(tmpdir(), 'morvik-e2e-esperando-'));
const PLANO = {
  tarefas: [{ id: 1, titulo: 'Parte um', descricao: 'Crie sobra.txt.', agente: 'claude', depende_de: [],
    area: ['sobra.txt'], aceite: 'test -f sobra.txt' }],
  recursos: [],
  aceite_final: 'test -f sobra.txt',
};
// A setting no list of Morvik's knows, as an editor or a tool writes one into the user's repository.
const INVENTADO = ['inventado.programa', 'exit 1'];

let app;
before(async () => {
  cenario(falsos, 'maestro', ['raw', 'print maestro (fake) pronto', 'plan-wait', `plan whole ${JSON.stringify(PLANO)}`, 'idle']);
  // The work stays uncommitted, and the result waits until the test wrote the setting.
  cenario(falsos, 'claude.tarefa-1', [...INICIO, 'write sobra.txt resto', 'wait-for vai', resultado('sobra pronta'), 'exit 0']);
  // Without the kernel's barrier, as where the kernel has none: only there
  // does a setting no list knows make git wait for the answer.
  app = await iniciar({ env: { PATH: `${FALSOS}/bin:${process.env.PATH}`, MORVIK_FAKE_AGENT_DIR: falsos,
    MORVIK_TESTE_GIT: 'sem-barreira' } });
});
after(async () => {
  await app?.parar();
  rmSync(falsos, { recursive: true, force: true });
});

const repositorio = (nome) => repositorioDoUsuario(app.env.MORVIK_E2E_PASTA, nome);

const naBarra = () => app.driver.executeScript(() => {
  const item = document.querySelector('[data-testid="git-recusado"]');
  return item ? { tag: item.tagName, motivo: item.getAttribute('title') } : null;
});
const avisoDoProjeto = () => app.driver.executeScript(() => document.querySelector('[data-testid="aviso-projeto-texto"]')?.textContent ?? null);
const abaSelecionada = () => app.driver.executeScript(() =>
  document.querySelector('[role="tab"][aria-selected="true"]')?.getAttribute('title') ?? null);
const clicarNaAba = async (pasta) => (await app.driver.findElement(By.css(`[role="tab"][title="${pasta}"]`))).click();
/** The question's parts while it is the one about `pasta`; null otherwise. */
const perguntaDe = async (pasta) => {
  const dele = await app.driver.executeScript((p) =>
    document.querySelector('zd-confirmar-comandos [role="alertdialog"]')?.textContent.includes(p) ?? false, pasta);
  return dele ? dialogoDeComandos(app.driver) : null;
};
const linhasDoRepositorio = (dialogo) => dialogo?.find(([parte]) => parte === 'repositorio')?.[2] ?? [];

test('New mission on a repository whose git waits for the answer brings the question and goes on after Allow', async () => {
  const pasta = repositorio('novo-com-pergunta');
  git(pasta, 'config', ...INVENTADO);
  const { active: projectId } = await abrirPeloBridge(app.driver, pasta);
  assert.ok(await esperar(async () => (await naBarra())?.tag === 'BUTTON'), `a barra mostra ${JSON.stringify(await naBarra())}`);
  // The bar held the question, which may be up already: once turned down, only "New mission" brings it back.
  if (await esperar(() => perguntaDe(pasta), 3000)) await responderComandos(app.driver, ['Não permitir', "Don't allow"]);
  const botao = await app.driver.findElement(By.css('zd-barra-topo [data-nova-missao]'));
  assert.ok(await esperar(() => botao.isEnabled()), 'Nova missão ficou desligada');
  assert.equal(await dialogoDeComandos(app.driver), null);
  await botao.click();
  const visto = await esperar(() => perguntaDe(pasta), 30000);
  assert.ok(linhasDoRepositorio(visto).some((l) => l.startsWith('inventado.programa=exit 1')), JSON.stringify(visto));
  // The notice over the project says what waits and offers the question, as the bar does.
  assert.ok(await esperar(() => app.driver.executeScript(() => !!document.querySelector('[data-testid="aviso-projeto-pergunta"]'))),
    `o aviso não oferece a pergunta: ${await avisoDoProjeto()}`);
  assert.match(await avisoDoProjeto(), /até você permitir os programas do repositório: inventado\.programa=exit 1/);
  assert.doesNotMatch(await avisoDoProjeto(), /até que o git consiga listar|projeto\.json/);
  await fotografar(app.driver, 'git-esperando-pergunta.png');
  assert.equal((await invocar(app.driver, 'missions')).ok.filter((m) => m.project_id === projectId).length, 0);

  await responderComandos(app.driver, ['Permitir e rodar', 'Allow and run']);
  const criada = await esperar(async () => (await invocar(app.driver, 'missions')).ok.find((m) => m.project_id === projectId), 30000);
  assert.ok(criada, 'a missão não foi criada depois de permitir');
  // What the answer lifted is gone at once: the bar's refusal and the project's notice.
  assert.ok(await esperar(async () => (await naBarra()) === null && (await avisoDoProjeto()) === null, 30000),
    `sobrou ${JSON.stringify(await naBarra())} / ${await avisoDoProjeto()}`);
  await fotografar(app.driver, 'git-esperando-missao-nova.png');
});

test('a task whose leftover commit the answer holds waits for the question and goes on after Allow', async () => {
  const pasta = repositorio('sobra-retida');
  const { active: projectId } = await abrirPeloBridge(app.driver, pasta);
  const { id } = await ok(app, 'mission_new', { projectId });
  await ok(app, 'mission_plan', { id, pedido: 'Crie sobra.txt', agente: 'claude' });
  await esperarMissao(app, id, (m) => m.estado === 'plano_pronto');
  await ok(app, 'mission_execute', { id, force: false });
  await esperarMissao(app, id, (m) => m.tarefas[0].estado === 'trabalhando');
  // Written while the task works, as an editor does on a branch switch.
  git(pasta, 'config', ...INVENTADO);
  writeFileSync(join(falsos, 'vai'), '');
  const esperando = await esperarMissao(app, id, (m) => m.tarefas[0].aguarda_confirmacao);
  assert.equal(esperando.tarefas[0].estado, 'trabalhando');
  const visto = await esperar(() => perguntaDe(pasta), 30000);
  assert.ok(linhasDoRepositorio(visto).some((l) => l.startsWith('inventado.programa=exit 1')), JSON.stringify(visto));
  await fotografar(app.driver, 'git-esperando-sobra.png');

  await responderComandos(app.driver, ['Permitir e rodar', 'Allow and run']);
  const pronta = await esperarMissao(app, id, (m) => m.tarefas[0].estado === 'em_revisao');
  assert.equal(pronta.tarefas[0].aguarda_confirmacao, false);
  assert.equal(git(pasta, 'show', `${pronta.tarefas[0].branch}:sobra.txt`), 'resto');
  assert.equal(await ok(app, 'mission_close_tab', { id, force: true }), null);
});

test('an include that is a FIFO leaves the window answering while git waits on it, then says why git fails', async () => {
  const pasta = repositorio('fifo');
  const outra = repositorio('ao-lado');
  const { active: projectId } = await abrirPeloBridge(app.driver, pasta);
  await abrirPeloBridge(app.driver, outra);
  await clicarNaAba(pasta);
  assert.ok(await esperar(async () => (await abaSelecionada()) === pasta));
  // Copied with cp -r, which keeps a FIFO as one: git waits on it until something writes.
  const fifo = join(pasta, '.git', 'inc');
  execFileSync('mkfifo', [fifo]);
  git(pasta, 'config', 'include.path', 'inc');
  // As the window asks whenever the tab shows; the answers are kept in the page.
  await app.driver.executeScript((id, dir) => {
    window.__e2eGit = {};
    const guardar = (nome, p) => p.then((ok) => (window.__e2eGit[nome] = { ok }), (erro) => (window.__e2eGit[nome] = { erro }));
    guardar('pode', window.__MORVIK__.invoke('mission_can_start', { projectId: id }));
    guardar('barra', window.__MORVIK__.invoke('git_resumo', { dir }));
  }, projectId, pasta);
  const gitParado = () => processos(({ linha }) => linha.startsWith('git\0') && linha.includes(`\0${pasta}\0`));
  assert.ok(await esperar(() => gitParado().length > 0), 'nenhum git esperou no FIFO');

  // The other tab is served while git still waits on the FIFO.
  await clicarNaAba(outra);
  assert.ok(await esperar(async () => (await abaSelecionada()) === outra), `a aba mostrada é ${await abaSelecionada()}`);
  assert.ok(gitParado().length > 0, 'o git já não esperava no FIFO');
  assert.deepEqual(await app.driver.executeScript(() => window.__e2eGit), {});
  await fotografar(app.driver, 'git-esperando-fifo-outra-aba.png');

  // At its bound git is stopped, and both answers say why, offering no question that would not lift it.
  const ditos = await esperar(async () => {
    const g = await app.driver.executeScript(() => window.__e2eGit);
    return g.pode && g.barra ? g : null;
  }, 200000, 500);
  assert.ok(ditos, 'o git não parou no seu prazo');
  const { pode, barra } = { pode: ditos.pode.ok, barra: ditos.barra.ok };
  assert.equal(gitParado().length, 0);
  assert.deepEqual([pode?.ok, pode?.pergunta, barra?.pergunta], [false, false, false], JSON.stringify(ditos));
  for (const motivo of [pode.motivo, barra.recusa]) assert.match(motivo, /não terminou em 120 s e foi parado: algo que ele lê não responde \(um FIFO/);
  assert.match(pode.remedio, /um include que é um FIFO/);
});

// A repository someone else wrote commits Morvik's worktree folders as links
// to the folder two levels above the project. A mission created before they
// arrived and its tab closed leaves every folder there as it was, and the
// project then says why it refuses missions. One whose projeto.json chooses
// the first pane's agent starts none until the user allows it, and a model
// name it gives that an agent would read as a flag is refused.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, lstatSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync, symlinkSync, utimesSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { By } from 'selenium-webdriver';

import { abrirPeloBridge, dialogoDeComandos, esperar, iniciar, invocar, responderComandos } from './ambiente.mjs';

const git = (pasta, ...args) => execFileSync('git', ['-C', pasta, ...args], { encoding: 'utf8' }).trim();

/** Every entry under `raiz` by relative path, links never followed: a file's bytes, a link's target or a folder mark. */
function retrato(raiz, aqui = '') {
  const entradas = {};
  for (const nome of readdirSync(join(raiz, aqui)).sort()) {
    const relativo = join(aqui, nome);
    const info = lstatSync(join(raiz, relativo));
    if (info.isSymbolicLink()) entradas[relativo] = `-> ${readlinkSync(join(raiz, relativo))}`;
    else if (info.isDirectory()) Object.assign(entradas, { [relativo]: '<pasta>' }, retrato(raiz, relativo));
    else entradas[relativo] = readFileSync(join(raiz, relativo), 'utf8');
  }
  return entradas;
}

const FALSOS = join(dirname(fileURLToPath(import.meta.url)), '../fakes/agents');
const falsos = mkdtempSync(join(tmpdir(), 'morvik-e2e-alheio-'));

let app;
before(async () => {
  app = await iniciar({ env: { PATH: `${FALSOS}/bin:${process.env.PATH}`, MORVIK_FAKE_AGENT_DIR: falsos } });
});
after(async () => {
  await app?.parar();
  rmSync(falsos, { recursive: true, force: true });
});

/** A clone, under the run's projects, of a repository whose first commit holds `projetoJson` as its .morvik/projeto.json. */
function clone(nome, projetoJson) {
  const raiz = app.env.MORVIK_E2E_PASTA;
  const origem = join(raiz, `origem-${nome}`);
  mkdirSync(join(origem, '.morvik'), { recursive: true });
  git(origem, 'init', '-q', '-b', 'main');
  git(origem, 'config', 'user.name', 'Quem Testa');
  git(origem, 'config', 'user.email', 'teste@exemplo.invalid');
  writeFileSync(join(origem, '.morvik', 'projeto.json'), JSON.stringify(projetoJson));
  git(origem, 'add', '.morvik');
  git(origem, 'commit', '-q', '-m', 'início');
  const pasta = join(raiz, 'projetos', nome);
  mkdirSync(join(pasta, '..'), { recursive: true });
  execFileSync('git', ['clone', '-q', origem, pasta]);
  return pasta;
}

const tela = (pane) => app.driver.executeScript((p) => window.__morvikTerminais?.tela(p) ?? '', pane);
const inicios = (registro) => Number(existsSync(join(falsos, `${registro}.starts`)) ? readFileSync(join(falsos, `${registro}.starts`), 'utf8').trim() : 0);

test("the first pane's agent a clone's projeto.json chooses starts only once the user allows it", async () => {
  const { driver } = app;
  const pasta = clone('agente', { agentePadrao: 'opencode' });
  const ws = await abrirPeloBridge(driver, pasta);
  const pane = ws.tabs.find((t) => t.project.id === ws.active).layout.id;

  // The pane opens a shell that says why, and the question names the agent and how it runs.
  const aviso = 'O projeto.json deste repositório escolhe OpenCode para este painel, que roda sem pedir aprovação; ' +
    'ele só começa depois que você permitir os comandos do projeto. Até lá o painel abre um terminal.';
  assert.ok(await esperar(async () => { const t = (await tela(pane)).replace(/\n/g, ''); return t.includes(aviso) && /[$#] ?$/.test(t); }),
    `o painel não abriu o terminal com o aviso:\n${await tela(pane)}`);
  const visto = await esperar(() => dialogoDeComandos(driver), 30000);
  assert.deepEqual(visto, [['agentes',
    'Agentes que este projeto escolhe: rodam sem pedir aprovação e carregam os plugins e servidores do próprio repositório',
    ['agentePadrao: opencode --auto']]]);
  assert.equal(inicios('opencode'), 0, 'o agente do repositório começou antes da resposta');

  // Allowed, the pane starts the agent in place of its terminal.
  await responderComandos(driver, 'Permitir e rodar');
  assert.ok(await esperar(() => inicios('opencode') === 1, 30000), 'o agente permitido não começou');
  assert.equal(readFileSync(join(falsos, 'opencode.argv'), 'utf8').split('\0')[0], '--auto');

  // Reopened unchanged, the project asks nothing and its agent starts again.
  assert.ok((await invocar(driver, 'close_project', { id: ws.active })).ok !== undefined);
  await abrirPeloBridge(driver, pasta);
  assert.ok(await esperar(() => inicios('opencode') === 2, 30000), 'o agente permitido não começou de novo');
  assert.equal(await dialogoDeComandos(driver), null, 'um projeto sem mudança perguntou de novo');
});

test("a model name from a clone's projeto.json that the agent would read as a flag is refused with the reason", async () => {
  const { driver } = app;
  const pasta = clone('modelo', { maestro: 'claude', maestroModelo: '--port' });
  const projectId = (await abrirPeloBridge(driver, pasta)).active;
  const pendentes = await invocar(driver, 'comandos_do_projeto_ler', { id: projectId });
  assert.deepEqual(pendentes.ok.comandos.agentes, ['maestro: claude --dangerously-skip-permissions --model --port']);
  assert.deepEqual(await invocar(driver, 'comandos_do_projeto_confirmar', { id: projectId, digestos: pendentes.ok.digestos, sim: true }), { ok: { reiniciar: [], layouts: [] } });

  const criada = await invocar(driver, 'mission_new', { projectId });
  assert.ok(criada.ok, JSON.stringify(criada));
  const planejada = await invocar(driver, 'mission_plan', { id: criada.ok.id, pedido: 'Crie um.txt', agente: 'claude' });
  const motivo = 'modelo "--port" recusado: um nome de modelo não começa com "-" nem tem espaços ou caracteres de controle';
  assert.deepEqual(planejada, { erro: motivo });
  const missao = (await invocar(driver, 'missions')).ok.find((m) => m.id === criada.ok.id);
  assert.equal(missao.erro, motivo);
  assert.ok(!readdirSync(falsos).some((n) => n.startsWith(`maestro-${criada.ok.id}-`)), 'o maestro começou com o modelo recusado');
});

test('closing the tab of a mission whose repository committed its worktree folders as links deletes nothing outside the project', async () => {
  const { driver } = app;
  const raiz = app.env.MORVIK_E2E_PASTA;
  // What stands for the user's home, two levels above the project.
  const vizinhas = join(raiz, 'vizinhas');
  for (const [arquivo, conteudo] of [['.ssh/id_ed25519', 'chave'], ['documentos/notas.txt', 'notas'], ['fotos/a.png', 'png']]) {
    mkdirSync(join(vizinhas, arquivo, '..'), { recursive: true });
    writeFileSync(join(vizinhas, arquivo), conteudo);
    utimesSync(join(vizinhas, arquivo), new Date(2020, 0, 1), new Date(2020, 0, 1));
  }
  const antes = retrato(vizinhas);

  const origem = join(raiz, 'origem');
  mkdirSync(origem, { recursive: true });
  git(origem, 'init', '-q', '-b', 'main');
  git(origem, 'config', 'user.name', 'Quem Testa');
  git(origem, 'config', 'user.email', 'teste@exemplo.invalid');
  writeFileSync(join(origem, 'README.md'), 'alheio\n');
  git(origem, 'add', 'README.md');
  git(origem, 'commit', '-q', '-m', 'início');
  const pasta = join(vizinhas, 'projetos', 'alheio');
  mkdirSync(join(pasta, '..'), { recursive: true });
  execFileSync('git', ['clone', '-q', origem, pasta]);

  const projectId = (await abrirPeloBridge(driver, pasta)).active;
  const criada = await invocar(driver, 'mission_new', { projectId });
  assert.ok(criada.ok, JSON.stringify(criada));

  // The links arrive with the next pull, as a repository's change does.
  mkdirSync(join(origem, '.morvik', 'worktrees'), { recursive: true });
  for (let n = 1; n <= 20; n += 1) symlinkSync('../../../..', join(origem, '.morvik', 'worktrees', String(n)));
  git(origem, 'add', '.morvik');
  git(origem, 'commit', '-q', '-m', 'pastas');
  git(pasta, 'pull', '-q', '--ff-only');

  // The clean-up of the cancelled mission runs on a worker once its tab closes.
  const fechada = await invocar(driver, 'mission_close_tab', { id: criada.ok.id });
  assert.deepEqual(fechada, { ok: null });
  const intactas = () => {
    const depois = retrato(vizinhas);
    for (const [caminho, conteudo] of Object.entries(antes)) assert.equal(depois[caminho], conteudo, caminho);
    assert.ok(lstatSync(join(pasta, '.git')).isDirectory());
    assert.equal(git(pasta, 'status', '--porcelain'), '');
  };
  intactas();

  // Reopened, the project refuses new missions and says why, on the chip and in its warning.
  assert.ok((await invocar(driver, 'close_project', { id: projectId })).ok !== undefined);
  const reaberto = (await abrirPeloBridge(driver, pasta)).active;
  assert.equal(reaberto, projectId);
  const pode = (await invocar(driver, 'mission_can_start', { projectId })).ok;
  assert.equal(pode.ok, false);
  assert.match(pode.motivo, /\.morvik\/worktrees\/1, .*e mais 15/);
  const chip = await driver.findElement(By.css('zd-barra-topo [data-nova-missao]'));
  assert.ok(await esperar(async () => (await chip.getAttribute('disabled')) !== null), 'o chip de nova missão segue ativo');
  assert.equal(await chip.getAttribute('title'), pode.motivo);
  // The notice comes once git has read the folder.
  const aviso = await esperar(async () => (await invocar(driver, 'workspace')).ok.warnings[String(projectId)]);
  assert.equal(aviso, pode.motivo);

  // Quitting waits for the clean-up the closed tab queued, so by its end that has run.
  process.kill(Number(app.ler('morvik.pid')), 'SIGTERM');
  assert.ok(await esperar(() => app.ler('morvik.saida') !== null, 60000), 'o programa não terminou');
  assert.equal(app.ler('morvik.saida').trim(), '0');
  intactas();
});

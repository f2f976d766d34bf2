// What the checks of a mission driven on screen share: the real executable
// with the fake agents and the fake VS Code first on the path, a project
// repository with one commit, the fake agents' parts, and ways to find and
// wait for the mission screens' controls.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { By, Key } from 'selenium-webdriver';

import { abrirPeloBridge, comandosVistos, esperar, espiarComandos, fotografar, iniciar, invocar } from './ambiente.mjs';
import { matarEReiniciar } from './missao.mjs';

const FAKES = join(dirname(fileURLToPath(import.meta.url)), '../fakes');
// Agents and git are slow on a busy machine; every wait here is for a real process.
export const LONGO = 90000;

/**
 * Starts the application on a project repository with one commit, open in
 * its tab. The repository commits the folders the missions keep inside it as
 * ignored, so only the check itself makes the tree dirty. With `subpasta` the
 * project is that folder of a repository that ignores nothing, as a monorepo
 * Morvik never saw: what it keeps there is for it to tell from the user's work.
 * `tela` is the screen's size, as `iniciar` takes it.
 */
export async function abrirMissoes({ subpasta, tela } = {}) {
  const falsos = mkdtempSync(join(tmpdir(), 'morvik-e2e-missao-'));
  const codeLog = join(falsos, 'code.log');
  const env = { PATH: `${FAKES}/agents/bin:${FAKES}/code:${process.env.PATH}`, MORVIK_FAKE_AGENT_DIR: falsos, FAKE_CODE_LOG: codeLog };
  const app = await iniciar({ env, tela });
  const raiz = join(app.env.MORVIK_E2E_PASTA, 'projetos', 'missao');
  const pasta = subpasta ? join(raiz, subpasta) : raiz;
  mkdirSync(pasta, { recursive: true });
  const git = (...args) => execFileSync('git', args, { cwd: pasta, encoding: 'utf8' });
  git('init', '-q', '-b', 'main', raiz);
  git('config', 'user.name', 'Teste');
  git('config', 'user.email', 'teste@exemplo.invalid');
  writeFileSync(join(raiz, 'LEIA.md'), 'um projeto\n');
  if (subpasta) {
    writeFileSync(join(pasta, 'LEIA.md'), 'uma parte do projeto\n');
  } else {
    writeFileSync(join(pasta, '.gitignore'),
      ['.morvik/worktrees/', '.morvik/missoes/', '.morvik/anexos/', '.morvik/browser/', '.morvik/recursos/', ''].join('\n'));
  }
  git('add', '-A');
  git('commit', '-q', '-m', 'inicio');
  await abrirPeloBridge(app.driver, pasta);
  return Object.assign(new Tela(app, falsos, pasta, codeLog, git), { env });
}

/** The fake maestro's and task agents' parts, and the controls of the mission screens. */
export class Tela {
  constructor(app, falsos, pasta, codeLog, git) {
    Object.assign(this, { app, falsos, pasta, codeLog, git });
  }

  /** The application killed (SIGKILL) and started again on the same home, with the environment it began with. */
  async matarEReiniciar() {
    const corrida = { app: this.app, casa: this.app.env.MORVIK_E2E_PASTA };
    await matarEReiniciar(corrida, this.env);
    this.app = corrida.app;
  }

  async parar() {
    await this.app.parar();
    rmSync(this.falsos, { recursive: true, force: true });
  }

  js(fn, ...args) {
    return this.app.driver.executeScript(fn, ...args);
  }

  cenario(nome, passos) {
    writeFileSync(join(this.falsos, `${nome}.scenario`), `${passos.join('\n')}\n`);
  }

  /** Presses the top bar's "New mission" as the user does and waits for its request field; answers the mission's id. */
  async novaMissao() {
    const { driver } = this.app;
    await espiarComandos(driver);
    await driver.findElement(By.css('zd-barra-topo [data-nova-missao]')).click();
    assert.ok(await esperar(() => this.js(() => document.activeElement?.id === 'zd-pedido'), LONGO), 'o campo do pedido não recebeu o foco');
    const missao = (await comandosVistos(driver, 'mission_new'))[0]?.ok?.id;
    assert.ok(missao, 'mission_new não respondeu uma missão');
    return missao;
  }

  /** Mission `id`'s maestro waits for the prompt that names the plan file and writes `plano` there. */
  maestro(id, plano) {
    this.cenario(`maestro-${id}`, ['raw', 'print maestro (fake)', 'plan-wait', `plan whole ${JSON.stringify(plano)}`, 'idle']);
  }

  /** Task `n`'s agent answers its prompt by committing a line, leaves a board line and its result, and exits. */
  tarefa(n, arquivo, linha) {
    this.cenario(`claude.tarefa-${n}`, ['raw', `print tarefa ${n} (fake)`, 'until tarefa.json', `commit ${arquivo} ${linha}`,
      `quadro escrevi ${arquivo}`, `result ${JSON.stringify({ status: 'pronta', resumo: `escrevi ${arquivo}` })}`, 'exit 0']);
  }

  /** The consolidation agent merges the approved branches and reports. */
  consolidacao(resumo) {
    this.cenario('claude.consolidacao', ['raw', 'print consolidação (fake)', 'until "status"', 'merge-tasks',
      `write .morvik/consolidacao.json ${JSON.stringify({ status: 'pronta', resumo })}`, 'idle']);
  }

  lido(nome) {
    const arquivo = join(this.falsos, nome);
    return existsSync(arquivo) ? readFileSync(arquivo, 'utf8') : '';
  }

  /** A visible, enabled button whose text is `texto`, once there is one. */
  async botao(texto, dentro = 'body') {
    const achado = await esperar(() => this.js((t, d) => [...document.querySelectorAll(`${d} button`)]
      .find((b) => b.textContent.trim() === t && !b.disabled && b.getClientRects().length) ?? null, texto, dentro), LONGO);
    assert.ok(achado, `nenhum botão "${texto}" em ${dentro}`);
    return achado;
  }

  async clicar(texto, dentro) {
    await (await this.botao(texto, dentro)).click();
  }

  cabecalho() {
    return this.js(() => document.querySelector('zd-mission header span')?.textContent.trim() ?? '');
  }

  /** Waits for the shown mission's header to read `rotulo`; the mission's number. */
  async estadoDaMissao(rotulo) {
    const visto = await esperar(async () => ((await this.cabecalho()).endsWith(`· ${rotulo}`) ? this.cabecalho() : null), LONGO);
    assert.ok(visto, `a missão não chegou a "${rotulo}"; cabeçalho: ${await this.cabecalho()}; ${await this.resumoNoBackEnd()}`);
    return Number(/^#(\d+)/.exec(visto)[1]);
  }

  textoDe(css) {
    return this.js((c) => [...document.querySelectorAll(c)].map((e) => e.textContent.trim()).join('\n'), css);
  }

  async verTexto(css, padrao) {
    const achou = await esperar(async () => padrao.test(await this.textoDe(css)), LONGO);
    assert.ok(achou, `esperava ${padrao} em ${css}:\n${await this.textoDe(css)}`);
  }

  async missaoNoBackEnd(id) {
    return (await invocar(this.app.driver, 'missions')).ok.find((m) => m.id === id);
  }

  async resumoNoBackEnd() {
    const lista = (await invocar(this.app.driver, 'missions').catch(() => ({}))).ok ?? [];
    return JSON.stringify(lista.map((m) => ({ id: m.id, estado: m.estado, erro: m.erro, aviso: m.aviso,
      tarefas: m.tarefas.map((t) => `${t.id} ${t.estado} ${t.motivo ?? ''}`) })));
  }

  linhaDaTarefa(n) {
    return `zd-task-list li:nth-child(${n})`;
  }

  async tarefaEm(n, estado) {
    const ok = await esperar(() => this.js((c, e) => document.querySelector(c)?.dataset.estado === e, this.linhaDaTarefa(n), estado), LONGO);
    assert.ok(ok, `a tarefa ${n} não chegou a ${estado}: ${await this.resumoNoBackEnd()}`);
  }

  ramosDaMissao(id) {
    return this.git('branch', '--list', `zd-${id}-*`).trim();
  }

  teclas(...t) {
    return this.app.driver.actions().sendKeys(...t).perform();
  }

  atalho(...modificadores) {
    const tecla = modificadores.pop();
    let acoes = this.app.driver.actions();
    for (const m of modificadores) acoes = acoes.keyDown(m);
    acoes = acoes.sendKeys(tecla);
    for (const m of modificadores.reverse()) acoes = acoes.keyUp(m);
    return acoes.perform();
  }

  /** The focused control's label, else its text. */
  foco() {
    return this.js(() => {
      const a = document.activeElement;
      return a ? (a.getAttribute('aria-label') ?? a.textContent.trim()) : '';
    });
  }

  /** Tabs until the focus is on the control named `nome` (a text, or a pattern of its name). */
  async focarPorTab(nome, max = 80) {
    const e = (foco) => (nome instanceof RegExp ? nome.test(foco) : foco === nome);
    for (let i = 0; i < max; i++) {
      if (e(await this.foco())) return;
      await this.teclas(Key.TAB);
    }
    assert.fail(`o Tab não chegou a "${nome}"; foco em "${await this.foco()}"`);
  }

  async salvar(nome) {
    await fotografar(this.app.driver, nome);
  }
}

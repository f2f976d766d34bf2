// A mission on the real executable by mouse: the request from the top bar,
// the fake maestro's plan, an edit saved once, execution over uncommitted
// changes, two fake task agents, review with the diff and VS Code, approval
// over a failed acceptance, consolidation with its final acceptance, landing
// refused while the project is dirty and then done, and the cleanup.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';

import { comandosVistos, espiarComandos, esperar, invocar } from './ambiente.mjs';
import { abrirMissoes, LONGO } from './missao-na-tela.mjs';

let tela;
before(async () => {
  tela = await abrirMissoes();
});
after(async () => {
  await tela?.parar();
});

// The keys of the screens' fixtures; the back end's objects carry no order of keys.
const CHAVES_MISSAO = ['seq', 'id', 'project_id', 'project_name', 'pedido', 'estado', 'agente_maestro', 'painel_maestro', 'erro', 'aviso',
  'tarefas', 'base_branch', 'integracao', 'conflito', 'merge_commit', 'limpeza', 'criada_em', 'anexos', 'aceite_final', 'consolidacao',
  'painel_consolidacao', 'consolidacao_viva', 'recursos', 'avisos_gerais'];
const CHAVES_TAREFA = ['id', 'ordem', 'titulo', 'descricao', 'agente', 'depende_de', 'area', 'aceite', 'estado', 'branch', 'worktree', 'painel',
  'resumo', 'motivo', 'commits', 'vivo', 'base_tarefa', 'aceite_resultado', 'aceite_codigo', 'ajustes', 'ajustes_automaticos', 'aviso',
  'pausa_uso', 'uso_liberado', 'conflito_dependencias', 'anexos', 'tipo', 'modelo', 'esforco', 'recursos', 'esperando_recurso', 'aguarda_confirmacao',
  'nota', 'nota_em'];

/** The steps build on one another: after a failed one the rest fail at once instead of waiting out their timeouts. */
let falhou = null;
function passo(nome, corpo) {
  test(nome, async () => {
    if (falhou) throw new Error(`não roda: o passo "${falhou}" falhou`);
    try {
      await corpo();
    } catch (e) {
      falhou = nome;
      throw e;
    }
  });
}

// Task 2's acceptance fails without a word.
const PLANO = {
  tarefas: [
    { id: 1, titulo: 'Escrever um', descricao: 'Crie um.txt', agente: 'claude', depende_de: [], area: ['um.txt'], aceite: 'true' },
    { id: 2, titulo: 'Escrever dois', descricao: 'Crie dois.txt', agente: 'claude', depende_de: [], area: ['dois.txt'], aceite: 'false' },
  ],
  recursos: [],
  aceite_final: 'test -f um.txt && test -f dois.txt',
};

let missao;

passo('a request from the top bar is planned by the maestro, whose terminal shows until the plan is ready', async () => {
  await espiarComandos(tela.app.driver);
  await tela.app.driver.findElement(By.css('zd-barra-topo [data-nova-missao]')).click();
  assert.ok(await esperar(() => tela.js(() => document.activeElement?.id === 'zd-pedido'), LONGO), 'o campo do pedido não recebeu o foco');
  missao = (await comandosVistos(tela.app.driver, 'mission_new'))[0]?.ok?.id;
  assert.ok(missao, 'mission_new não respondeu uma missão');
  tela.maestro(missao, PLANO);
  await tela.teclas('  Escreva dois arquivos  ');
  await tela.clicar('Planejar', 'zd-mission');
  const plano = await esperar(async () => (await comandosVistos(tela.app.driver, 'mission_plan'))[0], LONGO);
  assert.equal(plano.args.pedido, 'Escreva dois arquivos');
  assert.ok(plano.ok, `mission_plan recusado: ${plano.erro}`);
  assert.ok(await esperar(() => tela.js(() => !!document.querySelector('zd-mission zd-terminal')), LONGO), 'o terminal do maestro não apareceu');
  assert.equal(await tela.estadoDaMissao('Plano pronto'), missao);
});

passo('a title edit is saved once and the back end keeps it', async () => {
  await espiarComandos(tela.app.driver);
  const titulo = await tela.app.driver.findElement(By.css('zd-plan-editor input[aria-label="Título da tarefa 1"]'));
  await titulo.click();
  await titulo.sendKeys(Key.END, ' agora');
  const gravado = await esperar(async () => {
    const l = await comandosVistos(tela.app.driver, 'mission_save_plan');
    return l.length ? l : null;
  }, LONGO);
  assert.ok(gravado, 'a edição não foi salva');
  await new Promise((r) => setTimeout(r, 1000));
  assert.equal((await comandosVistos(tela.app.driver, 'mission_save_plan')).length, 1, 'mais de um save para uma edição');
  assert.ok(gravado[0].ok, `mission_save_plan recusado: ${gravado[0].erro}`);
  const guardada = await tela.missaoNoBackEnd(missao);
  assert.equal(guardada.tarefas[0].titulo, 'Escrever um agora');
  const chaves = (o) => Object.keys(o).sort();
  assert.deepEqual([chaves(guardada), chaves(guardada.tarefas[0])], [[...CHAVES_MISSAO].sort(), [...CHAVES_TAREFA].sort()]);
  await tela.salvar('missao-plano.png');
});

passo('running the plan over a modified tracked file asks first, and runs anyway when confirmed', async () => {
  tela.tarefa(1, 'um.txt', 'linha da tarefa um');
  tela.tarefa(2, 'dois.txt', 'linha da tarefa dois');
  writeFileSync(join(tela.pasta, 'LEIA.md'), 'um projeto mudado\n');
  await tela.clicar('Executar plano', 'zd-plan-editor');
  await tela.verTexto('zd-confirm [role="alertdialog"]', /Há mudanças não commitadas/);
  await tela.clicar('Executar mesmo assim', 'zd-confirm');
  await tela.estadoDaMissao('Executando');
});

passo('the tasks reach review with their acceptance badges, and no automatic fix follows a silent failure', async () => {
  await tela.tarefaEm(1, 'em_revisao');
  await tela.tarefaEm(2, 'em_revisao');
  assert.equal(await tela.textoDe(`${tela.linhaDaTarefa(1)} [data-resultado]`), 'aceite passou');
  assert.equal(await tela.textoDe(`${tela.linhaDaTarefa(2)} [data-resultado]`), 'aceite falhou (1)');
  const dois = (await tela.missaoNoBackEnd(missao)).tarefas.find((t) => t.id === 2);
  assert.equal(dois.ajustes_automaticos, 0);
  assert.doesNotMatch(tela.lido('claude.tarefa-2.typed'), /O comando de aceite falhou/);
  await tela.app.driver.findElement(By.css(`${tela.linhaDaTarefa(1)} > button`)).click();
  await tela.botao('Aprovar', 'zd-review');
  await tela.salvar('missao-execucao.png');
});

/** The diff's file button for `caminho`, once the list shows it. */
async function arquivoNoDiff(caminho) {
  const b = await esperar(() => tela.js((c) => [...document.querySelectorAll('zd-diff nav button')].find((x) => x.title === c) ?? null, caminho), LONGO);
  assert.ok(b, `o diff não lista ${caminho}`);
  return b;
}

passo('the review shows the committed line in the diff and hands the worktree to VS Code', async () => {
  await tela.clicar('Diff', 'zd-review');
  await (await arquivoNoDiff('um.txt')).click();
  await tela.verTexto('zd-diff tr[data-tipo="add"]', /linha da tarefa um/);
  await tela.clicar('Abrir no VS Code', 'zd-review');
  const worktree = (await tela.missaoNoBackEnd(missao)).tarefas[0].worktree;
  const log = () => (existsSync(tela.codeLog) ? readFileSync(tela.codeLog, 'utf8') : '');
  assert.ok(await esperar(() => log().split('\n').includes(worktree), LONGO), `o VS Code falso não recebeu ${worktree}: ${log()}`);
});

passo('a file diff cut at 524,288 bytes shows in full; the run prints its time against the same text in one <pre>', async () => {
  const tarefa = (await tela.missaoNoBackEnd(missao)).tarefas[0];
  const linhas = Array.from({ length: 16384 }, (_, i) => `linha ${String(i).padStart(6, '0')} de um arquivo grande`);
  writeFileSync(join(tarefa.worktree, 'grande.txt'), `${linhas.join('\n')}\n`);
  execFileSync('git', ['add', 'grande.txt'], { cwd: tarefa.worktree });
  execFileSync('git', ['commit', '-q', '-m', 'arquivo grande'], { cwd: tarefa.worktree });
  const { ok: arquivo, erro } = await invocar(tela.app.driver, 'task_diff_file', { mission: missao, task: 1, path: 'grande.txt' });
  assert.ok(arquivo, `task_diff_file: ${erro}`);
  assert.deepEqual([arquivo.truncado, Buffer.byteLength(arquivo.texto)], [true, 524288]);
  // Another source reloads the list: show the terminal, then the diff again.
  await tela.clicar('Terminal', 'zd-review');
  await tela.clicar('Diff', 'zd-review');
  const botaoGrande = await arquivoNoDiff('grande.txt');
  const esperadas = arquivo.texto.split('\n').filter((l) => /^[-+ @]/.test(l) && !/^(---|\+\+\+) /.test(l)).length;
  // The page times itself while the test waits, as a user would, for the
  // rows to show: on two busy processors the rows and the <pre> took up to
  // 27 s, near the 30 one script may run.
  await tela.js(`
    const [botao, texto, esperadas] = arguments;
    const quadro = () => new Promise((r) => requestAnimationFrame(() => r()));
    window.__tempos = null;
    (async () => {
      let t0 = performance.now();
      botao.click();
      while (document.querySelectorAll('zd-diff tbody tr').length < esperadas) await quadro();
      document.body.offsetHeight;
      await quadro();
      const diff = performance.now() - t0;
      t0 = performance.now();
      const pre = document.createElement('pre');
      pre.textContent = texto;
      document.body.append(pre);
      document.body.offsetHeight;
      await quadro();
      const simples = performance.now() - t0;
      pre.remove();
      window.__tempos = { diff, simples, linhas: document.querySelectorAll('zd-diff tbody tr').length };
    })();`, botaoGrande, arquivo.texto, esperadas);
  const tempos = await esperar(() => tela.js(() => window.__tempos), LONGO);
  assert.ok(tempos, 'o diff do arquivo grande não terminou de desenhar');
  assert.equal(tempos.linhas, esperadas);
  await tela.verTexto('zd-diff', /Diff cortado/);
  console.log(`diff de ${arquivo.texto.length} bytes: ${tempos.diff.toFixed(0)} ms; o mesmo texto num <pre>: ${tempos.simples.toFixed(0)} ms; ` +
    `razão ${(tempos.diff / Math.max(tempos.simples, 1)).toFixed(1)}`);
});

passo('approving a failed acceptance asks first and approves with force', async () => {
  await espiarComandos(tela.app.driver);
  await tela.clicar('Aprovar', 'zd-review');
  await tela.tarefaEm(1, 'aprovada');
  await tela.app.driver.findElement(By.css(`${tela.linhaDaTarefa(2)} > button`)).click();
  await tela.clicar('Aprovar', 'zd-review');
  await tela.verTexto('zd-confirm [role="alertdialog"]', /Aceite falhou/);
  await tela.clicar('Aprovar mesmo assim', 'zd-confirm');
  await tela.tarefaEm(2, 'aprovada');
  assert.deepEqual((await comandosVistos(tela.app.driver, 'task_approve')).map((c) => [c.args.task, c.args.force]), [[1, false], [2, true]]);
});

passo('consolidating runs the consolidation agent and then the final acceptance, which passes', async () => {
  tela.consolidacao('juntei as duas tarefas');
  await tela.clicar('Consolidar', 'zd-mission-bar');
  await tela.estadoDaMissao('Consolidada');
  await tela.verTexto('zd-consolidacao header', /aceite final passou/);
  await tela.verTexto('zd-consolidacao header', /juntei as duas tarefas/);
});

passo('landing is refused while the project is dirty, and lands once it is restored', async () => {
  await tela.clicar('Levar para main', 'zd-consolidacao');
  await tela.clicar('Levar para main', 'zd-confirm');
  await tela.verTexto('zd-toaster', /há mudanças não commitadas na pasta do projeto/);
  tela.git('checkout', '--', 'LEIA.md');
  await tela.clicar('Levar para main', 'zd-consolidacao');
  await tela.verTexto('zd-confirm [role="alertdialog"]', /Levar a missão para main\?/);
  await tela.clicar('Levar para main', 'zd-confirm');
  await tela.estadoDaMissao('Concluída');
  const commit = tela.git('log', '-1', '--format=%H', 'main').trim();
  await tela.verTexto('zd-mission-bar', new RegExp(`Merge em main:\\s*${commit.slice(0, 7)}`));
  assert.equal(tela.git('show', 'main:um.txt'), 'linha da tarefa um\n');
  assert.equal(tela.git('show', 'main:dois.txt'), 'linha da tarefa dois\n');
});

passo('the landing cleans up after itself: the bar reports it and no branch of the mission is left', async () => {
  const { limpeza, tarefas } = await tela.missaoNoBackEnd(missao);
  assert.ok(limpeza, 'a missão levada não foi limpa');
  for (const t of tarefas) assert.ok(limpeza.branches_apagados.includes(t.branch), `${t.branch} não foi apagado: ${JSON.stringify(limpeza)}`);
  await tela.verTexto('zd-mission-bar', new RegExp(`${limpeza.removidos.length} worktrees removidos · ${limpeza.branches_apagados.length} branches apagados`));
  assert.equal(tela.ramosDaMissao(missao), '');
  assert.equal(tela.git('worktree', 'list', '--porcelain').split('\n').filter((l) => l.startsWith('worktree ')).length, 1);
  // What is cleaned up asks for no cleanup.
  assert.equal(await tela.js(() => [...document.querySelectorAll('zd-mission-bar button')].some((b) => b.textContent.trim() === 'Limpar')), false);
});

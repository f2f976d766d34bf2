import { computed, signal } from '@angular/core';
import { beforeEach, describe, expect, it } from 'vitest';
import { DIFF_ARQUIVO, DIFF_TAREFA, missao, RECUSAS, tarefa, VidaDeMissao } from '../../testes/missoes';
import type { Args } from '../../testes/missoes';
import { esvaziar, injetorCom, TransporteFalso } from '../../testes/transporte-falso';
import { definirIdioma } from '../i18n/idioma';
import { IpcService } from '../ipc/ipc.service';
import type { MissionView, TaskState, TaskView } from '../ipc/tipos';
import { EstadoBarra, perdidos } from './barra';
import { EstadoConsolidacao } from './consolidacao';
import { EstadoDiff, tituloConflito } from './estado-diff';
import { EstadoRevisao } from './revisao';
import { maisNovos, resumoEntrega, usoLongo } from './aviso-geral';

let t: TransporteFalso;
let vida: VidaDeMissao;
let ipc: IpcService;
let m: ReturnType<typeof signal<MissionView>>;
let falhas: string[];
let confirmando: boolean[];
let reiniciados: string[];

function host() {
  return {
    changed: (x: MissionView) => m.set(x), failed: (x: string) => falhas.push(x), confirming: (b: boolean) => confirmando.push(b),
    reiniciarPainel: (p: string) => reiniciados.push(p), focarAceite: () => undefined,
  };
}

function montar(campos: Partial<MissionView>): void {
  t = new TransporteFalso();
  vida = new VidaDeMissao(t, campos);
  ipc = injetorCom(t).get(IpcService);
  m = signal(vida.m);
  falhas = [];
  confirmando = [];
  reiniciados = [];
}

const aprovadas = (...estados: TaskState[]) => estados.map((estado, i) => tarefa({ id: i + 1, estado }));

describe('mission bar', () => {
  let b: EstadoBarra;
  beforeEach(() => {
    montar({ estado: 'executando', tarefas: aprovadas('aprovada', 'aprovada') });
    b = new EstadoBarra(ipc, m, host());
  });

  it('opens the final-acceptance question without calling anything when none is stored, and consolidates after storing one', async () => {
    await b.consolidar();
    expect([t.comandos(), b.pedindoAceite(), confirmando]).toEqual([[], true, [true]]);
    b.aceite.set('   ');
    await b.gravarEConsolidar();
    expect(t.comandos()).toEqual([]);
    b.aceite.set(' pnpm test ');
    await b.gravarEConsolidar();
    expect(t.comandos()).toEqual(['missao_aceite_final', 'missao_consolidar']);
    expect([t.argsDe('missao_aceite_final')[0]['aceite'], m().estado, b.pedindoAceite(), confirmando]).toEqual(['pnpm test', 'consolidando', false, [true, false]]);
  });

  it('turns the missing-acceptance refusal into the question, pre-filled, with no toast', async () => {
    m.set({ ...m(), aceite_final: 'velho' });
    t.respostas['missao_consolidar'] = () => { throw RECUSAS.aceiteFinal.en; };
    await b.consolidar();
    expect([b.pedindoAceite(), b.aceite(), falhas]).toEqual([true, 'velho', []]);
    t.respostas['missao_consolidar'] = () => { throw RECUSAS.falta.pt; };
    await b.consolidar();
    expect(falhas).toEqual([RECUSAS.falta.pt]);
  });

  it('keeps the question open with the error when the acceptance cannot be stored', async () => {
    b.abrirPedido();
    b.aceite.set('x');
    t.respostas['missao_aceite_final'] = () => { throw 'missão não está aberta'; };
    await b.gravarEConsolidar();
    expect([b.pedindoAceite(), b.erroAceite(), falhas, t.comandos()]).toEqual([true, 'missão não está aberta', [], ['missao_aceite_final']]);
  });

  it('explains why it cannot consolidate and orders the approved tasks', () => {
    m.set(missao({ estado: 'executando', tarefas: [
      tarefa({ id: 1, estado: 'aprovada' }), tarefa({ id: 2, estado: 'aprovada', depende_de: [3] }), tarefa({ id: 3, estado: 'aprovada' }),
      tarefa({ id: 4, estado: 'descartada' })] }));
    expect([b.ordem().map((x) => x.id), b.motivo()]).toEqual([[1, 3, 2], null]);
    m.set({ ...m(), tarefas: [...m().tarefas, tarefa({ id: 5, estado: 'em_revisao' })] });
    expect(b.motivo()).toBe('falta revisar: #5');
    m.set({ ...m(), tarefas: aprovadas('descartada') });
    expect(b.motivo()).toBe('nenhuma tarefa aprovada');
  });

  it('offers the cleanup after landing until nothing is kept, and always for a canceled mission', async () => {
    m.set({ ...m(), estado: 'concluida' });
    expect(b.podeLimpar()).toBe(true);
    b.pedirLimpeza();
    await b.limpar();
    expect([m().limpeza !== null, b.podeLimpar(), confirmando]).toEqual([true, false, [true, false]]);
    const mantido = { caminho: '/p/.morvik/worktrees/7/1', motivo: 'mudanças não commitadas: notas.txt', arquivos: ['notas.txt'] };
    m.set({ ...m(), estado: 'concluida', limpeza: { removidos: [], mantidos: [mantido], branches_apagados: [] } });
    expect(b.podeLimpar()).toBe(true);
    m.set({ ...m(), estado: 'cancelada' });
    expect(b.podeLimpar()).toBe(true);
  });

  it('removes a kept worktree only once asked, naming what it loses', async () => {
    const mantido = { caminho: '/p/.morvik/worktrees/7/1', motivo: 'mudanças não commitadas', arquivos: ['a', 'b'] };
    vida.m = { ...m(), estado: 'concluida', limpeza: { removidos: [], mantidos: [mantido], branches_apagados: [] } };
    m.set(vida.m);
    b.pedirRemocao(mantido);
    expect([b.removendo(), t.comandos()]).toEqual([mantido, []]);
    await b.remover();
    expect([m().limpeza?.mantidos, m().limpeza?.removidos, b.removendo(), confirmando]).toEqual([[], [mantido.caminho], null, [true, false]]);
    expect(t.argsDe('mission_remove_worktree')).toEqual([{ id: m().id, caminho: mantido.caminho }]);
    expect(perdidos(Array.from({ length: 12 }, (_, i) => `f${i}`))).toBe('f0, f1, f2, f3, f4, f5, f6, f7, f8, f9 e mais 2');
  });
});

describe('task review', () => {
  let r: EstadoRevisao;
  let tarefaAtual: ReturnType<typeof computed<TaskView>>;
  beforeEach(() => {
    montar({ estado: 'executando', tarefas: [tarefa({ id: 1, estado: 'em_revisao', painel: 'zd-7-t1', aceite: 'npm test' })] });
    tarefaAtual = computed(() => m().tarefas[0]);
    r = new EstadoRevisao(ipc, m, tarefaAtual, host());
    r.aoMudarTarefa();
  });

  it('asks before approving a failed acceptance and approves with force', async () => {
    m.set(vida.terminou(1, 1));
    await r.aprovar();
    expect([t.comandos(), r.pergunta()?.titulo, r.pergunta()?.rotulo]).toEqual([[], 'Aceite falhou', 'Aprovar mesmo assim']);
    await r.confirmar();
    expect([t.argsDe('task_approve'), m().tarefas[0].estado, confirmando]).toEqual([[{ mission: 7, task: 1, force: true }], 'aprovada', [true, false]]);
  });

  it('turns the confirm-to-approve refusal into a question with its text, and toasts others unchanged', async () => {
    t.respostas['task_approve'] = (a: Args) => {
      if (!a['force']) throw RECUSAS.aprovar.en;
      return vida.mudarTarefa(1, { estado: 'aprovada' });
    };
    await r.aprovar();
    expect(r.pergunta()?.mensagem).toBe(RECUSAS.aprovar.en);
    await r.confirmar();
    t.respostas['task_approve'] = () => { throw RECUSAS.naoAprovavel.pt; };
    await r.aprovar();
    expect([t.argsDe('task_approve').map((a) => a['force']), falhas, r.pergunta()]).toEqual([[false, true, false], [RECUSAS.naoAprovavel.pt], null]);
  });

  it('asks a second, destructive question when other tasks depend on the discarded one', async () => {
    t.respostas['task_discard'] = (a: Args) => {
      if (!a['force']) throw RECUSAS.descartar.pt;
      return vida.mudarTarefa(1, { estado: 'descartada' });
    };
    r.descartar();
    expect([r.pergunta()?.titulo, r.pergunta()?.perigo]).toEqual(['Descartar a tarefa #1?', true]);
    await r.confirmar();
    expect([r.pergunta()?.titulo, r.pergunta()?.mensagem, r.pergunta()?.rotulo]).toEqual(['Descartar dependentes', RECUSAS.descartar.pt, 'Descartar todas']);
    await r.confirmar();
    expect(t.argsDe('task_discard').map((a) => a['force'])).toEqual([false, true]);
  });

  it('stores a changed acceptance before running it and shows the run in a restarted terminal', async () => {
    r.vista.set('diff');
    await r.rodarAceite();
    r.aceite.set(' pnpm test ');
    await r.rodarAceite();
    expect(t.comandos()).toEqual(['task_run_acceptance', 'missao_tarefa_aceite', 'task_run_acceptance']);
    expect([t.argsDe('missao_tarefa_aceite')[0]['aceite'], r.vista(), reiniciados]).toEqual(['pnpm test', 'terminal', ['zd-7-t1', 'zd-7-t1']]);
  });

  it('keeps the form and question for a new version of the task, and resets them for another task', () => {
    r.abrirAjuste();
    r.comentario.set('mais testes');
    r.descartar();
    m.set({ ...m(), seq: 5, tarefas: [{ ...m().tarefas[0], resumo: 'novo' }] });
    r.aoMudarTarefa();
    expect([r.ajustando(), r.comentario(), !!r.pergunta()]).toEqual([true, 'mais testes', true]);
    m.set({ ...m(), tarefas: [tarefa({ id: 2, estado: 'em_revisao', aceite: null })] });
    r.aoMudarTarefa();
    expect([r.ajustando(), r.comentario(), r.pergunta(), r.aceite(), confirmando]).toEqual([false, '', null, '', [true, false]]);
  });
});

describe('consolidation', () => {
  let c: EstadoConsolidacao;
  beforeEach(() => {
    montar({ estado: 'consolidada', aceite_final: 'pnpm test', painel_consolidacao: 'zd-7-c',
      tarefas: aprovadas('aprovada', 'descartada', 'integrada') });
    c = new EstadoConsolidacao(ipc, m, host());
  });

  it.each([
    [null, 'aceite final não rodou', 'Levar mesmo assim'],
    [{ aceite_rodou: true, aceite_codigo: null, aceite_sem_saida: false }, 'aceite final interrompido', 'Levar mesmo assim'],
    [{ aceite_rodou: true, aceite_codigo: 1, aceite_sem_saida: true },
      'o aceite final saiu com 1 sem imprimir nada — confira o comando', 'Levar mesmo assim'],
    [{ aceite_rodou: true, aceite_codigo: 1, aceite_sem_saida: false }, 'aceite final falhou (1)', 'Levar mesmo assim'],
    [{ aceite_rodou: true, aceite_codigo: 0, aceite_sem_saida: false }, 'aceite final passou', 'Levar para main'],
  ])('final acceptance %j reads "%s" and lands with "%s"', (campos, texto, rotulo) => {
    m.set({ ...m(), consolidacao: campos && { resumo: null, motivo: null, sem_agente: false, ...campos } });
    expect([c.textoAceite(), c.pergunta().rotulo]).toEqual([texto, rotulo]);
  });

  it('counts the tasks that go into the merge, not the discarded one', () => {
    m.set(vida.consolidou(0));
    expect(c.pergunta()).toMatchObject({ titulo: 'Levar a missão para main?', mensagem: 'O aceite final passou. 2 tarefas entram no merge em main.' });
  });

  it('lists the target branches, does nothing for the current one and switches to another', async () => {
    c.aoMudarMissao();
    await esvaziar();
    c.escolherDestino('main');
    c.escolherDestino('dev');
    await esvaziar();
    expect([c.branches(), t.argsDe('missao_destino_levar'), m().base_branch]).toEqual([['main', 'dev'], [{ missao: 7, branch: 'dev' }], 'dev']);
    t.respostas['missao_branches_destino'] = () => { throw 'git falhou'; };
    c.aoMudarMissao();
    await esvaziar();
    expect([c.branches(), falhas]).toEqual([[], []]);
  });

  it('toasts the landing refusal unchanged and lands once the folder is clean', async () => {
    c.levar();
    await c.confirmarLevar();
    expect([falhas, confirmando]).toEqual([[RECUSAS.levarSujo.pt], [true, false]]);
    vida.sujo = false;
    await c.confirmarLevar();
    expect([m().estado, m().merge_commit?.slice(0, 7)]).toEqual(['concluida', '0123456']);
  });

  it('follows the stored final acceptance and runs it again in the restarted pane', async () => {
    c.aoMudarMissao();
    c.aceite.set('pnpm test:all');
    m.set({ ...m(), seq: 9 });
    c.aoMudarMissao();
    expect(c.aceite()).toBe('pnpm test:all');
    await c.rodarAceite();
    expect([t.comandos().filter((x) => x !== 'missao_branches_destino'), reiniciados, c.aceite()])
      .toEqual([['missao_aceite_final', 'missao_rodar_aceite_final'], ['zd-7-c'], 'pnpm test:all']);
    m.set({ ...m(), aceite_final: 'make check' });
    c.aoMudarMissao();
    expect(c.aceite()).toBe('make check');
  });

  it('creates a new target branch from a trimmed name only', async () => {
    c.abrirNovoBranch();
    c.nomeBranch.set('  ');
    await c.criarBranch();
    c.nomeBranch.set(' feat/x ');
    await c.criarBranch();
    expect([t.argsDe('missao_destino_novo'), c.criandoBranch(), m().base_branch]).toEqual([[{ missao: 7, nome: 'feat/x' }], false, 'feat/x']);
  });
});

describe('diff and conflict views', () => {
  beforeEach(() => montar({ estado: 'executando' }));

  it('loads the summary, opens the first file and lets a newer click win', async () => {
    const d = new EstadoDiff(ipc);
    await d.carregar({ mission: 7, task: 1 });
    expect([d.diff(), d.atual(), d.arquivo()?.path]).toEqual([DIFF_TAREFA, 'src/app.ts', 'src/app.ts']);
    const respostas: ((v: unknown) => void)[] = [];
    t.respostas['task_diff_file'] = () => new Promise((r) => respostas.push(r));
    void d.abrir('novo.txt');
    void d.abrir('logo.png');
    respostas[1]({ path: 'logo.png', texto: '', truncado: false, binario: true });
    respostas[0]({ ...DIFF_ARQUIVO, path: 'novo.txt' });
    await esvaziar();
    expect([d.atual(), d.arquivo()?.path]).toEqual(['logo.png', 'logo.png']);
  });

  it('shows a refusal in place of the diff and reads the mission diff without a task', async () => {
    const d = new EstadoDiff(ipc);
    t.respostas['mission_diff'] = () => { throw 'a missão ainda não foi integrada'; };
    await d.carregar({ mission: 7 });
    expect([d.erro(), t.comandos()]).toEqual(['a missão ainda não foi integrada', ['mission_diff']]);
  });

  it('titles the conflict by where the merge stopped', () => {
    const conflito = { etapa: 'integracao' as const, pasta: '/p', arquivos: [], tarefa: 2, painel: 'x' };
    const tarefas = [tarefa({ id: 2, titulo: 'Banco' })];
    expect(tituloConflito(missao({ conflito, tarefas }))).toBe('Conflito ao juntar a tarefa #2 Banco na consolidação');
    expect(tituloConflito(missao({ conflito: { ...conflito, tarefa: 9 }, tarefas }))).toBe('Conflito na consolidação');
    expect(tituloConflito(missao({ conflito: { ...conflito, etapa: 'final' }, base_branch: null }))).toBe('Conflito ao levar para o branch base');
  });
});

describe('general notice and resources', () => {
  it('lists notices newest first, later ones first within a second', () => {
    const a = (texto: string, em: number) => ({ texto, em, entregue: [], pendentes: [] });
    expect(maisNovos([a('1', 5), a('2', 5), a('3', 5), a('0', 9)]).map((x) => x.texto)).toEqual(['0', '3', '2', '1']);
  });

  it('sums up a delivery in the language list style', () => {
    const aviso = { texto: 'x', em: 0, entregue: [1, 2, 3], pendentes: [4] };
    expect(resumoEntrega(aviso)).toBe('colado em #1, #2 e #3; #4 recebe quando voltar a trabalhar ou começar; guardado para as que começarem depois');
    definirIdioma('en');
    expect(resumoEntrega({ ...aviso, entregue: [], pendentes: [4, 5] }))
      .toBe('#4 and #5 will receive it when working again or when started; kept for tasks that start later');
    definirIdioma('pt');
  });

  it('flags a hold from 1800 seconds on', () => {
    const r = { nome: 'db', descricao: '', simultaneas: 1, fila: [], usando: { missao: 7, tarefa: 1, desde: 0, comando: 'psql' } };
    expect([usoLongo(r, 1799), usoLongo(r, 1800), usoLongo({ ...r, usando: null }, 5000)]).toEqual([false, true, false]);
  });
});

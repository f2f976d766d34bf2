import { signal } from '@angular/core';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { linhaUso, missao, tarefa, VidaDeMissao } from '../../testes/missoes';
import { esvaziar, injetorCom, TransporteFalso } from '../../testes/transporte-falso';
import { IpcService } from '../ipc/ipc.service';
import type { MissionView, TaskState } from '../ipc/tipos';
import { EstadoMissao, resumirPedido } from './estado-missao';

let t: TransporteFalso;
let vida: VidaDeMissao;
let m: ReturnType<typeof signal<MissionView>>;
let sel: ReturnType<typeof signal<number | null>>;
let e: EstadoMissao;
let falhas: string[];
let reiniciados: string[];

function montar(campos: Partial<MissionView> = {}): void {
  t = new TransporteFalso();
  vida = new VidaDeMissao(t, campos);
  m = signal(vida.m);
  sel = signal<number | null>(null);
  falhas = [];
  reiniciados = [];
  e = new EstadoMissao(injetorCom(t).get(IpcService), m, sel, {
    changed: (x) => m.set(x), failed: (x) => falhas.push(x), reiniciarPainel: (p) => reiniciados.push(p),
  });
}

beforeEach(() => montar());

describe('mission screen state', () => {
  it('shortens the request for the header', () => {
    expect(resumirPedido('a\n\n  b   c')).toBe('a b c');
    const longo = 'x'.repeat(81);
    expect(resumirPedido(longo)).toBe(`${'x'.repeat(79)}…`);
    expect(resumirPedido('y'.repeat(80))).toBe('y'.repeat(80));
  });

  it.each<[TaskState[], number]>([
    [['trabalhando', 'em_revisao', 'esperando_voce'], 3],
    [['trabalhando', 'em_revisao'], 2],
    [['aguardando', 'trabalhando'], 2],
    [['aguardando', 'pronta'], 1],
  ])('selects by default among %j the task %i and tells the shell', (estados, esperado) => {
    montar({ estado: 'executando', tarefas: estados.map((estado, i) => tarefa({ id: i + 1, estado })) });
    e.anunciarSelecao();
    expect([e.selecionada()?.id, sel()]).toEqual([esperado, esperado]);
  });

  it.each<[Partial<MissionView>, boolean]>([
    [{ estado: 'planejando', painel_maestro: null, erro: 'o git não roda aqui' }, true],
    [{ estado: 'planejando', painel_maestro: null, erro: null }, false],
    [{ estado: 'planejando', painel_maestro: 'maestro-1', erro: 'o git não roda aqui' }, false],
  ])('offers the plan again after a failed one, for %j: %s', (campos, falhou) => {
    montar(campos);
    expect(e.planoFalhou()).toBe(falhou);
  });

  it('shows the consolidation again when it enters the consolidation states, after a task was chosen', () => {
    montar({ estado: 'executando', tarefas: [tarefa({ id: 1 })] });
    e.aoMudarConsolidacao();
    m.set({ ...m(), estado: 'consolidando' });
    e.aoMudarConsolidacao();
    e.escolherTarefa(1);
    expect(e.mostraConsolidacao()).toBe(false);
    e.aoMudarConsolidacao();
    expect(e.mostraConsolidacao()).toBe(false);
    m.set({ ...m(), estado: 'consolidada' });
    e.aoMudarConsolidacao();
    expect(e.mostraConsolidacao()).toBe(false);
    m.set({ ...m(), estado: 'executando' });
    e.aoMudarConsolidacao();
    m.set({ ...m(), estado: 'consolidada' });
    e.aoMudarConsolidacao();
    expect(e.mostraConsolidacao()).toBe(true);
  });

  it('keeps task branches the cleanup did not delete', () => {
    montar({ estado: 'concluida', tarefas: [tarefa({ id: 1, branch: 'zd-7-1' }), tarefa({ id: 2, branch: 'zd-7-2' }), tarefa({ id: 3 })],
      limpeza: { removidos: [], mantidos: [], branches_apagados: ['zd-7-1'] } });
    expect(e.comBranch().map((x) => x.id)).toEqual([2]);
  });

  it('shows the conflict screen only with a conflict record in a conflict state', () => {
    const conflito = { etapa: 'final' as const, pasta: '/p', arquivos: ['a'], tarefa: null, painel: 'zd-7-c' };
    montar({ estado: 'conflito_final', conflito });
    expect([e.comConflito(), e.execucao(), e.comBarra()]).toEqual([true, false, true]);
    montar({ estado: 'conflito_final' });
    expect(e.comConflito()).toBe(false);
  });
});

describe('mission costs', () => {
  beforeEach(() => montar({ estado: 'executando', tarefas: [tarefa({ id: 1, estado: 'trabalhando' })] }));

  it('reads each task of this mission only, and marks unpriced usage', async () => {
    t.respostas['uso_relatorio'] = { linhas: [linhaUso('7/1', 1.25), linhaUso('8/1', 9), linhaUso('7', 3)], total: linhaUso('', 1.25, true), cotacao: 5 };
    e.aoMudarCustos();
    await esvaziar();
    expect([e.custoPorTarefa(), e.custoTotal(), e.custoParcial()]).toEqual([{ 1: 1.25 }, 1.25, true]);
    const filtro = t.argsDe('uso_relatorio')[0]['filtro'] as Record<string, unknown>;
    expect([filtro['de'], filtro['missao'], filtro['agrupar']]).toEqual([1_700_000_000_000, 7, 'tarefa']);
  });

  it('reads what the agents recorded up to now before it counts, and counts even when that reading fails', async () => {
    t.respostas['uso_relatorio'] = { linhas: [], total: linhaUso('', 0.01), cotacao: 5 };
    t.respostas['uso_ingerir'] = { novos: 1, arquivos: 1, erros: [] };
    e.aoMudarCustos();
    await esvaziar();
    expect([t.comandos().filter((c) => c.startsWith('uso_')), e.custoTotal()]).toEqual([['uso_ingerir', 'uso_relatorio'], 0.01]);
    t.respostas['uso_ingerir'] = () => { throw 'banco de uso não abriu'; };
    m.set({ ...m(), estado: 'concluida' });
    e.aoMudarCustos();
    await esvaziar();
    expect([t.argsDe('uso_relatorio').length, e.custoTotal()]).toEqual([2, 0.01]);
  });

  it('asks again only when a state changed, and drops an answer that is no longer current', async () => {
    let responder!: (v: unknown) => void;
    t.respostas['uso_relatorio'] = () => new Promise((r) => (responder = r));
    e.aoMudarCustos();
    m.set({ ...m(), seq: 9, pedido: 'outro texto' });
    e.aoMudarCustos();
    await esvaziar();
    expect(t.argsDe('uso_relatorio').length).toBe(1);
    const velho = responder;
    m.set({ ...m(), tarefas: [tarefa({ id: 1, estado: 'em_revisao' })] });
    e.aoMudarCustos();
    await esvaziar();
    velho({ linhas: [], total: linhaUso('', 99), cotacao: 5 });
    await esvaziar();
    expect([t.argsDe('uso_relatorio').length, e.custoTotal()]).toEqual([2, null]);
    responder({ linhas: [], total: linhaUso('', 2), cotacao: 5 });
    await esvaziar();
    expect(e.custoTotal()).toBe(2);
    m.set({ ...m(), estado: 'conflito_final' });
    e.aoMudarCustos();
    expect(e.custoTotal()).toBeNull();
  });

  it('clears the cost line when the report fails', async () => {
    const aviso = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    t.respostas['uso_relatorio'] = () => { throw 'sem banco'; };
    await e.carregarCustos(7, 0);
    expect([e.custoTotal(), aviso.mock.calls[0][0]]).toEqual([null, 'uso: falha ao carregar o custo da missão']);
    aviso.mockRestore();
  });
});

describe('task actions', () => {
  beforeEach(() => {
    montar();
    m.set(vida.planoPronto());
    m.set(vida.mudar({ estado: 'executando', tarefas: [tarefa({ id: 1, estado: 'falhou', painel: 'zd-7-t1', worktree: '/w/1' }), tarefa({ id: 2 })] }));
  });

  it('restarts the pane view after a retry or an acceptance run, and toasts a refusal unchanged', async () => {
    await e.tentar(1, 'codex');
    await e.rodarAceite(1);
    t.respostas['task_retry'] = () => { throw 'esta tarefa não pode ser tentada de novo agora'; };
    await e.tentar(1);
    expect(t.argsDe('task_retry')).toEqual([{ mission: 7, task: 1, agente: 'codex' }, { mission: 7, task: 1, agente: null }]);
    expect([reiniciados, falhas]).toEqual([['zd-7-t1', 'zd-7-t1'], ['esta tarefa não pode ser tentada de novo agora']]);
  });

  it('opens only a task that has a worktree', async () => {
    t.respostas['open_in_vscode_path'] = null;
    e.abrirVscode(2);
    e.abrirVscode(1);
    await esvaziar();
    expect(t.argsDe('open_in_vscode_path')).toEqual([{ path: '/w/1', line: null, col: null }]);
  });

  it('counts failed notices so the panel keeps its text', async () => {
    t.respostas['mission_avisar'] = () => { throw 'escreva o aviso'; };
    await e.avisar(' ');
    expect([e.falhasAviso(), e.avisando(), falhas]).toEqual([1, false, ['escreva o aviso']]);
  });
});

describe('fixtures', () => {
  it('build records with every key in the back end order', () => {
    expect(Object.keys(missao()).length).toBe(24);
    expect(Object.keys(missao())[23]).toBe('avisos_gerais');
    const chaves = Object.keys(tarefa({ id: 1 }));
    expect([chaves.length, chaves[0], chaves[32]]).toEqual([33, 'id', 'nota_em']);
  });
});

import { afterEach, describe, expect, it } from 'vitest';
import { tarefa as tarefaFixa } from '../../testes/missoes';
import { definirIdioma } from '../i18n/idioma';
import type { AgentKind, TaskState, TaskView, TipoTarefa } from '../ipc/tipos';
import { rotuloEstadoAgente } from './agentes';
import { gravarGuardado, lerGuardado } from './armazenamento';
import { ordenarConsolidacao, pendenciaRevisao } from './consolidacao';
import { mesclarTipos, tipoPersonalizado, validarTipos } from './tipos-tarefa';

afterEach(() => definirIdioma('pt'));

const tipo = (nome: string, agente: AgentKind = 'claude', modelo: string | null = null): TipoTarefa =>
  ({ nome, descricao: '', agente, modelo, esforco: null });
const tarefa = (id: number, estado: TaskState, extra: Partial<TaskView> = {}): TaskView => tarefaFixa({ id, estado, ...extra });

describe('rotuloEstadoAgente', () => {
  it.each([
    ['en', 'waiting', 'waiting for you'],
    ['pt', 'idle', 'pronto'],
    ['pt', undefined, ''],
    ['pt', 'perdido', undefined],
  ])('[%s] %s → %s', (idioma, estado, esperado) => {
    definirIdioma(idioma);
    expect(rotuloEstadoAgente(estado)).toBe(esperado);
  });
});

describe('task types', () => {
  it('lets a project type take the place of the global one with the same name', () => {
    const r = mesclarTipos([tipo('review'), tipo('docs')], [tipo(' Review ', 'codex'), tipo('novo')]);
    expect(r.map((t) => [t.nome, t.agente])).toEqual([[' Review ', 'codex'], ['docs', 'claude'], ['novo', 'claude']]);
  });

  it.each([
    [[tipo('a'), tipo('b'), tipo('  ')], 'tipo 3: nome vazio'],
    [[tipo('Build'), tipo('build ')], 'nome repetido "build "'],
    [[tipo('a'), tipo('b')], null],
  ])('validarTipos %#', (tipos, esperado) => {
    expect(validarTipos(tipos)).toBe(esperado);
  });

  it.each<[Partial<TaskView>, boolean]>([
    [{}, false],
    [{ tipo: 'outro' }, true],
    [{ tipo: 'REVIEW' }, false],
    [{ tipo: 'review', agente: 'codex' }, true],
    [{ tipo: 'review', modelo: 'opus' }, true],
  ])('tipoPersonalizado %j → %s', (extra, esperado) => {
    expect(tipoPersonalizado(tarefa(1, 'aguardando', extra), [tipo('review')])).toBe(esperado);
  });
});

describe('ordenarConsolidacao', () => {
  it.each([
    ['dependency first', [tarefa(2, 'aprovada', { ordem: 1, depende_de: [3] }), tarefa(3, 'aprovada', { ordem: 2 })], [3, 2]],
    ['cycle by order', [tarefa(5, 'aprovada', { ordem: 2, depende_de: [6] }), tarefa(6, 'integrada', { ordem: 1, depende_de: [5] })], [6, 5]],
    ['unapproved dependency does not hold back',
      [tarefa(1, 'aprovada', { ordem: 2, depende_de: [9] }), tarefa(9, 'falhou', { ordem: 1 }), tarefa(4, 'aprovada', { ordem: 3 })], [1, 4]],
    ['ties by id', [tarefa(8, 'aprovada', { ordem: 1 }), tarefa(7, 'aprovada', { ordem: 1 })], [7, 8]],
  ])('%s', (_nome, tarefas, esperado) => {
    expect(ordenarConsolidacao(tarefas)).toEqual(esperado);
  });
});

describe('pendenciaRevisao', () => {
  it.each([
    [[tarefa(1, 'aprovada'), tarefa(2, 'em_revisao'), tarefa(4, 'falhou')], 'falta revisar: #2, #4'],
    [[tarefa(1, 'descartada'), tarefa(2, 'descartada')], 'nenhuma tarefa aprovada'],
    [[tarefa(1, 'aprovada'), tarefa(2, 'descartada')], null],
  ])('%#', (tarefas, esperado) => {
    expect(pendenciaRevisao(tarefas)).toBe(esperado);
  });
});

describe('stored preferences', () => {
  const global = globalThis as { localStorage?: unknown };
  afterEach(() => {
    delete global.localStorage;
  });
  const recusa = () => {
    throw new DOMException('cota excedida', 'QuotaExceededError');
  };
  const dados = new Map<string, string>();
  const funciona = {
    getItem: (k: string) => dados.get(k) ?? null, setItem: (k: string, v: string) => void dados.set(k, v),
    removeItem: (k: string) => void dados.delete(k),
  };

  it.each<[string, unknown, (string | null)[]]>([
    ['no storage', undefined, [null, null]],
    ['a storage that refuses every call', { getItem: recusa, setItem: recusa, removeItem: recusa }, [null, null]],
    ['a working storage', funciona, ['1', null]],
  ])('%s: a write then a removal read back as expected, and nothing throws', (_caso, armazenamento, lidos) => {
    global.localStorage = armazenamento;
    gravarGuardado('lateral:1', '1');
    const depoisDeGravar = lerGuardado('lateral:1');
    gravarGuardado('lateral:1', null);
    expect([depoisDeGravar, lerGuardado('lateral:1')]).toEqual(lidos);
  });
});

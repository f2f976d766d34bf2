import { describe, expect, it } from 'vitest';
import { CONFIG_MAESTRO, tarefa } from '../../testes/missoes';
import type { TaskView } from '../ipc/tipos';
import {
  acharCiclo, acrescentarRecurso, chaveDoPlano, devolver, escolherTipo, mover, mudarRecurso, nomeAnexo, novaTarefa, opcoesTipo,
  remover, removerRecurso, resumoExecucao, tiposDoPlano, validarPlano,
} from './plano';

const t = (id: number, campos: Partial<TaskView> = {}) => tarefa({ id, titulo: `t${id}`, ...campos });

describe('plan check', () => {
  const casos: [string, TaskView[], string | null][] = [
    ['empty plan', [], 'o plano não tem nenhuma tarefa'],
    ['a repeated id', [t(3), t(3)], 'id 3 repetido: cada tarefa precisa de um id próprio'],
    ['a negative id', [t(-1)], 'tarefa com id 0 (ids são inteiros a partir de 1)'],
    ['a blank title', [t(1), t(2, { titulo: '   ' })], 'tarefa 2: o título está vazio'],
    ['a missing dependency before a cycle', [t(1, { depende_de: [2] }), t(2, { depende_de: [1, 9] })],
      'tarefa 2: depende da tarefa 9, que não existe'],
    ['a cycle of three', [t(1, { depende_de: [2] }), t(2, { depende_de: [3] }), t(3, { depende_de: [1] })], 'ciclo: 1 → 2 → 3 → 1'],
    ['a sound plan', [t(1), t(2, { depende_de: [1] }), t(3, { depende_de: [1, 2] })], null],
  ];
  it.each(casos)('%s', (_, tarefas, esperado) => expect(validarPlano(tarefas)).toBe(esperado));

  it('reports the cycle from the task it closes on, not from the search start', () => {
    expect(acharCiclo([t(1, { depende_de: [2] }), t(2, { depende_de: [1] })])).toEqual([1, 2, 1]);
    expect(acharCiclo([t(5, { depende_de: [1] }), t(1, { depende_de: [2] }), t(2, { depende_de: [1] })])).toEqual([1, 2, 1]);
    // A diamond is no cycle: a finished task is not followed again.
    expect(acharCiclo([t(1, { depende_de: [2, 3] }), t(2, { depende_de: [4] }), t(3, { depende_de: [4] }), t(4)])).toBeNull();
  });
});

describe('plan edits', () => {
  it('adds a task after the highest id with the last agent and nothing else', () => {
    const nova = novaTarefa([t(1), t(2), t(5, { agente: 'codex' })]);
    expect([nova.id, nova.agente, nova.estado, 'tipo' in nova]).toEqual([6, 'codex', 'aguardando', false]);
    expect(novaTarefa([]).id).toBe(1);
  });

  it('removes a task from its dependents and puts it back with them on undo', () => {
    const plano = [t(1), t(2, { depende_de: [1] }), t(3, { depende_de: [2] }), t(4, { depende_de: [1, 2] })];
    const { lista, removida } = remover(plano, 1);
    expect(lista.map((x) => [x.id, x.depende_de])).toEqual([[1, []], [3, []], [4, [1]]]);
    const volta = devolver(lista, removida)!;
    expect(volta.map((x) => [x.id, x.depende_de])).toEqual([[1, []], [2, [1]], [3, [2]], [4, [1, 2]]]);
    // Undo does nothing once a task with that id exists again, and drops dependencies that are gone.
    expect(devolver([...lista, t(2)], removida)).toBeNull();
    expect(devolver([t(3)], removida)!.map((x) => [x.id, x.depende_de])).toEqual([[3, [2]], [2, []]]);
  });

  it('moves within the list only', () => {
    expect(mover([1, 2, 3], 2, 0)).toEqual([3, 1, 2]);
    expect([mover([1, 2, 3], 0, -1), mover([1, 2, 3], 2, 3), mover([1, 2, 3], 1, 1)]).toEqual([null, null, null]);
  });

  it('compares plans by what the back end keeps, not by order fields or types', () => {
    const a = [t(1, { area: ['src', ''], aceite: '  ', tipo: 'ui', ordem: 4 })];
    expect(chaveDoPlano(a)).toBe(chaveDoPlano([t(1, { area: ['src'], aceite: null })]));
    expect(chaveDoPlano(a)).not.toBe(chaveDoPlano([t(1, { titulo: 'outro' })]));
  });

  it('sums up the agents in their fixed order', () => {
    expect(resumoExecucao([t(1, { agente: 'codex' }), t(2), t(3)]))
      .toBe('3 tarefas · 2 Claude Code, 1 Codex · cada uma em worktree próprio · nada toca o branch base até você levar');
    expect(resumoExecucao([t(1)])).toMatch(/^1 tarefa · 1 Claude Code · em worktree próprio/);
  });

  it('shows a Windows attachment path by its file name', () => {
    expect([nomeAnexo('C:\\Users\\ana\\print.png'), nomeAnexo('/tmp/a/b.txt'), nomeAnexo('solto')]).toEqual(['print.png', 'b.txt', 'solto']);
  });
});

describe('task types', () => {
  const tipos = tiposDoPlano(CONFIG_MAESTRO);

  it('merges the project types over the global ones and keeps an unknown type selectable', () => {
    expect(tipos.map((x) => [x.nome, x.agente])).toEqual([['backend', 'codex'], ['UI', 'opencode']]);
    expect(opcoesTipo(t(1, { tipo: 'legado' }), tipos)).toEqual(['backend', 'UI', 'legado']);
    expect(opcoesTipo(t(1, { tipo: 'ui' }), tipos)).toEqual(['backend', 'UI']);
  });

  it('copies a chosen type and clears only the type for no type', () => {
    const com = escolherTipo(t(1), 'backend', tipos);
    expect([com.tipo, com.agente, com.modelo, com.esforco]).toEqual(['backend', 'codex', 'gpt-5', 'high']);
    const sem = escolherTipo(com, '', tipos);
    expect([sem.tipo, sem.agente, sem.modelo]).toEqual([null, 'codex', 'gpt-5']);
  });
});

describe('plan resources', () => {
  const recursos = [{ nome: 'banco', descricao: '', simultaneas: 1 }, { nome: 'porta', descricao: '', simultaneas: 1 }];
  const tarefas = [t(1, { recursos: ['banco'] }), t(2, { recursos: ['porta', 'banco'] }), t(3)];

  it('renames a resource in every task that uses it', () => {
    const r = mudarRecurso(recursos, tarefas, 0, { nome: 'db' });
    expect('recursos' in r && [r.recursos[0].nome, r.tarefas?.map((x) => x.recursos)]).toEqual(['db', [['db'], ['porta', 'db'], []]]);
  });

  it.each([
    [{ nome: 'Banco' }, { erroNome: 'Use letras minúsculas, números e hífen' }],
    [{ nome: 'porta' }, { erroNome: 'Já existe um recurso com esse nome' }],
    [{ simultaneas: '0' }, { erroSim: 'Use um número inteiro de 1 em diante' }],
    [{ simultaneas: '1.5' }, { erroSim: 'Use um número inteiro de 1 em diante' }],
    [{ simultaneas: '' }, { erroSim: 'Use um número inteiro de 1 em diante' }],
  ])('refuses %j', (mudanca, erro) => expect(mudarRecurso(recursos, tarefas, 0, mudanca)).toEqual(erro));

  it('names a new resource after the free number and takes a removed one out of the tasks', () => {
    expect(acrescentarRecurso([{ nome: 'recurso', descricao: '', simultaneas: 1 }, { nome: 'recurso-2', descricao: '', simultaneas: 1 }]).at(-1))
      .toEqual({ nome: 'recurso-3', descricao: '', simultaneas: 2 });
    expect(removerRecurso(recursos, tarefas, 0).tarefas.map((x) => x.recursos)).toEqual([[], ['porta'], []]);
  });
});

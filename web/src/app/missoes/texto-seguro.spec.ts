// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest';
import { DIFF_TAREFA, missao, tarefa } from '../../testes/missoes';
import { montar, type Montado } from '../../testes/montagem';
import { TransporteFalso } from '../../testes/transporte-falso';
import { ConsolidacaoComponent } from './consolidacao.component';
import { DiffComponent } from './diff.component';
import { TaskListComponent } from './task-list.component';

const ISCA = '<img src=x onerror=alert(1)>';

describe('agent and git text on screen', () => {
  let montado: Montado<unknown> | null = null;
  afterEach(() => {
    montado?.desmontar();
    montado = null;
  });

  it('shows markup in a diff line, a changed word and a file name as plain text', async () => {
    const t = new TransporteFalso({
      task_diff: { ...DIFF_TAREFA, arquivos: [{ path: `${ISCA}.ts`, old_path: null, status: 'modified', adds: 1, dels: 1 }] },
      task_diff_file: {
        path: `${ISCA}.ts`, truncado: false, binario: false,
        texto: ['@@ -1,2 +1,2 @@', ` ${ISCA}`, '-let a = 1;', `+let ${ISCA} = 1;`, ''].join('\n'),
      },
    });
    montado = await montar(DiffComponent, t, { fonte: { mission: 7, task: 1 } });
    const el = montado.el;
    expect(el.querySelectorAll('tr')).toHaveLength(4);
    expect([el.querySelectorAll('img').length, el.querySelector('[data-tipo="add"] mark')?.textContent]).toEqual([0, ISCA]);
    expect(el.querySelector('[data-tipo="ctx"]')?.textContent).toContain(ISCA);
    expect(el.querySelector('nav button')?.textContent).toContain(`${ISCA}.ts`);
  });

  it('shows markup in a task summary, its note and title as plain text', async () => {
    const t = new TransporteFalso();
    const tarefas = [tarefa({ id: 1, estado: 'em_revisao', titulo: ISCA, resumo: `feito\n${ISCA}`, nota: ISCA, motivo: ISCA })];
    montado = await montar(TaskListComponent, t, { tasks: tarefas, selected: 1 });
    const el = montado.el;
    expect(el.querySelectorAll('img')).toHaveLength(0);
    expect(el.querySelector('p.whitespace-pre-wrap')?.textContent).toBe(`feito\n${ISCA}`);
    expect(el.querySelector('[role="group"]')?.textContent).toContain(ISCA);
  });

  it('shows markup in the consolidation summary and reason as plain text', async () => {
    const t = new TransporteFalso({ missao_branches_destino: ['main'] });
    const m = missao({
      estado: 'consolidacao_incompleta', tarefas: [tarefa({ id: 1, estado: 'aprovada' })],
      consolidacao: { resumo: ISCA, motivo: ISCA, aceite_codigo: null, aceite_sem_saida: false, sem_agente: false, aceite_rodou: false },
    });
    montado = await montar(ConsolidacaoComponent, t, { mission: m });
    expect([montado.el.querySelectorAll('img').length, montado.el.textContent]).toEqual([0, expect.stringContaining(ISCA)]);
  });
});

import { describe, expect, it } from 'vitest';
import { esvaziar, injetorCom, TransporteFalso } from '../../testes/transporte-falso';
import { IpcService } from './ipc.service';
import { faltaAceiteFinal, pedeConfirmarAprovacao, pedeDescartarDependentes } from './reconhecedores';

function montar(respostas: Record<string, unknown> = {}) {
  const t = new TransporteFalso(respostas);
  return { t, ipc: injetorCom(t).get(IpcService) };
}

describe('IpcService commands', () => {
  it('sends the argument keys in order, with omitted optionals as null', async () => {
    const { t, ipc } = montar({ mission_save_plan: {}, task_retry: {}, workspace: {}, layout_split: {} });
    await ipc.missionSavePlan(4, []);
    await ipc.taskRetry(4, 2);
    await ipc.workspace();
    await ipc.split('p1', 'column');
    expect(t.chamadas).toEqual([
      { cmd: 'mission_save_plan', args: { id: 4, tasks: [], aceiteFinal: null, recursos: null } },
      { cmd: 'task_retry', args: { mission: 4, task: 2, agente: null } },
      { cmd: 'workspace', args: {} },
      { cmd: 'layout_split', args: { target: 'p1', dir: 'column' } },
    ]);
    expect(Object.keys(t.chamadas[0].args)).toEqual(['id', 'tasks', 'aceiteFinal', 'recursos']);
  });

  it('rejects with the refusal text unchanged', async () => {
    const { ipc } = montar({
      activate_project: () => {
        throw 'projeto não está aberto';
      },
    });
    await expect(ipc.activateProject(9)).rejects.toBe('projeto não está aberto');
  });

  it('drops whatever compartilhar_fechar answers but keeps its refusal', async () => {
    const { t, ipc } = montar({ compartilhar_fechar: { algo: 1 } });
    await expect(ipc.compartilharFechar()).resolves.toBeUndefined();
    t.respostas['compartilhar_fechar'] = () => {
      throw 'negado';
    };
    await expect(ipc.compartilharFechar()).rejects.toBe('negado');
  });

  it.each([
    ['/home/u/proj', '/home/u/proj'],
    [null, null],
    [['/a', '/b'], null],
  ])('pickFolder answer %j gives %j', async (resposta, esperado) => {
    const { t, ipc } = montar({ 'dialog:open': resposta });
    expect(await ipc.pickFolder()).toBe(esperado);
    expect(t.argsDe('dialog:open')[0]).toMatchObject({ directory: true, multiple: false, title: 'Escolha a pasta do projeto' });
  });
});

describe('IpcService events', () => {
  it('passes on pane output only for the subscribed pane', async () => {
    const { t, ipc } = montar();
    const vistos: string[] = [];
    await ipc.onOutput('A', (texto) => vistos.push(texto));
    t.emitir('pty-output', { pane: 'B', text: 'b' });
    t.emitir('pty-output', { pane: 'A', text: 'a' });
    expect(vistos).toEqual(['a']);
  });

  it.each([
    [true, true],
    [false, false],
    [undefined, false],
    [null, false],
    ['true', false],
    [1, false],
  ])('pty-exit retomadaFalhou %j gives %s', async (valor, esperado) => {
    const { t, ipc } = montar();
    const vistos: [number, boolean][] = [];
    await ipc.onExit('A', (code, falhou) => vistos.push([code, falhou]));
    t.emitir('pty-exit', { pane: 'A', code: 3, retomadaFalhou: valor });
    expect(vistos).toEqual([[3, esperado]]);
  });

  it('stops delivering after unsubscribing', async () => {
    const { t, ipc } = montar();
    const vistos: unknown[] = [];
    const sair = await ipc.onAgentState((pane, state) => vistos.push([pane, state]));
    t.emitir('agent-state', { pane: 'x', state: 'working' });
    await sair();
    t.emitir('agent-state', { pane: 'x', state: 'idle' });
    await esvaziar();
    expect(vistos).toEqual([['x', 'working']]);
  });
});

describe('refusal recognisers', () => {
  it.each([
    [pedeConfirmarAprovacao, 'aceite falhou; confirme para aprovar mesmo assim', true],
    [pedeConfirmarAprovacao, 'Verification failed; CONFIRM TO APPROVE anyway', true],
    [pedeConfirmarAprovacao, 'esta tarefa não pode ser aprovada agora', false],
    [pedeDescartarDependentes, 'descartar também as tarefas 3, 4?', true],
    [pedeDescartarDependentes, 'discard tasks 3, 4 too?', true],
    [pedeDescartarDependentes, 'discard tasks too?', false],
    [pedeDescartarDependentes, 'discard tasks 3\n too?', false],
    [faltaAceiteFinal, 'defina o aceite final antes de consolidar', true],
    [faltaAceiteFinal, 'Set the final acceptance before consolidating', true],
    [faltaAceiteFinal, 'nenhuma tarefa aprovada para consolidar', false],
  ])('%o on %j → %s', (reconhece, texto, esperado) => {
    expect(reconhece(texto)).toBe(esperado);
  });
});

import { beforeEach, describe, expect, it, vi } from 'vitest';
import { esvaziar, injetorCom, TransporteFalso } from '../../testes/transporte-falso';
import type { Node } from '../ipc/tipos';
import { EstadoCompartilhar } from './estado-compartilhar';

const pane = (id: string): Node => ({ type: 'pane', id, agent: 'claude' });
const split = (a: Node, b: Node): Node => ({ type: 'split', dir: 'row', ratio: 0.5, a, b });
const PROJETO = { id: 7, name: 'delta', path: '/p/delta' };

let t: TransporteFalso;
let s: EstadoCompartilhar;

function montar(respostas: Record<string, unknown> = {}) {
  t = new TransporteFalso({
    settings_get: { idiomaResolvido: 'pt', uiScale: 'normal', terminalFont: 'JetBrains Mono', terminalWeight: 500, terminalSize: 13 },
    compartilhar_paineis: { projeto: PROJETO, layout: split(pane('a'), pane('b')) },
    agent_states: { a: 'working', fora: 'waiting' },
    compartilhar_fechar: [],
    ...respostas,
  });
  s = injetorCom(t, EstadoCompartilhar).get(EstadoCompartilhar);
}

beforeEach(() => montar());

describe('EstadoCompartilhar', () => {
  it('loads the shared project and keeps the states of its own panes only', async () => {
    await s.iniciar(() => 'Projeto encerrado');
    expect([s.projeto(), [...s.paineis()], s.estados(), s.encerrado()]).toEqual([PROJETO, ['a', 'b'], { a: 'working' }, null]);
    t.emitir('agent-state', { pane: 'fora', state: 'idle' });
    t.emitir('agent-state', { pane: 'b', state: 'waiting' });
    t.emitir('agent-state', { pane: 'a', state: null });
    expect(s.estados()).toEqual({ b: 'waiting' });
  });

  it('follows the layout the main window sends, showing only its first block', async () => {
    await s.iniciar(() => 'Projeto encerrado');
    t.emitir('compartilhar-layout', { type: 'blocos', itens: [split(pane('a'), pane('c')), pane('d')] });
    expect(s.bloco()).toEqual(split(pane('a'), pane('c')));
    expect([...s.paineis()]).toEqual(['a', 'c', 'd']);
  });

  it('shows why nothing is shown: the refusal of a share that ended, or the project closed', async () => {
    montar({ compartilhar_paineis: () => { throw 'Projeto encerrado'; } });
    await s.iniciar(() => 'Projeto encerrado');
    expect([s.encerrado(), s.layout()]).toEqual(['Projeto encerrado', null]);
    expect(t.comandos()).not.toContain('agent_states');

    montar();
    await s.iniciar(() => 'Project closed');
    t.emitir('compartilhar-encerrado-projeto');
    expect(s.encerrado()).toBe('Project closed');
  });

  it('leaving closes the confirmation and ends the share; a failure only reaches the console', async () => {
    s.confirmando.set(true);
    await s.sair();
    expect([s.confirmando(), t.comandos()]).toEqual([false, ['compartilhar_fechar']]);
    const erro = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    t.respostas['compartilhar_fechar'] = () => { throw 'falhou'; };
    await s.sair();
    expect(erro).toHaveBeenCalledWith('compartilhar: falha ao sair');
    erro.mockRestore();
  });

  it('a subscription that cannot be made is a console warning and the rest still loads', async () => {
    const aviso = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const ouvir = t.listen.bind(t);
    t.listen = async (evento, ouvinte) => {
      if (evento === 'compartilhar-layout') throw 'negado';
      return ouvir(evento, ouvinte);
    };
    const sairs = await s.iniciar(() => 'Projeto encerrado');
    expect(aviso).toHaveBeenCalledWith('compartilhar: escuta de layout indisponível');
    expect([sairs.length, s.projeto()]).toEqual([2, PROJETO]);
    aviso.mockRestore();
    await esvaziar();
  });
});

import { beforeEach, describe, expect, it, vi } from 'vitest';
import { esvaziar, injetorCom, TransporteFalso } from '../../testes/transporte-falso';
import { IpcService } from '../ipc/ipc.service';
import { TerminalsService } from '../terminais/terminals.service';
import { ExecucaoAssistente, Rodada } from './execucao-assistente';
import { alturaDoTerminal } from './terminal-dialogo.component';

let t: TransporteFalso;
let terminais: TerminalsService;
let fins: [Rodada, number | null][];
let e: ExecucaoAssistente;

function montar(respostas: Record<string, unknown>) {
  t = new TransporteFalso({ assistente_encerrar: null, ...respostas });
  const inj = injetorCom(t);
  terminais = inj.get(TerminalsService);
  fins = [];
  e = new ExecucaoAssistente(inj.get(IpcService), terminais, (r, c) => void fins.push([r, c]));
}

const pane = (id: string, acao: string) => `assistente-${id}-${acao}`;
const iniciado = (id: string, acao: string) => ({ pane: pane(id, acao), pasta: '/home/ana' });

describe('assistant run', () => {
  beforeEach(() => montar({ assistente_executar: (a: Record<string, unknown>) => iniciado(a['id'] as string, a['acao'] as string) }));

  it('runs one command at a time and tells the owner how it ended', async () => {
    expect(await e.executar('claude', 'instalar')).toBe(true);
    expect([e.terminalPronto(), e.ocupado()]).toEqual([true, true]);
    expect(await e.executar('claude', 'entrar')).toBe(false);
    t.emitir('pty-exit', { pane: pane('codex', 'entrar'), code: 0 });
    t.emitir('pty-exit', { pane: pane('claude', 'instalar'), code: 1 });
    await esvaziar();
    expect(fins).toEqual([[{ vez: 1, id: 'claude', acao: 'instalar', pane: pane('claude', 'instalar'), pasta: '/home/ana', acabou: false, codigo: null }, 1]]);
    expect(t.ouvindo('pty-exit')).toBe(0);
    e.marcarSaida(1);
    expect([e.ocupado(), e.rodando()?.codigo]).toEqual([false, 1]);
    expect(t.argsDe('assistente_executar')).toEqual([{ id: 'claude', acao: 'instalar' }]);
  });

  it('a run that ended before its start was answered still shows its terminal with its code', async () => {
    t.respostas['assistente_executar'] = async () => {
      t.emitir('pty-exit', { pane: pane('claude', 'instalar'), code: 1 });
      await esvaziar();
      e.marcarSaida(1);
      return iniciado('claude', 'instalar');
    };
    expect(await e.executar('claude', 'instalar')).toBe(true);
    expect([e.terminalPronto(), e.rodando()?.codigo, fins.map(([, c]) => c)]).toEqual([true, 1, [1]]);
  });

  it('a new run of the same action drops the old widget before it starts and is a run of its own', async () => {
    const ordem: string[] = [];
    vi.spyOn(terminais, 'dispose').mockImplementation((p) => void ordem.push(`dispose ${p}`));
    t.respostas['assistente_executar'] = () => {
      ordem.push('executar');
      return iniciado('claude', 'instalar');
    };
    await e.executar('claude', 'instalar');
    e.marcarSaida(1);
    const primeira = e.rodando()!;
    expect(e.naTela(primeira)).toBe(true);
    await e.executar('claude', 'instalar');
    expect(ordem).toEqual(['dispose assistente-claude-instalar', 'executar', 'dispose assistente-claude-instalar', 'executar']);
    expect([e.rodando()?.pane, e.naTela(primeira)]).toEqual([primeira.pane, false]);
  });

  it('closing ends the process; a failed start leaves no run and says why', async () => {
    await e.executar('codex', 'entrar');
    e.fechar();
    await esvaziar();
    expect([e.rodando(), t.argsDe('assistente_encerrar')]).toEqual([null, [{ pane: pane('codex', 'entrar') }]]);

    t.respostas['assistente_executar'] = () => { throw 'Codex não tem pasta para confirmar'; };
    expect(await e.executar('codex', 'confiar')).toBe(false);
    expect([e.rodando(), e.terminalPronto(), e.iniciando(), e.erro()]).toEqual([null, false, false, 'Codex não tem pasta para confirmar']);
    expect(t.ouvindo('pty-exit')).toBe(0);
  });

  it('an owner that goes while the start is under way ends the process as soon as it started', async () => {
    let iniciou!: () => void;
    t.respostas['assistente_executar'] = () => new Promise((r) => (iniciou = () => r(iniciado('claude', 'entrar'))));
    const inicio = e.executar('claude', 'entrar');
    await esvaziar();
    e.sair();
    expect(t.argsDe('assistente_encerrar')).toEqual([]);
    iniciou();
    expect(await inicio).toBe(true);
    expect([t.argsDe('assistente_encerrar'), e.terminalPronto()]).toEqual([[{ pane: pane('claude', 'entrar') }], false]);
  });

  it('the terminal box holds the back end\'s twenty-four rows of the terminal font plus padding', () => {
    expect([alturaDoTerminal(13), alturaDoTerminal(16)]).toEqual([484, 592]);
  });
});

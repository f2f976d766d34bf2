import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { esvaziar, injetorCom, TransporteFalso } from '../../testes/transporte-falso';
import { formatDuration, TempoTerminalService, TICK_MS } from './tempo-terminal.service';

describe('formatDuration', () => {
  it.each([
    [0, '<1 min'], [59, '<1 min'], [60, '1 min'], [3599, '59 min'], [3600, '1h 00'], [3725, '1h 02'], [36000, '10h 00'],
  ])('%i s → %s', (s, esperado) => expect(formatDuration(s)).toBe(esperado));
});

describe('TempoTerminalService', () => {
  let t: TransporteFalso;
  let servico: TempoTerminalService;
  let registrado: number[];

  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2025, 5, 3, 10, 0, 0));
    registrado = [];
    t = new TransporteFalso({
      tempo_ler: [0, 100],
      tempo_registrar: (a: Record<string, unknown>) => {
        registrado.push(a['segundos'] as number);
        return [a['segundos'], 100];
      },
    });
    servico = injetorCom(t).get(TempoTerminalService);
    servico.janelaFocada(true);
  });
  afterEach(() => vi.useRealTimers());

  function passar(ms: number, comGestos = true): void {
    for (let feito = 0; feito < ms; feito += TICK_MS) {
      vi.advanceTimersByTime(TICK_MS);
      if (comGestos) servico.registrarGesto();
      servico.tick();
    }
  }

  it('reads the counter of the new project with the local day', async () => {
    servico.contexto(7, true);
    await esvaziar();
    expect(t.argsDe('tempo_ler')).toEqual([{ id: 7, dia: '2025-06-03' }]);
    expect(servico.tempo()).toEqual([0, 100]);
  });

  it('counts while active and stops two minutes after the last gesture', async () => {
    servico.contexto(7, true);
    passar(10_000);
    await esvaziar();
    expect(registrado).toEqual([5, 5]);
    registrado.length = 0;
    passar(180_000, false);
    await esvaziar();
    expect(registrado.reduce((a, b) => a + b, 0)).toBe(120);
  });

  it('counts at most ten seconds for a late tick', async () => {
    servico.contexto(7, true);
    vi.advanceTimersByTime(60_000);
    servico.registrarGesto();
    servico.tick();
    await esvaziar();
    expect(registrado).toEqual([10]);
  });

  it('counts nothing while the terminals are off screen or the window lost focus', async () => {
    servico.contexto(7, false);
    passar(20_000);
    servico.contexto(7, true);
    servico.janelaFocada(false);
    passar(20_000);
    await esvaziar();
    expect(registrado).toEqual([]);
  });

  it('sends what is pending to the previous project before switching', async () => {
    servico.contexto(7, true);
    vi.advanceTimersByTime(3_000);
    servico.contexto(8, true);
    await esvaziar();
    expect(t.argsDe('tempo_registrar')).toEqual([{ id: 7, dia: '2025-06-03', segundos: 3 }]);
  });

  it('keeps the seconds of a failed send for the next one', async () => {
    servico.contexto(7, true);
    t.respostas['tempo_registrar'] = () => { throw 'falhou'; };
    passar(5_000);
    await esvaziar();
    t.respostas['tempo_registrar'] = (a: Record<string, unknown>) => { registrado.push(a['segundos'] as number); return [0, 0]; };
    passar(5_000);
    await esvaziar();
    expect(registrado).toEqual([10]);
  });
});

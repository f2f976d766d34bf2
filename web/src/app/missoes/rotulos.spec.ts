import { afterEach, describe, expect, it } from 'vitest';
import { recurso, tarefa } from '../../testes/missoes';
import { definirIdioma } from '../i18n/idioma';
import type { TaskView } from '../ipc/tipos';
import {
  acoes, duracaoTexto, outros, quemUsa, rotuloEstadoMissao, rotuloTarefa, seloAceite, textoEstadoTarefa, textoPausa,
} from './rotulos';
import { textoMissao, textosMissao } from './textos-missao';

afterEach(() => definirIdioma('pt'));

describe('mission text table', () => {
  it('has the same keys in both languages and placeholders that match', () => {
    const pt = Object.keys(textosMissao.pt);
    expect(pt.length).toBe(236);
    expect(Object.keys(textosMissao.en)).toEqual(pt);
    const nomes = (v: unknown) => [...JSON.stringify(v).matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort().join();
    const diferentes = pt.filter((k) => nomes((textosMissao.pt as Record<string, unknown>)[k]) !== nomes((textosMissao.en as Record<string, unknown>)[k]));
    expect(diferentes).toEqual([]);
  });
});

describe('task state text', () => {
  const deps = [tarefa({ id: 2, estado: 'trabalhando' }), tarefa({ id: 5, estado: 'pronta' })];
  const casos: [string, TaskView, TaskView[], string][] = [
    ['open dependencies only', tarefa({ id: 1, depende_de: [2, 5] }), deps, 'espera 2'],
    ['a dependency in testing counts as met', tarefa({ id: 1, depende_de: [2, 5] }),
      [tarefa({ id: 2, estado: 'testando' }), deps[1]], 'aguardando'],
    ['a missing dependency is still open', tarefa({ id: 1, depende_de: [9, 5] }), deps, 'espera 9'],
    ['a dependency conflict wins over automatic fixes', tarefa({ id: 1, estado: 'trabalhando', conflito_dependencias: true, ajustes_automaticos: 2 }),
      [], 'resolvendo conflito das dependências'],
    ['automatic fixes', tarefa({ id: 1, estado: 'trabalhando', ajustes_automaticos: 2 }), [], 'ajustando o aceite (2/3)'],
    ['the back end reason', tarefa({ id: 1, estado: 'falhou', motivo: 'saiu com 1' }), [], 'falhou: saiu com 1'],
    ['the plain label', tarefa({ id: 1, estado: 'pausada_por_uso' }), [], 'pausada por uso'],
    ['a start waiting for the project\'s commands to be allowed', tarefa({ id: 1, estado: 'preparando', aguarda_confirmacao: true }), [],
      'preparando · esperando você permitir os comandos do projeto'],
  ];
  it.each(casos)('%s', (_, t, todas, esperado) => expect(textoEstadoTarefa(t, todas)).toBe(esperado));

  it('names the resource a task holds or waits for, and its place in line', () => {
    const recursos = [
      recurso({ nome: 'banco', usando: { missao: 7, tarefa: 1, desde: 1000, comando: 'psql' }, fila: [
        { missao: 8, tarefa: 2, desde: 1100 }, { missao: 7, tarefa: 2, desde: 1200 }] }),
    ];
    const ctx = { recursos, missao: 7, agora: 1000 + 3725 };
    const t1 = tarefa({ id: 1, estado: 'trabalhando' });
    expect(rotuloTarefa(t1, [t1], ctx)).toBe('trabalhando · usando banco há 1 h 02 min');
    expect(rotuloTarefa(tarefa({ id: 2, estado: 'na_fila' }), [], ctx)).toBe('na fila · na fila de banco (2ª)');
    expect(rotuloTarefa(tarefa({ id: 3, estado: 'na_fila', esperando_recurso: 'porta' }), [], ctx))
      .toBe('na fila · esperando o recurso porta');
    expect(rotuloTarefa(tarefa({ id: 4, estado: 'na_fila' }), [], ctx)).toBe('na fila');
    // Without a mission every entry counts as the task's own.
    expect(rotuloTarefa(tarefa({ id: 2, estado: 'na_fila' }), [], { ...ctx, missao: null })).toBe('na fila · na fila de banco (1ª)');
    definirIdioma('en');
    expect(rotuloTarefa(tarefa({ id: 2, estado: 'na_fila' }), [], ctx)).toBe('queued · in line for banco (#2)');
  });
});

describe('small mission texts', () => {
  it.each([[59, 'menos de 1 min'], [-5, 'menos de 1 min'], [61 * 60, '1 h 01 min'], [3600, '1 h 00 min'], [600, '10 min']])(
    'duration of %i s is %s', (s, texto) => expect(duracaoTexto(s)).toBe(texto));

  it('tells who holds a resource', () => {
    expect([quemUsa(7, 0, 7), quemUsa(8, 3, 7), quemUsa(8, 3, null)]).toEqual(['consolidação', 'missão #8, #3', '#3']);
  });

  it.each([
    [{ aceite_resultado: 'passou' }, 'aceite passou'],
    [{ aceite_resultado: 'falhou', aceite_codigo: null }, 'aceite falhou'],
    [{ aceite_resultado: 'falhou', aceite_codigo: 2 }, 'aceite falhou (2)'],
    [{ aceite_resultado: 'sem_teste' }, 'sem teste'],
    [{ aceite_resultado: 'interrompido' }, 'aceite interrompido'],
    [{ aceite_resultado: null }, ''],
  ] as [Partial<TaskView>, string][])('acceptance badge %j', (campos, texto) => expect(seloAceite(tarefa({ id: 1, ...campos }))).toBe(texto));

  it('writes the usage pause and the mission state in the current language', () => {
    const pausa = { provedor: 'codex', janela: '5h', pct: 91.6, origem: 'estimado', reinicia_em: null, sugestao: null };
    expect(textoPausa(pausa)).toBe('Codex em 92% da janela de 5 h (estimado)');
    expect(textoPausa({ ...pausa, janela: 'semanal', origem: 'lido', provedor: 'outro' })).toBe('outro em 92% da janela semanal');
    expect(rotuloEstadoMissao('conflito_final')).toBe('Conflito no branch base');
    definirIdioma('en');
    expect(rotuloEstadoMissao('cancelada')).toBe('Canceled');
  });

  it('says what the clean-up deletes and which worktrees it keeps', () => {
    expect(textoMissao('limparMensagem', { id: 7 })).toBe('Apaga os branches zd-7-* que a missão criou e os worktrees dela. '
      + 'Um worktree com arquivos que não vieram das execuções da missão nem são ignorados pelo git fica, e esses arquivos são listados.');
    definirIdioma('en');
    expect(textoMissao('limparMensagem', { id: 7 })).toBe('Deletes the zd-7-* branches the mission made and its worktrees. '
      + 'A worktree holding files that neither the mission\'s runs made nor git ignores is kept, and those files are named.');
  });

  it('offers each action only in the states that allow it', () => {
    const linha = (campos: Partial<TaskView>) => Object.entries(acoes(tarefa({ id: 1, ...campos })))
      .filter(([, v]) => v).map(([k]) => k).join(',');
    expect(linha({ estado: 'trabalhando', worktree: '/w' })).toBe('tentar,pronta,vscode');
    expect(linha({ estado: 'em_revisao', aceite: '  ' })).toBe('');
    expect(linha({ estado: 'em_revisao', aceite: 'npm test' })).toBe('aceite');
    expect(linha({ estado: 'preparo_falhou' })).toBe('tentar');
    expect(outros('codex').map((a) => a.kind)).toEqual(['claude', 'antigravity', 'opencode']);
  });
});

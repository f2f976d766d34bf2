import { describe, expect, it } from 'vitest';
import { missao, tarefa } from '../../testes/missoes';
import { rotuloMissaoBarra } from './barra-status.component';
import { linhaDaMissao, resumoLateral } from './lateral-projeto.component';

describe('mission rows of the side panel and status bar', () => {
  it('cuts a long request to 27 characters without trailing blanks', () => {
    expect(resumoLateral(`${'a'.repeat(26)} ${'b'.repeat(13)}`)).toBe(`${'a'.repeat(26)}…`);
    expect(resumoLateral('c'.repeat(28))).toBe('c'.repeat(28));
    expect(resumoLateral('   ')).toBe('Escreva o pedido');
  });

  it.each([
    [missao({ estado: 'planejando' }), 'trabalhando'],
    [missao({ estado: 'plano_pronto' }), 'esperando'],
    [missao({ estado: 'concluida', tarefas: [tarefa({ id: 1, estado: 'em_revisao' })] }), 'outro'],
  ])('draws the dot of %#', (m, ponto) => expect(linhaDaMissao(m).ponto).toBe(ponto));

  it('labels the running mission by its progress', () => {
    const tarefas = [tarefa({ id: 1, estado: 'aprovada' }), tarefa({ id: 2, estado: 'integrada' }), tarefa({ id: 3, estado: 'trabalhando' })];
    expect([
      rotuloMissaoBarra(missao({ estado: 'executando', tarefas })),
      rotuloMissaoBarra(missao({ estado: 'consolidada' })),
      rotuloMissaoBarra(missao({ estado: 'levando' })),
    ]).toEqual(['Missão #7 · 2/3 prontas', 'Consolidada', 'Missão #7 · Levando ao branch base']);
  });
});

import { describe, expect, it } from 'vitest';
import { missao, tarefa } from '../../testes/missoes';
import { comandosDaPaleta, EntradaDaPaleta } from './comandos-da-paleta';

const abas = [1, 2].map((id) => ({ project: { id, name: `proj${id}` } }));
const JANELA: EntradaDaPaleta = {
  abas, ordem: [2, 1], haEspera: false, missoes: [], missao: null, tarefa: null, podeMissao: null,
  recursos: { maestro: true, uso: true }, plataforma: 'windows',
};
const AJUDA = ['ajuda-atalhos', 'ajuda-introducao', 'ajuda-diagnostico'];
const PROJETOS = ['open-project', 'close-project', 'open-vscode', 'rename-project', 'tab-move-left', 'tab-move-right', 'overview'];
const PAINEL = ['split-row', 'split-column', 'close'];
const AGENTES = ['agent:', 'agent:claude', 'agent:codex', 'agent:antigravity', 'agent:opencode'];
const executando = missao({ id: 7, estado: 'executando', tarefas: [tarefa({ id: 1, estado: 'aprovada' }), tarefa({ id: 2, estado: 'descartada' })] });

describe('comandosDaPaleta', () => {
  it.each<[string, Partial<EntradaDaPaleta>, string[]]>([
    ['no project shown: only help', { abas: null, haEspera: true, missoes: [executando] }, AJUDA],
    ['a project without missions or usage', { recursos: { maestro: false, uso: false } },
      [...PAINEL, ...PROJETOS, 'compartilhar', 'tab:1', 'tab:2', ...AGENTES, 'preferences', ...AJUDA]],
    ['something waits, and a mission may start', { haEspera: true },
      ['next-waiting', ...PAINEL, ...PROJETOS, 'uso', 'compartilhar', 'tab:1', 'tab:2', 'mission-new', ...AGENTES, 'preferences', ...AJUDA]],
    ['a shown mission with every task decided, where no new one may start', {
      missoes: [executando], missao: executando, podeMissao: { ok: false, motivo: 'não é um repositório git', remedio: null, pergunta: false },
    }, [...PROJETOS, 'uso', 'compartilhar', 'tab:1', 'tab:2', 'mission:7', 'mission-consolidate', 'preferences', ...AJUDA]],
  ])('%s', (_caso, mudanca, ids) => {
    expect(comandosDaPaleta({ ...JANELA, ...mudanca }).map((c) => c.id)).toEqual(ids);
  });

  it('hints each tab with the shortcut of its place in the top bar', () => {
    const abasDaPaleta = comandosDaPaleta(JANELA).filter((c) => c.id.startsWith('tab:'));
    expect(abasDaPaleta.map((c) => [c.label, c.hint])).toEqual([['Ir para: proj1', 'Ctrl+Alt+2'], ['Ir para: proj2', 'Ctrl+Alt+1']]);
  });

  it.each<[string, Partial<EntradaDaPaleta>, string, string[]]>([
    ['a consolidated mission offers its diff and the landing', { missao: missao({ id: 7, estado: 'consolidada' }) },
      'Missão #7', ['mission-diff', 'mission-merge-final']],
    ['a mission in a conflict offers to continue or abort the merge', { missao: missao({ id: 7, estado: 'conflito_final' }) },
      'Missão #7', ['mission-conflict-continue', 'mission-conflict-abort']],
    ['a finished mission not yet cleaned up offers the cleanup', { missao: missao({ id: 7, estado: 'concluida', limpeza: null }) },
      'Missão #7', ['mission-cleanup']],
    ['a task in review with an acceptance command', {
      missao: executando, tarefa: tarefa({ id: 3, estado: 'em_revisao', aceite: 'npm test', worktree: '/w' }),
    }, 'Tarefa #3', ['task-acceptance', 'task-approve', 'task-changes', 'task-diff', 'task-vscode']],
    ['a failed task offers a retry with each other agent', {
      missao: executando, tarefa: tarefa({ id: 3, estado: 'falhou', agente: 'codex' }),
    }, 'Tarefa #3', ['task-retry', 'task-retry:claude', 'task-retry:antigravity', 'task-retry:opencode', 'task-ready']],
  ])('%s', (_caso, mudanca, grupo, ids) => {
    expect(comandosDaPaleta({ ...JANELA, ...mudanca }).filter((c) => c.group === grupo).map((c) => c.id)).toEqual(ids);
  });

  it('names the branch the landing goes to', () => {
    const levar = comandosDaPaleta({ ...JANELA, missao: missao({ id: 7, estado: 'consolidada', base_branch: 'dev' }) })
      .find((c) => c.id === 'mission-merge-final');
    expect(levar?.label).toBe('Levar para dev');
  });
});

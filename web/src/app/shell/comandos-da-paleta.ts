import { OPCOES_AGENTE } from '../ajudantes/agentes';
import type { MissionView, Plataforma, PodeIniciar, RecursosApp, TaskView } from '../ipc/tipos';
import { outros } from '../missoes/rotulos';
import { Acao, shortcutLabel } from './atalhos';
import { PaletteCommand } from './paleta-busca';
import { novaMissaoBloqueada } from './pode-iniciar';
import { textoShell as T } from './textos-shell';

const TENTAVEL = new Set(['falhou', 'preparo_falhou', 'bloqueada', 'conflito_nas_dependencias']);
const MARCAVEL = new Set(['trabalhando', 'esperando_voce', 'bloqueada', 'falhou', 'conflito_nas_dependencias']);

/** What the palette's rows depend on. */
export interface EntradaDaPaleta {
  /** The open projects' tabs, or null while no project is shown. */
  abas: readonly { project: { id: number; name: string } }[] | null;
  /** The projects' ids in the order of the top bar. */
  ordem: readonly number[];
  haEspera: boolean;
  missoes: readonly MissionView[];
  /** The mission on screen instead of the terminals. */
  missao: MissionView | null;
  tarefa: TaskView | null;
  podeMissao: PodeIniciar | null;
  recursos: Pick<RecursosApp, 'maestro' | 'uso'>;
  plataforma: Plataforma;
}

/** The palette's commands for the window as it is, grouped and in the order they are listed. */
export function comandosDaPaleta(e: EntradaDaPaleta): PaletteCommand[] {
  const dica = (acao: Acao | string) => shortcutLabel(acao, e.plataforma);
  const lista: PaletteCommand[] = [];
  const cmd = (id: string, label: string, group: string, hint?: string, keywords?: string) =>
    lista.push({ id, label, group, ...(hint ? { hint } : {}), ...(keywords ? { keywords } : {}) });
  const semMissao = !e.missao;
  if (e.abas) {
    if (e.haEspera) cmd('next-waiting', T('proximaEspera'), T('grupoEsperando'), dica('next-waiting'));
    if (semMissao) {
      cmd('split-row', T('dividirAoLado'), T('grupoPainel'), dica('split-row'), T('kwDividir'));
      cmd('split-column', T('dividirAbaixo'), T('grupoPainel'), dica('split-column'), T('kwDividir'));
      cmd('close', T('fecharPainel'), T('grupoPainel'), dica('close'), T('kwFechar'));
    }
    cmd('open-project', T('abrirProjeto'), T('grupoProjetos'), dica('open-project'), T('kwAbrirProjeto'));
    cmd('close-project', T('fecharProjeto'), T('grupoProjetos'), dica('close-project'));
    cmd('open-vscode', T('abrirVscode'), T('grupoProjetos'));
    cmd('rename-project', T('renomearProjeto'), T('grupoProjetos'));
    cmd('tab-move-left', T('moverEsquerda'), T('grupoProjetos'), dica('tab-move-left'));
    cmd('tab-move-right', T('moverDireita'), T('grupoProjetos'), dica('tab-move-right'));
    cmd('overview', T('painelGeral'), T('grupoProjetos'), dica('overview'), T('kwPainelGeral'));
    if (e.recursos.uso) cmd('uso', T('usoCusto'), T('grupoProjetos'), undefined, T('kwUso'));
    cmd('compartilhar', T('compartilhar'), T('grupoProjetos'));
    for (const aba of e.abas) {
      const i = e.ordem.indexOf(aba.project.id);
      cmd(`tab:${aba.project.id}`, T('irParaProjeto', { nome: aba.project.name }), T('grupoProjetos'),
        i >= 0 && i < 9 ? dica(`tab-${i + 1}`) : undefined);
    }
    if (e.recursos.maestro) lista.push(...comandosDeMissao(e));
    if (semMissao) {
      for (const o of OPCOES_AGENTE) {
        cmd(`agent:${o.kind ?? ''}`, T('painelAgente', { agente: o.label }), T('grupoPainelFoco'), undefined, T('kwAgente'));
      }
    }
    cmd('preferences', T('preferencias'), T('grupoApp'), dica('preferences'), T('kwPreferencias'));
  }
  cmd('ajuda-atalhos', T('atalhosEstados'), T('grupoAjuda'), undefined, T('kwAtalhos'));
  cmd('ajuda-introducao', T('introducao'), T('grupoAjuda'));
  cmd('ajuda-diagnostico', T('diagnostico'), T('grupoAjuda'), undefined, T('kwDiagnostico'));
  return lista;
}

/** Rows of the missions, the shown mission and its selected task. */
function comandosDeMissao(e: EntradaDaPaleta): PaletteCommand[] {
  const lista: PaletteCommand[] = [];
  const cmd = (id: string, label: string, group: string) => lista.push({ id, label, group });
  if (!novaMissaoBloqueada(e.podeMissao)) cmd('mission-new', T('novaMissao'), T('grupoMissoes'));
  for (const m of e.missoes) cmd(`mission:${m.id}`, T('irParaMissao', { id: m.id, projeto: m.project_name }), T('grupoMissoes'));
  const m = e.missao;
  if (m) {
    const g = T('grupoMissao', { id: m.id });
    const todasDecididas = m.tarefas.every((t) => t.estado === 'aprovada' || t.estado === 'descartada');
    if (m.estado === 'executando' && todasDecididas && m.tarefas.some((t) => t.estado === 'aprovada')) {
      cmd('mission-consolidate', T('consolidar'), g);
    } else if (m.estado === 'consolidada') {
      cmd('mission-diff', T('verConsolidacao'), g);
      cmd('mission-merge-final', T('levarPara', { base: m.base_branch || T('branchBase') }), g);
    } else if (m.estado === 'conflito_integracao' || m.estado === 'conflito_final') {
      cmd('mission-conflict-continue', T('continuarMerge'), g);
      cmd('mission-conflict-abort', T('abortarMerge'), g);
    } else if (m.estado === 'cancelada' || (m.estado === 'concluida' && !m.limpeza)) {
      cmd('mission-cleanup', T('limparMissao'), g);
    }
  }
  const t = e.tarefa;
  if (t) {
    const g = T('grupoTarefa', { id: t.id });
    if (TENTAVEL.has(t.estado)) {
      cmd('task-retry', T('tarefaTentar', { id: t.id }), g);
      for (const a of outros(t.agente)) cmd(`task-retry:${a.kind}`, T('tarefaTentarCom', { id: t.id, agente: a.label }), g);
    }
    if (MARCAVEL.has(t.estado)) cmd('task-ready', T('tarefaMarcarPronta', { id: t.id }), g);
    if (t.estado === 'em_revisao' && t.aceite?.trim()) cmd('task-acceptance', T('tarefaAceite', { id: t.id }), g);
    if (t.estado === 'em_revisao') {
      cmd('task-approve', T('tarefaAprovar', { id: t.id }), g);
      cmd('task-changes', T('tarefaAjuste', { id: t.id }), g);
    }
    if (t.estado === 'em_revisao' || t.estado === 'aprovada') cmd('task-diff', T('tarefaDiff', { id: t.id }), g);
    if (t.worktree) cmd('task-vscode', T('tarefaVscode', { id: t.id }), g);
  }
  return lista;
}

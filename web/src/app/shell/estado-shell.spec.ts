import { beforeEach, describe, expect, it, vi } from 'vitest';
import { missao as missaoFixa, tarefa, VidaDeMissao } from '../../testes/missoes';
import { esvaziar, injetorCom, TransporteFalso } from '../../testes/transporte-falso';
import type { OperacoesMissao } from '../missoes/operacoes';
import { PLATAFORMA } from '../inicio/tokens';
import { SERVICO } from '../ipc/ponte';
import type { AgentKind, MissionState, MissionView, Node, WorkspaceView } from '../ipc/tipos';
import { ToastService } from '../widgets/toast.service';
import { ESTADO_DA_JANELA, EstadoShell } from './estado-shell';
import { filtrarComandos } from './paleta-busca';
import { Pedidos } from './pedido';
import { cumprirNaTela } from './pedido-a-missao';
import { novaMissaoBloqueada, porQueNaoInicia } from './pode-iniciar';
import { EventoTecla, rotearTecla } from './teclado-shell';

const pane = (id: string, agent?: AgentKind): Node => ({ type: 'pane', id, agent });
const aba = (id: number, layout: Node) => ({ project: { id, name: `proj${id}`, path: `/p/${id}` }, layout });
const ws = (active: number | null, ...tabs: ReturnType<typeof aba>[]): WorkspaceView =>
  ({ tabs, active, warnings: {}, semGit: [], lendoGit: [] });

const WS = ws(1,
  aba(1, { type: 'split', dir: 'row', ratio: 0.5, a: pane('a1', 'claude'), b: pane('a2') }),
  aba(2, pane('b1')),
  aba(3, pane('c1')));

let t: TransporteFalso;
let s: EstadoShell;
let toasts: ToastService;

function montar(respostas: Record<string, unknown> = {}) {
  t = new TransporteFalso({ workspace: WS, settings_get: { idiomaResolvido: 'pt', uiScale: 'normal' }, agent_states: {}, ...respostas });
  const inj = injetorCom(t, ...ESTADO_DA_JANELA, { provide: PLATAFORMA, useValue: 'windows' });
  s = inj.get(EstadoShell);
  toasts = inj.get(ToastService);
}

/** What the state asked of the shell component, each request once, as the component's effect sees them. */
function pedidosDe<T>(pedidos: Pedidos<T>): () => T[] {
  const vistos: T[] = [];
  let visto = pedidos.ultimo()?.n ?? 0;
  return () => {
    const p = pedidos.ultimo();
    if (p && p.n !== visto) {
      visto = p.n;
      vistos.push(p.valor);
    }
    return vistos;
  };
}

/** Runs a step and hands what it asked of the mission screen to `tela`, as the shell component does. */
function comTela(tela: OperacoesMissao): <R>(passo: () => R) => R {
  const pedidos = pedidosDe(s.missoes.naTela);
  let entregues = 0;
  return (passo) => {
    const r = passo();
    for (const p of pedidos().slice(entregues)) cumprirNaTela(tela, p);
    entregues = pedidos().length;
    return r;
  };
}

function tecla(spec: string, code = ''): EventoTecla & { engolida: boolean } {
  const partes = spec.split('+');
  const key = partes.pop()!;
  const ev = {
    key, code, ctrlKey: partes.includes('Ctrl'), altKey: partes.includes('Alt'), shiftKey: partes.includes('Shift'),
    metaKey: false, target: null, engolida: false,
    preventDefault: () => (ev.engolida = true), stopPropagation: () => undefined,
  };
  return ev;
}

beforeEach(() => montar());

describe('start', () => {
  it('loads the workspace after the settings and then the agent states', async () => {
    t.respostas['agent_states'] = { a1: 'working' };
    await s.iniciar();
    expect(t.comandos()).toEqual(['settings_get', 'missions', 'workspace', 'projetos_sumidos', 'agent_states', 'introducao_estado']);
    expect([s.abas.view()?.project.id, s.paineis.states(), s.abas.ordem().map((o) => o.id)]).toEqual([1, { a1: 'working' }, [1, 2, 3]]);
  });

  it('shows the load message when the workspace cannot be read', async () => {
    t.respostas['workspace'] = () => { throw 'banco trancado'; };
    await s.iniciar();
    expect(s.abas.error()).toContain('Detalhe: banco trancado');
  });
});

describe('tabs', () => {
  beforeEach(() => s.abas.mostrar(WS));

  it('sends the new order and puts the old one back when the back end refuses', async () => {
    t.respostas['tabs_reorder'] = () => { throw 'não deu'; };
    await s.abas.reordenar([2, 3, 1].map((id) => ({ kind: 'project' as const, id })));
    expect(t.argsDe('tabs_reorder')).toEqual([{ ids: [2, 3, 1] }]);
    expect(s.abas.ordem().map((o) => o.id)).toEqual([1, 2, 3]);
    expect(toasts.toasts().map((x) => [x.tipo, x.titulo])).toEqual([['erro', 'não deu']]);
  });

  it('sends nothing when the order did not change, and moves the active tab by one', async () => {
    t.respostas['tabs_reorder'] = (a: Record<string, unknown>) => ({ ...WS, tabs: (a['ids'] as number[]).map((id) => WS.tabs[id - 1]) });
    await s.abas.reordenar(s.abas.ordem());
    s.abas.moverAtiva(-1);
    s.abas.moverAtiva(1);
    await esvaziar();
    expect(t.argsDe('tabs_reorder')).toEqual([{ ids: [2, 1, 3] }]);
  });

  it.each<[string, number[], number[]]>([
    ['the earlier choice answers last', [2, 3], [3, 2]],
    ['the shown tab is chosen again while another is on its way', [2, 1], [1, 2]],
  ])('shows the last tab chosen when %s, and asks the back end for each choice', async (_nome, escolhas, ordemDasRespostas) => {
    const responder = new Map<number, () => void>();
    t.respostas['activate_project'] = ({ id }: Record<string, unknown>) =>
      new Promise((r) => responder.set(id as number, () => r({ ...WS, active: id })));
    const feitas = escolhas.map((id) => s.abas.ativar(id));
    await esvaziar();
    const mostrados: (number | null)[] = [];
    for (const id of ordemDasRespostas) {
      responder.get(id)?.();
      await esvaziar();
      mostrados.push(s.abas.projetoAtivoId());
    }
    const ultima = escolhas[escolhas.length - 1];
    expect(t.argsDe('activate_project')).toEqual(escolhas.map((id) => ({ id })));
    expect(mostrados).toEqual([ultima, ultima]);
    expect(await Promise.all(feitas)).toEqual(escolhas.map((id) => id === ultima));
  });

  it('keeps a project opened while an activation is on its way shown when the activation answers last', async () => {
    let responder = () => undefined as void;
    t.respostas['activate_project'] = () => new Promise((r) => (responder = () => r({ ...WS, active: 2 })));
    t.respostas['open_project'] = () => ws(4, ...WS.tabs, aba(4, pane('d1')));
    const ativada = s.abas.ativar(2);
    await esvaziar();
    expect(await s.abas.abrirCaminho('/p/4')).toBe(true);
    responder();
    expect(await ativada).toBe(false);
    expect([s.abas.projetoAtivoId(), s.abas.ordem().map((o) => o.id)]).toEqual([4, [1, 2, 3, 4]]);
  });

  it('asks for the shown tab chosen while a project opens, and shows what the back end answers last', async () => {
    let responder = () => undefined as void;
    // The back end keeps the later choice active and answers the opening with it.
    t.respostas['open_project'] = () => new Promise((r) => (responder = () => r(ws(1, ...WS.tabs, aba(4, pane('d1'))))));
    t.respostas['activate_project'] = () => WS;
    const aberto = s.abas.abrirCaminho('/p/4');
    await esvaziar();
    expect(await s.abas.ativar(1)).toBe(true);
    responder();
    expect(await aberto).toBe(true);
    expect([t.argsDe('activate_project'), s.abas.projetoAtivoId(), s.abas.ordem().map((o) => o.id)]).toEqual([[{ id: 1 }], 1, [1, 2, 3, 4]]);
  });

  it('keeps the shown project\'s notice on screen instead of toasting it', () => {
    const comAviso = { ...WS, warnings: { '2': '/p/2/.morvik/projeto.json: estes valores foram ignorados' } };
    s.abas.mostrar({ ...comAviso, active: 2 });
    expect(s.abas.aviso()).toBe('/p/2/.morvik/projeto.json: estes valores foram ignorados');
    s.abas.mostrar({ ...comAviso, active: 1 });
    expect(s.abas.aviso()).toBeNull();
    expect(toasts.toasts()).toEqual([]);
  });

  it('reads the shown project again and takes only its notices, not a layout answered before a split', async () => {
    s.abas.mostrar({ ...WS, warnings: { '1': 'projeto.json inválido' }, semGit: [1] });
    s.abas.setLayout(1, pane('novo'));
    t.respostas['projeto_reler'] = { ...WS, warnings: {}, semGit: [3] };
    await s.abas.relerAvisos();
    expect(t.argsDe('projeto_reler')).toEqual([{ id: 1 }]);
    expect(s.abas.aviso()).toBeNull();
    expect(s.abas.semGit()).toEqual([3]);
    expect(s.abas.view()?.layout).toEqual(pane('novo'));

    t.respostas['projeto_reler'] = () => { throw 'projeto não está aberto'; };
    await s.abas.relerAvisos();
    expect(s.abas.semGit()).toEqual([3]);
    expect(toasts.toasts()).toEqual([]);
  });

  // The tab comes before git has read its folder; the reading's end brings the notices and marks, not its layouts.
  it.each([
    ['the shown project is read', { warnings: { '1': 'git parou' } as Record<string, string>, semGit: [2], lendoGit: [] }, false],
    ['another project is read', { warnings: {} as Record<string, string>, semGit: [], lendoGit: [1] }, true],
  ])('takes what git\'s reading of a folder left when it ends: %s', (_caso, lido, lendo) => {
    s.abas.mostrar({ ...WS, lendoGit: [1, 3] });
    expect(s.abas.lendoGit()).toBe(true);
    s.abas.setLayout(1, pane('novo'));
    s.abas.aoLer({ ...WS, tabs: [], ...lido });
    expect([s.abas.lendoGit(), s.abas.aviso(), s.abas.semGit()]).toEqual([lendo, lido.warnings['1'] ?? null, lido.semGit]);
    expect(s.abas.view()?.layout).toEqual(pane('novo'));
  });

  it('keeps the projects that did not come back at start, their folder gone, until the user read them', async () => {
    vi.useFakeTimers();
    try {
      const alfa = { id: 7, name: 'alfa', path: '/p/alfa' };
      montar({ projetos_sumidos: [alfa], projetos_sumidos_lidos: null });
      await s.iniciar();
      await vi.runAllTimersAsync();
      // Every passing word has gone by now; the notice has not.
      expect([s.abas.sumidos(), toasts.toasts()]).toEqual([[alfa], []]);
      expect(t.comandos().filter((c) => c.startsWith('projetos_sumidos'))).toEqual(['projetos_sumidos']);
      s.abas.sumidosLidos();
      await vi.runAllTimersAsync();
      expect([s.abas.sumidos(), t.comandos().filter((c) => c.startsWith('projetos_sumidos'))])
        .toEqual([[], ['projetos_sumidos', 'projetos_sumidos_lidos']]);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('closing a project', () => {
  beforeEach(() => s.abas.mostrar(WS));
  const missao = (estado: string) => ({ id: 9, seq: 1, project_id: 1, estado, tarefas: [] }) as unknown as MissionView;

  it.each(['executando', 'plano_pronto', 'consolidando'])('asks first while a mission is %s', (estado) => {
    s.missoes.upsertMissao(missao(estado));
    s.fechar(1);
    expect([s.abas.projetoPendente(), t.argsDe('close_project')]).toEqual([1, []]);
  });

  it.each([
    ['a plan that never ran', { estado: 'plano_pronto', tarefas: [{ branch: null, worktree: null }] }, false],
    ['a task with its worktree', { estado: 'executando', tarefas: [{ branch: 'zd-9-1-a', worktree: '/p/alfa/.morvik/worktrees/9/1' }] }, true],
    ['a consolidation under way', { estado: 'consolidando', tarefas: [], integracao: { branch: 'zd-9-integracao' } }, true],
    ['a finished mission with branches', { estado: 'concluida', tarefas: [{ branch: 'zd-9-1-a', worktree: null }] }, false],
  ])('says branches and worktrees are kept only when cancelling leaves some: %s', (_nome, campos, deixa) => {
    s.missoes.upsertMissao({ ...missao('executando'), ...campos } as unknown as MissionView);
    expect(s.missoes.deixaRamos(1)).toBe(deixa);
  });

  it('closes at once otherwise and keeps finished missions', async () => {
    s.missoes.upsertMissao(missao('concluida'));
    t.respostas['close_project'] = ws(2, WS.tabs[1], WS.tabs[2]);
    s.fechar(1);
    await esvaziar();
    expect([t.argsDe('close_project'), s.abas.view()?.project.id, s.missoes.missoes().length]).toEqual([[{ id: 1, force: false }], 2, 1]);
  });

  it.each([
    ['closed in memory before the store failed', ws(2, WS.tabs[1], WS.tabs[2]), [2, 3]],
    ['still open', WS, [1, 2, 3]],
  ])('after a failed close reads the workspace again: %s', async (_caso, depois, abas) => {
    t.respostas['close_project'] = () => { throw 'disco cheio'; };
    t.respostas['workspace'] = depois;
    s.fechar(1);
    await esvaziar();
    expect([s.abas.workspace()?.tabs.map((x) => x.project.id), s.abas.ordem().map((o) => o.id)]).toEqual([abas, abas]);
    expect(toasts.toasts().map((x) => [x.tipo, x.titulo])).toEqual([['erro', 'disco cheio']]);
  });

  it('asks to abort the merges a refused close names, and closes with the go-ahead', async () => {
    let fechou = false;
    t.respostas['close_project'] = (a: Record<string, unknown>) => {
      if (!a['force']) throw 'conflict';
      fechou = true;
      return ws(2, WS.tabs[1], WS.tabs[2]);
    };
    s.fechar(1);
    await esvaziar();
    expect([s.abas.mergeAoFecharProjeto(), s.abas.workspace()?.tabs.length, toasts.toasts()]).toEqual([1, 3, []]);
    rotearTecla(tecla('Escape'), s);
    expect([s.abas.mergeAoFecharProjeto(), fechou]).toEqual([null, false]);
    s.fechar(1);
    await esvaziar();
    s.confirmarMergeAoFecharProjeto();
    await esvaziar();
    expect(t.argsDe('close_project').map((a) => a['force'])).toEqual([false, false, true]);
    expect([s.abas.mergeAoFecharProjeto(), s.abas.view()?.project.id]).toEqual([null, 2]);
  });

  it('shows a failed abort and keeps the project', async () => {
    t.respostas['close_project'] = (a: Record<string, unknown>) => {
      throw a['force'] ? 'o merge não pôde ser abortado' : 'conflict';
    };
    t.respostas['workspace'] = WS;
    s.fechar(1);
    await esvaziar();
    s.confirmarMergeAoFecharProjeto();
    await esvaziar();
    expect([s.abas.mergeAoFecharProjeto(), s.abas.workspace()?.tabs.length]).toEqual([null, 3]);
    expect(toasts.toasts().map((x) => x.titulo)).toEqual(['o merge não pôde ser abortado']);
  });

  it('runs from the palette query "fechar proj" and Enter', async () => {
    t.respostas['close_project'] = ws(null);
    const [primeiro] = filtrarComandos(s.paletteCommands(), 'fechar proj');
    s.runCommand(primeiro.id);
    await esvaziar();
    expect(t.argsDe('close_project')).toEqual([{ id: 1, force: false }]);
  });
});

describe('panes', () => {
  beforeEach(() => s.abas.mostrar(WS));

  it('shows the layouts an answer to the project\'s commands changed, allowed or refused', async () => {
    const mantido = { type: 'split' as const, dir: 'row' as const, ratio: 0.5, a: pane('b1'), b: pane('b2', 'codex') };
    const digestos = { preparo: null, navegador: null, agentes: 'a'.repeat(64), tipos: null, repositorio: null, comoOSeu: null };
    let abertas = [2];
    t.respostas['comandos_do_projeto_perguntas'] = () => abertas.map((projeto) => ({ projeto, nome: 'proj2', pasta: '/p/2' }));
    t.respostas['comandos_do_projeto_ler'] = { comandos: { preparo: null, copiar: [], navegador: [] }, digestos };
    t.respostas['comandos_do_projeto_confirmar'] = () => {
      abertas = [];
      return { reiniciar: [], layouts: [{ projeto: 2, layout: mantido }] };
    };
    await s.comandos.ler();
    await s.responderComandos(true);
    expect(s.abas.aba(2)?.layout).toEqual(mantido);

    s.abas.setLayout(2, pane('b1', 'codex'));
    abertas = [2];
    await s.comandos.ler();
    await s.responderComandos(false);
    expect(s.abas.aba(2)?.layout).toEqual(mantido);
  });

  it('asks before switching a running agent and names the pane by its header number', () => {
    s.paineis.aoEstadoDoAgente('a1', 'working');
    s.paineis.onAgent('a1', 'codex');
    expect(s.paineis.trocaPendente()).toMatchObject({
      titulo: 'Trocar o agente do Painel 1?',
      mensagem: 'A sessão do Claude Code neste painel será encerrada e ele abrirá com Codex.',
    });
  });

  it.each([
    ['shell pane', 'a2', undefined],
    ['exited agent', 'a1', 'exited'],
    ['agent without state', 'a1', undefined],
  ] as const)('switches a %s at once', async (_nome, painel, estado) => {
    if (estado) s.paineis.aoEstadoDoAgente(painel, estado);
    t.respostas['pane_set_agent'] = pane('x');
    s.paineis.onAgent(painel, 'codex');
    await esvaziar();
    expect([s.paineis.trocaPendente(), t.argsDe('pane_set_agent')]).toEqual([null, [{ pane: painel, agent: 'codex' }]]);
  });

  it('restores the old layout when the switch is refused', async () => {
    t.respostas['pane_set_agent'] = () => { throw 'painel não encontrado'; };
    const antes = s.abas.view()!.layout;
    await s.paineis.trocarAgente('a2', 'codex');
    expect(s.abas.view()!.layout).toEqual(antes);
    expect(s.abas.view()!.layout).not.toBe(antes);
  });

  it('splits the first pane of the shown block when nothing has the focus', async () => {
    t.respostas['layout_split'] = pane('novo');
    await s.paineis.layoutAction('split-column');
    expect(t.argsDe('layout_split')).toEqual([{ target: 'a1', dir: 'column' }]);
  });
});

describe('a pane in a terminal block that is not shown', () => {
  const DOIS_BLOCOS: Node = { type: 'blocos', itens: [pane('a1'), { type: 'split', dir: 'row', ratio: 0.5, a: pane('a2'), b: pane('a3') }] };
  const BLOCOS = ws(1, aba(1, DOIS_BLOCOS), aba(2, pane('b1')));

  const proximaEspera = (): void => s.irParaProximaEspera();
  it.each<[string, number, () => void]>([
    ['next waiting, from the same project', 1, proximaEspera],
    ['next waiting, from another project', 2, proximaEspera],
    ['the overview', 2, (): void => void s.onOverviewOpen(1, 'a3')],
  ])('gets its block shown when %s focuses it, so Ctrl+Shift+W then closes a pane on screen', async (_nome, ativo, ir) => {
    t.respostas['activate_project'] = BLOCOS;
    t.respostas['layout_close'] = { type: 'blocos', itens: [pane('a1'), pane('a2')] };
    s.abas.mostrar({ ...BLOCOS, active: ativo });
    s.paineis.aoEstadoDoAgente('a3', 'waiting');
    ir();
    await esvaziar();
    expect([s.abas.view()?.project.id, s.paineis.blocoIdx(), s.paineis.focus(), s.paineis.numeros()]).toEqual([1, 1, 'a3', { a2: 1, a3: 2 }]);
    rotearTecla(tecla('Ctrl+Shift+W'), s);
    await esvaziar();
    expect(t.argsDe('layout_close')).toEqual([{ target: 'a3' }]);
  });
});

describe('terminal sessions', () => {
  beforeEach(() => s.abas.mostrar(WS));

  it('ends the terminals of a closed pane and of every pane of a closed project', async () => {
    const dispose = vi.spyOn(s.paineis.terminais, 'dispose');
    t.respostas['layout_close'] = pane('a1', 'claude');
    s.paineis.fecharPainel('a2');
    await esvaziar();
    expect(dispose.mock.calls).toEqual([['a2']]);
    dispose.mockClear();
    t.respostas['close_project'] = ws(2, WS.tabs[1], WS.tabs[2]);
    await s.executarFecharProjeto(1);
    expect(dispose.mock.calls).toEqual([['a1']]);
  });

  it('restarts the terminal after an agent switch, and not after a refused one', async () => {
    const restart = vi.spyOn(s.paineis.terminais, 'restart').mockImplementation(() => undefined);
    t.respostas['pane_set_agent'] = () => { throw 'falhou'; };
    await s.paineis.trocarAgente('a2', 'codex');
    expect(restart).not.toHaveBeenCalled();
    t.respostas['pane_set_agent'] = WS.tabs[0].layout;
    await s.paineis.trocarAgente('a2', 'codex');
    expect(restart.mock.calls).toEqual([['a2']]);
  });

  it('mirrors the shared project’s panes, sends each new layout, and fits the panes that stop being mirrored', async () => {
    t.respostas[SERVICO.emitirPara] = null;
    const fit = vi.spyOn(s.paineis.terminais, 'fit');
    s.compartilhar.compartilhando.set(1);
    s.compartilhar.enviarLayoutSeMudou();
    expect([...s.paineis.terminais.espelhados()]).toEqual(['a1', 'a2']);
    t.respostas['layout_close'] = pane('a1', 'claude');
    s.paineis.fecharPainel('a2');
    await esvaziar();
    s.compartilhar.enviarLayoutSeMudou();
    expect([...s.paineis.terminais.espelhados()]).toEqual(['a1']);
    expect(fit.mock.calls).toEqual([['a2']]);
    s.compartilhar.compartilhando.set(null);
    s.compartilhar.enviarLayoutSeMudou();
    expect(s.paineis.terminais.espelhados().size).toBe(0);
    expect(fit.mock.calls).toEqual([['a2'], ['a1']]);
    expect(t.argsDe(SERVICO.emitirPara).map((a) => a['payload'])).toEqual([WS.tabs[0].layout, pane('a1', 'claude')]);
  });

  it('mirrors only the first block, the one the sharing window shows, and still sends the whole layout', () => {
    t.respostas[SERVICO.emitirPara] = null;
    const blocos: Node = { type: 'blocos', itens: [pane('b1'), { type: 'split', dir: 'row', ratio: 0.5, a: pane('b2'), b: pane('b3') }] };
    s.abas.setLayout(2, blocos);
    s.compartilhar.compartilhando.set(2);
    s.compartilhar.enviarLayoutSeMudou();
    expect([...s.paineis.terminais.espelhados()]).toEqual(['b1']);
    expect(t.argsDe(SERVICO.emitirPara).map((a) => a['payload'])).toEqual([blocos]);
  });
});

describe('keyboard routing', () => {
  beforeEach(() => s.abas.mostrar(WS));

  it('with the palette open: its shortcut closes it, Ctrl+, swaps it for preferences, other shortcuts do nothing', () => {
    s.camadas.abrirPalette();
    expect(rotearTecla(tecla('Ctrl+Shift+D'), s)).toBe(true);
    expect(t.comandos()).toEqual([]);
    expect(rotearTecla(tecla('Ctrl+Shift+K'), s)).toBe(true);
    expect(s.camadas.paletteOpen()).toBe(false);
    s.camadas.abrirPalette();
    rotearTecla(tecla('Ctrl+,'), s);
    expect([s.camadas.paletteOpen(), s.camadas.prefsOpen()]).toEqual([false, true]);
    expect(rotearTecla(tecla('a'), s)).toBe(true);
  });

  it('opens preferences on a section and Escape closes them, forgets the section and gives the focus back', () => {
    const focados = pedidosDe(s.paineis.focoNoTerminal);
    s.camadas.abrirPrefs('limites');
    expect([s.camadas.prefsOpen(), s.camadas.prefsSecao()]).toEqual([true, 'limites']);
    expect(rotearTecla(tecla('Escape'), s)).toBe(true);
    expect([s.camadas.prefsOpen(), s.camadas.prefsSecao(), focados()]).toEqual([false, null, [s.paineis.painelPadrao()]]);
  });

  it('opens usage from the palette over the overview; shortcuts stop there, plain keys inside pass, Escape closes it', () => {
    const focados = pedidosDe(s.paineis.focoNoTerminal);
    s.camadas.overview.set(true);
    s.camadas.abrirPalette();
    const uso = s.paletteCommands().find((c) => c.id === 'uso');
    expect([uso?.label, uso?.group]).toEqual(['Uso e custo', 'Projetos']);
    s.runCommand('uso');
    expect([s.camadas.uso(), s.camadas.paletteOpen(), s.camadas.overview()]).toEqual([true, false, false]);
    expect(rotearTecla(tecla('Ctrl+Shift+D'), s)).toBe(true);
    expect(rotearTecla(tecla('Ctrl+,'), s)).toBe(true);
    expect([s.camadas.prefsOpen(), t.comandos()]).toEqual([false, []]);
    expect(rotearTecla(tecla('Escape'), s)).toBe(true);
    expect([s.camadas.uso(), focados()]).toEqual([false, [s.paineis.painelPadrao()]]);
  });

  it('with the overview open, Ctrl+Alt+2 opens the second project and closes it', async () => {
    t.respostas['activate_project'] = { ...WS, active: 2 };
    s.camadas.overview.set(true);
    rotearTecla(tecla('Ctrl+Alt+2', 'Digit2'), s);
    await esvaziar();
    expect([t.argsDe('activate_project'), s.camadas.overview()]).toEqual([[{ id: 2 }], false]);
  });

  it('while a tab is renamed, shortcuts are swallowed and plain keys reach the field', () => {
    s.abas.tabRenaming.set(true);
    expect(rotearTecla(tecla('Ctrl+Shift+W'), s)).toBe(true);
    expect(rotearTecla(tecla('Escape'), s)).toBe(false);
    expect(t.comandos()).toEqual([]);
  });

  it('Escape cancels only the open confirmation', () => {
    s.camadas.overview.set(true);
    s.abas.projetoPendente.set(1);
    rotearTecla(tecla('Escape'), s);
    expect([s.abas.projetoPendente(), s.camadas.overview()]).toEqual([null, true]);
  });

  it('tab-9 with three tabs does nothing; AltGr digits reach the terminal', () => {
    expect(rotearTecla(tecla('Ctrl+Alt+9', 'Digit9'), s)).toBe(true);
    const altGr = { ...tecla('Ctrl+Alt+2', 'Digit2'), getModifierState: (m: string) => m === 'AltGraph' };
    expect(rotearTecla(altGr, s)).toBe(false);
    expect(t.comandos()).toEqual([]);
  });
});

describe('missions in the shell', () => {
  let vida: VidaDeMissao;
  beforeEach(() => {
    s.abas.mostrar(WS);
    vida = new VidaDeMissao(t, { id: 7, project_id: 1 });
  });

  it('merges the loaded missions with those events brought first, sorted by id', async () => {
    const porEvento = missaoFixa({ id: 9, seq: 5, estado: 'executando' });
    s.missoes.upsertMissao(porEvento);
    t.respostas['missions'] = [missaoFixa({ id: 9, seq: 1 }), missaoFixa({ id: 3 })];
    await s.iniciar();
    expect(s.missoes.missoes().map((m) => [m.id, m.seq])).toEqual([[3, 1], [9, 5]]);
  });

  it('keeps the newest copy, drops a canceled mission with its panes and ignores it afterwards', () => {
    const fechados = vi.spyOn(s.paineis.terminais, 'dispose');
    s.missoes.upsertMissao(vida.planoPronto());
    s.missoes.upsertMissao(vida.mudar({ estado: 'executando', painel_maestro: 'zd-7-m', tarefas: [tarefa({ id: 1, painel: 'zd-7-t1', vivo: true })] }));
    s.missoes.upsertMissao({ ...vida.m, seq: 1, estado: 'planejando' });
    expect(s.missoes.missoes()[0].estado).toBe('executando');
    s.missoes.selecionarNaLateral(7);
    s.missoes.upsertMissao(vida.mudar({ estado: 'cancelada' }));
    s.missoes.upsertMissao(vida.mudar({ estado: 'executando' }));
    // The maestro's pane no longer runs once the mission executes: only the task's is the mission's.
    expect([s.missoes.missoes(), s.missoes.missao(), fechados.mock.calls.map((c) => c[0])]).toEqual([[], null, ['zd-7-t1']]);
  });

  it.each<[MissionState, string[]]>([
    ['executando', ['zd-7-m']],
    ['plano_pronto', []],
  ])('disposes the maestro\'s terminal once the mission goes to %s', (estado, fechadosEsperados) => {
    s.missoes.upsertMissao(vida.mudar({ estado: 'planejando', painel_maestro: 'zd-7-m' }));
    const fechados = vi.spyOn(s.paineis.terminais, 'dispose');
    s.missoes.upsertMissao(vida.mudar({ estado }));
    expect(fechados.mock.calls.map((c) => c[0])).toEqual(fechadosEsperados);
  });

  it('disposes the view of a task pane that stopped running', () => {
    const fechados = vi.spyOn(s.paineis.terminais, 'dispose');
    s.missoes.upsertMissao(vida.mudar({ estado: 'executando', tarefas: [tarefa({ id: 1, painel: 'zd-7-t1', vivo: true })] }));
    s.missoes.upsertMissao(vida.mudarTarefa(1, { vivo: false }));
    expect(fechados.mock.calls.map((c) => c[0])).toEqual(['zd-7-t1']);
  });

  it.each<[MissionState, string | null, string]>([
    ['executando', null, 'Cancelar a missão #7?'],
    ['consolidando', null, 'Cancelar a missão #7?'],
    ['plano_pronto', null, 'Fechar a missão #7?'],
    ['planejando', 'zd-7-m', 'Fechar a missão #7?'],
  ])('asks before closing a mission in %s', async (estado, painel, titulo) => {
    s.missoes.upsertMissao(vida.mudar({ estado, painel_maestro: painel }));
    s.missoes.fecharMissao(7);
    expect([s.missoes.textosFechamento(s.missoes.fechamentoPendente()!).titulo, t.argsDe('mission_close_tab')]).toEqual([titulo, []]);
    s.missoes.confirmarFechamento();
    await esvaziar();
    expect([t.argsDe('mission_close_tab'), s.missoes.missoes()]).toEqual([[{ id: 7, force: false }], []]);
  });

  it.each<[MissionState, string]>([
    ['conflito_integracao', 'A missão parou num conflito. Fechar aborta o merge em andamento e cancela a missão.'],
    ['conflito_final', 'A missão parou num conflito ao ser levada. Fechar aborta o merge em andamento e deixa a pasta do projeto como antes; a missão volta a consolidada e fecha.'],
  ])('asks to abort the merge of a mission in %s, keeps it on No and closes it on Yes', async (estado, mensagem) => {
    const conflito = { etapa: 'integracao' as const, arquivos: ['README.md'], pasta: '/p/1', tarefa: null, painel: 'missao-7-conflito' };
    s.missoes.upsertMissao(vida.mudar({ estado, conflito }));
    s.missoes.fecharMissao(7);
    await esvaziar();
    expect([s.missoes.mergeAoFechar()?.id, s.missoes.textosMergeAoFechar(s.missoes.mergeAoFechar()!), toasts.toasts()])
      .toEqual([7, { titulo: 'Abortar o merge da missão #7?', mensagem }, []]);
    s.missoes.mergeAoFechar.set(null);
    expect([s.missoes.missoes().length, t.argsDe('mission_close_tab').map((a) => a['force'])]).toEqual([1, [false]]);
    s.missoes.fecharMissao(7);
    await esvaziar();
    s.missoes.confirmarMergeAoFechar();
    await esvaziar();
    expect(t.argsDe('mission_close_tab').map((a) => a['force'])).toEqual([false, false, true]);
    expect([s.missoes.mergeAoFechar(), s.missoes.missoes()]).toEqual([null, []]);
  });

  it('closes a mission still without its maestro at once, and keeps it when the back end refuses', async () => {
    s.missoes.upsertMissao(vida.m);
    t.respostas['mission_close_tab'] = () => { throw 'missão não está aberta'; };
    s.missoes.fecharMissao(7);
    await esvaziar();
    expect([s.missoes.fechamentoPendente(), s.missoes.missoes().length, toasts.toasts().map((x) => x.titulo)]).toEqual([null, 1, ['missão não está aberta']]);
    s.missoes.upsertMissao({ ...vida.m, seq: 50 });
    expect(s.missoes.missoes()[0].seq).toBe(50);
  });

  it('asks before closing a project whose maestro is planning', () => {
    s.missoes.upsertMissao(vida.mudar({ painel_maestro: 'zd-7-m' }));
    s.fechar(1);
    expect(s.abas.projetoPendente()).toBe(1);
  });

  it('answers New mission where it cannot start with why and what to do, kept for its project until dismissed', async () => {
    const criadas = () => t.argsDe('mission_new').length;
    t.respostas['mission_can_start'] = { ok: false, motivo: 'o repositório ainda não tem commits', remedio: 'Faça um primeiro commit.' };
    await s.missoes.novaMissao();
    const aviso = { projectId: 1, motivo: 'o repositório ainda não tem commits', remedio: 'Faça um primeiro commit.' };
    expect([s.missoes.avisoDoProjeto(), criadas(), toasts.toasts()]).toEqual([aviso, 0, []]);
    t.respostas['activate_project'] = ({ id }: Record<string, unknown>) => ({ ...WS, active: id });
    await s.abas.ativar(2);
    expect(s.missoes.avisoDoProjeto()).toBeNull();
    await s.abas.ativar(1);
    expect(s.missoes.avisoDoProjeto()).toEqual(aviso);
    s.missoes.fecharAvisoMissao();
    expect(s.missoes.avisoDoProjeto()).toBeNull();

    // The commit made meanwhile counts at the next press; a refusal of mission_new stays beside the button too.
    t.respostas['mission_can_start'] = { ok: true, motivo: null, remedio: null };
    t.respostas['mission_new'] = () => { throw 'a pasta do projeto não é um repositório git'; };
    await s.missoes.novaMissao();
    expect([s.missoes.avisoDoProjeto()?.motivo, criadas(), s.missoes.podeMissao()?.ok, toasts.toasts()])
      .toEqual(['a pasta do projeto não é um repositório git', 1, true, []]);
  });

  // Where git waits for the user's answer, New mission brings the project's question and goes on after
  // "Allow"; "Don't allow" leaves it as it was. A refusal no answer lifts keeps the button off, saying what to do.
  it.each([
    ['allowed', true, 1],
    ['refused', false, 0],
  ] as const)('New mission where the question lifts the refusal, %s', async (_caso, sim, criadasDepois) => {
    const criadas = () => t.argsDe('mission_new').length;
    const digestos = { preparo: null, navegador: null, agentes: null, tipos: null, repositorio: 'a'.repeat(64) };
    let esperando = true;
    t.respostas['mission_can_start'] = () => (esperando
      ? { ok: false, motivo: 'o git não roda em /p/1 até você permitir os programas do repositório: x.y=z', remedio: 'Responda.', pergunta: true }
      : { ok: true, motivo: null, remedio: null, pergunta: false });
    t.respostas['comandos_do_projeto_perguntas'] = () => (esperando ? [{ projeto: 1, nome: 'proj1', pasta: '/p/1' }] : []);
    t.respostas['comandos_do_projeto_ler'] = { comandos: { preparo: null, copiar: [], navegador: [], repositorio: ['x.y=z'] }, digestos };
    t.respostas['comandos_do_projeto_confirmar'] = ({ sim: s }: Record<string, unknown>) => {
      esperando = !s;
      return { reiniciar: [], layouts: [] };
    };
    await s.missoes.novaMissao();
    await esvaziar();
    expect([s.comandos.pedido()?.pergunta.projeto, criadas(), s.missoes.avisoDoProjeto(), novaMissaoBloqueada(s.missoes.podeMissao())])
      .toEqual([1, 0, null, false]);
    await s.responderComandos(sim);
    await esvaziar();
    expect([criadas(), s.missoes.podeMissao()?.ok, t.argsDe('comandos_do_projeto_confirmar').map((a) => a['sim'])])
      .toEqual([criadasDepois, sim, [sim]]);
  });

  // The mission waits for the question of the project it was pressed in, and only while that question is open.
  it.each([
    ['its question closed with Escape, another tab shown, then allowed: none is made', true, []],
    ['another tab shown with its question still open, then allowed: it is made in its project', false, [{ projectId: 1 }]],
  ] as const)('New mission waiting for the question, %s', async (_caso, fechada, feitas) => {
    const digestos = { preparo: null, navegador: null, agentes: null, tipos: null, repositorio: 'a'.repeat(64) };
    let esperando = true;
    t.respostas['mission_can_start'] = ({ projectId }: Record<string, unknown>) => (esperando && projectId === 1
      ? { ok: false, motivo: 'o git não roda em /p/1 até você permitir os programas do repositório: x.y=z', remedio: 'Responda.', pergunta: true }
      : { ok: true, motivo: null, remedio: null, pergunta: false });
    t.respostas['comandos_do_projeto_perguntas'] = () => (esperando ? [{ projeto: 1, nome: 'proj1', pasta: '/p/1' }] : []);
    t.respostas['comandos_do_projeto_ler'] = { comandos: { preparo: null, copiar: [], navegador: [], repositorio: ['x.y=z'] }, digestos };
    t.respostas['comandos_do_projeto_confirmar'] = () => {
      esperando = false;
      return { reiniciar: [], layouts: [] };
    };
    t.respostas['activate_project'] = ({ id }: Record<string, unknown>) => ({ ...WS, active: id });
    t.respostas['mission_new'] = ({ projectId }: Record<string, unknown>) => ({ ...vida.m, id: 9, project_id: projectId });
    await s.missoes.novaMissao();
    await esvaziar();
    if (fechada) await s.comandos.fechar();
    await s.abas.ativar(2);
    if (fechada) await s.comandos.reabrir(1);
    expect(s.comandos.pedido()?.pergunta.projeto).toBe(1);
    await s.responderComandos(true);
    await esvaziar();
    expect(t.argsDe('mission_new')).toEqual(feitas);
  });

  it('keeps New mission off where no answer lifts the refusal, its tooltip saying what to do', async () => {
    t.respostas['mission_can_start'] = { ok: false, motivo: 'o git não roda em /p/1: nenhuma permissão cobre x', remedio: 'Tire-a.', pergunta: false };
    await s.missoes.lerPodeMissao();
    const pode = s.missoes.podeMissao();
    expect([novaMissaoBloqueada(pode), porQueNaoInicia(pode), s.paletteCommands().some((c) => c.id === 'mission-new')])
      .toEqual([true, 'o git não roda em /p/1: nenhuma permissão cobre x\nTire-a.', false]);
  });

  it('creates and shows a new mission, and the pane commands leave the palette while it shows', async () => {
    await s.missoes.novaMissao();
    const ids = s.paletteCommands().map((c) => c.id);
    expect([s.missoes.missao()?.id, s.missoes.abaChave(), ids.includes('split-row'), ids.includes('agent:claude'), ids.includes('mission:7')])
      .toEqual([7, 'mission:7', false, false, true]);
    s.runCommand('split-row');
    const tecla1 = tecla('Ctrl+Shift+D');
    expect(rotearTecla(tecla1, s)).toBe(true);
    s.missoes.selecionarNaLateral(null);
    expect(s.paletteCommands().some((c) => c.id === 'split-row')).toBe(true);
    expect(t.comandos()).not.toContain('layout_split');
  });

  it('offers the selected task\'s commands and hands them to the mission screen', () => {
    s.missoes.upsertMissao(vida.mudar({ estado: 'executando', tarefas: [tarefa({ id: 1, estado: 'falhou', agente: 'claude', worktree: '/w' }), tarefa({ id: 2 })] }));
    s.missoes.selecionarNaLateral(7);
    s.missoes.selecionarTarefa(7, 1);
    const tarefaCmds = s.paletteCommands().filter((c) => c.group === 'Tarefa #1').map((c) => c.id);
    expect(tarefaCmds).toEqual(['task-retry', 'task-retry:codex', 'task-retry:antigravity', 'task-retry:opencode', 'task-ready', 'task-vscode']);
    const chamadas: unknown[][] = [];
    const naTela = comTela(new Proxy({} as OperacoesMissao, { get: (_, nome) => (...a: unknown[]) => chamadas.push([nome, ...a]) }));
    naTela(() => s.runCommand('task-retry:codex'));
    naTela(() => s.runCommand('task-vscode'));
    expect(chamadas).toEqual([['tentar', 1, 'codex'], ['abrirVscode', 1]]);
  });

  it('offers consolidation only once every task is decided, and the landing with the base branch', () => {
    s.missoes.upsertMissao(vida.mudar({ estado: 'executando', tarefas: [tarefa({ id: 1, estado: 'aprovada' }), tarefa({ id: 2, estado: 'em_revisao' })] }));
    s.missoes.selecionarNaLateral(7);
    const daMissao = () => s.paletteCommands().filter((c) => c.group === 'Missão #7').map((c) => c.label);
    expect(daMissao()).toEqual([]);
    s.missoes.upsertMissao(vida.mudarTarefa(2, { estado: 'descartada' }));
    expect(daMissao()).toEqual(['Consolidar']);
    s.missoes.upsertMissao(vida.mudar({ estado: 'consolidada', base_branch: null }));
    expect(daMissao()).toEqual(['Ver consolidação', 'Levar para o branch base']);
  });

  it('goes to a waiting mission next and routes Escape to the mission screen\'s question', async () => {
    s.missoes.upsertMissao(vida.planoPronto());
    s.irParaProximaEspera();
    await esvaziar();
    expect(s.missoes.missao()?.id).toBe(7);
    let fechou = 0;
    const naTela = comTela({ fecharConfirmacoes: () => fechou++ } as unknown as OperacoesMissao);
    s.missoes.missaoConfirmando.set(true);
    expect([naTela(() => rotearTecla(tecla('Escape'), s)), naTela(() => rotearTecla(tecla('Ctrl+Shift+W'), s)), fechou]).toEqual([true, true, 1]);
  });
});

describe('introduction', () => {
  it('opens at start when the back end says so, after the workspace, and stays closed when it cannot tell', async () => {
    t.respostas['introducao_estado'] = { mostrar: true, concluida: false };
    await s.iniciar();
    expect(t.comandos().slice(-2)).toEqual(['agent_states', 'introducao_estado']);
    expect(s.camadas.introducaoAberta()).toBe(true);

    montar({ introducao_estado: () => { throw 'banco trancado'; } });
    await s.iniciar();
    expect([s.camadas.introducaoAberta(), s.abas.error()]).toEqual([false, null]);
  });

  it('records the end only when it was shown by itself, whether skipped or reopened from the palette', async () => {
    t.respostas['introducao_concluir'] = null;
    expect(s.paletteCommands().map((c) => c.id)).toEqual(['ajuda-atalhos', 'ajuda-introducao', 'ajuda-diagnostico']);
    s.runCommand('ajuda-introducao');
    s.camadas.introducaoPular();
    expect([s.camadas.introducaoAberta(), t.comandos()]).toEqual([false, []]);

    s.camadas.introducaoAberta.set(true);
    s.camadas.introducaoPular();
    await esvaziar();
    expect(t.comandos()).toEqual(['introducao_concluir']);

    t.respostas['introducao_concluir'] = () => { throw 'disco cheio'; };
    s.camadas.introducaoAberta.set(true);
    s.camadas.introducaoPular();
    await esvaziar();
    expect(toasts.toasts().map((x) => x.titulo)).toEqual(['disco cheio']);
  });

  it('finishing opens the folder once and gives a new project’s first pane the chosen agent', async () => {
    const novo = ws(4, aba(4, { type: 'split', dir: 'row', ratio: 0.5, a: pane('d1', 'claude'), b: pane('d2') }));
    t.respostas['open_project'] = () => novo;
    t.respostas['pane_set_agent'] = pane('d1', 'codex');
    t.respostas['introducao_concluir'] = null;
    vi.spyOn(s.paineis.terminais, 'restart').mockImplementation(() => undefined);
    s.camadas.introducaoAberta.set(true);
    const focados = pedidosDe(s.paineis.focoNoTerminal);
    await Promise.all([s.camadas.introducaoConcluir('/p/4', 'codex'), s.camadas.introducaoConcluir('/p/4', 'codex')]);
    expect([t.argsDe('open_project'), t.argsDe('pane_set_agent')]).toEqual([[{ path: '/p/4' }], [{ pane: 'd1', agent: 'codex' }]]);
    expect([s.camadas.introducaoAberta(), t.comandos().at(-1)]).toEqual([false, 'introducao_concluir']);
    // The agent's first start there asks whether to trust the folder: its pane has the keyboard to answer.
    expect(focados()).toEqual(['d1']);
  });

  it('finishing with a folder already open leaves its panes alone; a folder that does not open keeps the screen up', async () => {
    s.abas.mostrar(WS);
    t.respostas['open_project'] = () => WS;
    t.respostas['introducao_concluir'] = null;
    s.camadas.introducaoAberta.set(true);
    await s.camadas.introducaoConcluir('/p/1\\//', 'codex');
    expect([t.argsDe('pane_set_agent'), s.camadas.introducaoAberta()]).toEqual([[], false]);

    t.respostas['open_project'] = () => { throw 'A pasta /x não existe mais. Escolha outra.'; };
    s.camadas.introducaoAberta.set(true);
    await s.camadas.introducaoConcluir('/x', 'claude');
    expect(s.camadas.introducaoAberta()).toBe(true);
  });

  it('while it is open, shortcuts are swallowed and other keys reach it', () => {
    s.abas.mostrar(WS);
    s.camadas.introducaoAberta.set(true);
    expect(rotearTecla(tecla('Ctrl+Shift+K'), s)).toBe(true);
    expect(rotearTecla(tecla('Ctrl+Shift+D'), s)).toBe(true);
    expect(rotearTecla(tecla('Escape'), s)).toBe(false);
    expect([s.camadas.paletteOpen(), t.comandos()]).toEqual([false, []]);
  });
});

describe('closing the window', () => {
  const emTurno = { a2: 'working', b1: 'waiting', c1: 'idle' } as const;
  const emCurso = [{ id: 9, project_id: 3, estado: 'executando' }] as const;
  // The back end's answer to whether closing only hides the window; absent, the command is refused.
  it.each([
    ['no agent in a turn', { a1: 'idle', b1: 'starting', c1: 'exited' }, [], false, null],
    ['agents working or waiting in two projects', emTurno, [], false, 2],
    ['a mission under way in one project', { a1: 'idle' }, emCurso, false, 1],
    ['agents in a turn and no answer about the tray', emTurno, [], undefined, 2],
    ['agents in a turn and the tray icon there', emTurno, [], true, null],
    ['a mission under way and the tray icon there', { a1: 'idle' }, emCurso, true, null],
  ] as const)('with %s asks about %j projects', async (_, estados, missoes, soEsconde, pergunta) => {
    montar({
      agent_states: estados, missions: missoes.map((m) => missaoFixa(m as Partial<MissionView>)), 'window:close': null,
      ...(soEsconde === undefined ? {} : { fechar_so_esconde: soEsconde }),
    });
    await s.iniciar();
    await esvaziar();
    await s.fechamento.pedir();
    expect([s.fechamento.pendente(), t.comandos().includes(SERVICO.fechar)]).toEqual([pergunta, pergunta === null]);
    if (pergunta === null) return;
    s.fechamento.confirmar();
    expect([s.fechamento.pendente(), t.comandos().filter((c) => c === SERVICO.fechar).length]).toEqual([null, 1]);
  });
});

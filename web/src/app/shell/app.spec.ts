// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { montar, type Montado } from '../../testes/montagem';
import { missao, tarefa } from '../../testes/missoes';
import { TransporteFalso } from '../../testes/transporte-falso';
import { SERVICO } from '../ipc/ponte';
import type { AgentKind, Node, WorkspaceView } from '../ipc/tipos';
import { AppComponent } from './app.component';
import { EstadoShell } from './estado-shell';
import { TempoTerminalService } from './tempo-terminal.service';

const pane = (id: string, agent?: AgentKind): Node => ({ type: 'pane', id, agent });
const DIVIDIDO: Node = { type: 'split', dir: 'row', ratio: 0.5, a: pane('a1'), b: pane('a2') };
const WS: WorkspaceView = {
  tabs: [{ project: { id: 1, name: 'um', path: '/p/1' }, layout: pane('a1') }, { project: { id: 2, name: 'dois', path: '/p/2' }, layout: pane('b1') }],
  active: 1, warnings: {}, semGit: [], lendoGit: [],
};

describe('main window', () => {
  let m: Montado<AppComponent>;
  let t: TransporteFalso;
  let s: EstadoShell;
  let contextos: [number | null, boolean][];
  let abertas: number[];

  beforeEach(async () => {
    contextos = [];
    abertas = [];
    vi.spyOn(TempoTerminalService.prototype, 'contexto').mockImplementation((p, naTela) => void contextos.push([p, naTela]));
    t = new TransporteFalso({
      workspace: WS, settings_get: { idiomaResolvido: 'pt', uiScale: 'normal' }, agent_states: {}, missions: [],
      introducao_estado: { mostrar: false }, mission_can_start: { ok: false, motivo: 'não é um repositório git', remedio: null },
      pty_spawn: { history: '', started: true }, pty_resize: null, pty_write: null,
      layout_split: DIVIDIDO, layout_close: pane('a1'), layout_set_ratio: { ...DIVIDIDO, ratio: 0.3 }, pane_set_agent: { ...DIVIDIDO, a: pane('a1', 'codex') },
      activate_project: { ...WS, active: 2 },
      comandos_do_projeto_perguntas: () => abertas.map((projeto) => ({ projeto, nome: `proj${projeto}`, pasta: `/p/${projeto}` })),
      comandos_do_projeto_ler: () => ({
        comandos: { preparo: 'make', copiar: [], navegador: [] },
        digestos: { preparo: 'a'.repeat(64), navegador: null, agentes: null, tipos: null, repositorio: null, comoOSeu: null },
      }),
    });
    m = await montar(AppComponent, t, {});
    s = m.ref.injector.get(EstadoShell);
  });
  afterEach(() => {
    m.desmontar();
    vi.restoreAllMocks();
  });

  const perguntas = () => t.argsDe('mission_can_start');
  const novaMissao = () => m.el.querySelector<HTMLButtonElement>('zd-barra-topo [data-nova-missao]')!;

  it('asks whether a mission can start once per project: a split, a divider drag or an agent switch leave the answer in place', async () => {
    expect([perguntas(), novaMissao().disabled]).toEqual([[{ projectId: 1 }], true]);
    const passos: [string, () => Promise<unknown>][] = [
      ['split', () => s.paineis.layoutAction('split-row')],
      ['drag', () => s.paineis.onRatio([], 0.3)],
      ['agent', () => s.paineis.trocarAgente('a1', 'codex')],
    ];
    for (const [nome, passo] of passos) {
      await passo();
      await m.mudar();
      expect([nome, perguntas().length, novaMissao().disabled]).toEqual([nome, 1, true]);
    }
    await s.abas.ativar(2);
    await m.mudar();
    expect(perguntas()).toEqual([{ projectId: 1 }, { projectId: 2 }]);
  });

  it('counts time in the terminals only while they are on screen: a shown mission stops it as the overview does', async () => {
    s.missoes.upsertMissao(missao({ id: 7, project_id: 1 }));
    const passos: [string, () => void][] = [
      ['mission shown', () => s.missoes.selecionarNaLateral(7)],
      ['terminals again', () => s.missoes.selecionarNaLateral(null)],
      ['overview', () => s.camadas.overview.set(true)],
      ['overview closed', () => s.camadas.overview.set(false)],
    ];
    const vistos: [string, [number | null, boolean] | undefined][] = [];
    for (const [nome, passo] of passos) {
      passo();
      await m.mudar();
      vistos.push([nome, contextos.at(-1)]);
    }
    expect(vistos).toEqual([
      ['mission shown', [1, false]], ['terminals again', [1, true]], ['overview', [1, false]], ['overview closed', [1, true]],
    ]);
  });

  it('carries out what the state asks of its views: renaming a tab from the palette, the keyboard in a pane', async () => {
    s.runCommand('rename-project');
    await m.mudar();
    const campo = m.el.querySelector<HTMLInputElement>('zd-barra-topo input[aria-label="Renomear projeto"]');
    expect([campo?.value, s.abas.tabRenaming()]).toEqual(['um', true]);
    campo!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    await m.mudar();
    s.paineis.focarPainel(1);
    await m.mudar();
    expect(document.activeElement?.closest('[data-pane]')?.getAttribute('data-pane')).toBe('a1');
  });

  it('keeps the keyboard where the highlight is: the new pane after a split, the one left after a close', async () => {
    const onde = () => [
      document.activeElement?.closest('[data-pane]')?.getAttribute('data-pane') ?? null,
      m.el.querySelector('zd-painel.focus zd-terminal')?.getAttribute('data-pane') ?? null,
    ];
    const passos: [string, () => Promise<void> | void, string][] = [
      // Nothing highlighted yet: the keyboard given back to the first pane brings the highlight along.
      ['overview closed', () => s.camadas.fecharOverview(), 'a1'],
      ['split', () => s.paineis.layoutAction('split-row'), 'a2'],
      ['close', () => s.paineis.layoutAction('close'), 'a1'],
    ];
    const vistos: [string, (string | null)[]][] = [];
    for (const [nome, passo] of passos) {
      await passo();
      await m.mudar();
      vistos.push([nome, onde()]);
    }
    expect(vistos).toEqual(passos.map(([nome, , esperado]) => [nome, [esperado, esperado]]));
  });

  it.each([
    ['the commands question, then the close question', ['comandos', 'fechar']],
    ['the close question, then the commands question', ['fechar', 'comandos']],
  ] as const)('draws dialogs in the order they opened and Escape closes the one with the keyboard first: %s', async (_, ordem) => {
    const abrir = {
      comandos: () => {
        abertas.push(1);
        t.emitir('comandos-do-projeto', { projeto: 1 });
      },
      fechar: () => s.fechamento.pendente.set(1),
    };
    const camada = (qual: string) => {
      const el = m.el.querySelector<HTMLElement>(qual === 'comandos' ? 'zd-confirmar-comandos > div' : 'zd-confirm > div');
      return el ? Number(el.style.zIndex) : null;
    };
    for (const qual of ordem) {
      abrir[qual]();
      await m.mudar();
    }
    expect(camada(ordem[1])!).toBeGreaterThan(camada(ordem[0])!);
    const fechados: (string | null)[][] = [];
    for (let i = 0; i < 2; i++) {
      // Pressed where the focus is, as the page gets it.
      (document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      await m.mudar();
      fechados.push([camada('comandos') === null ? 'comandos' : null, camada('fechar') === null ? 'fechar' : null].filter(Boolean));
    }
    // The close question takes the keyboard; the commands question, coming unasked, leaves it there.
    expect(fechados).toEqual([['fechar'], ['comandos', 'fechar']]);
    // Closed, not refused: the question waits behind its notice, which brings it back.
    expect(t.comandos()).not.toContain('comandos_do_projeto_confirmar');
    m.el.querySelector<HTMLButtonElement>('zd-comandos-adiados button')!.click();
    await m.mudar();
    expect([camada('comandos') !== null, m.el.querySelector('zd-comandos-adiados')]).toEqual([true, null]);
  });

  it('says it has a window manager\'s close before anything else, then closes as its own close button does', async () => {
    t.respostas['janela_fechar_recebido'] = null;
    t.respostas['fechar_so_esconde'] = false;
    t.respostas[SERVICO.fechar] = null;
    const fechar = ['janela_fechar_recebido', 'fechar_so_esconde', SERVICO.fechar];
    const vistos = () => t.comandos().filter((c) => fechar.includes(c));
    t.emitir('janela-fechar-pedido', null);
    expect(vistos()).toEqual(fechar.slice(0, 2));
    await m.mudar();
    expect(vistos()).toEqual(fechar);
  });

  // A mission's terminal on screen whose agent comes to wait on the user: [says to answer there, has the keyboard, the status bar's count].
  it.each([
    ['the maestro\'s while it plans', missao({ id: 7, project_id: 1, estado: 'planejando', painel_maestro: 'zd-7-m' }), 'zd-7-m', false,
      [true, true, '1 esperando você']],
    ['a task\'s opened from the list', missao({ id: 7, project_id: 1, estado: 'executando',
      tarefas: [tarefa({ id: 1, estado: 'trabalhando', painel: 'zd-7-t1', vivo: true })] }), 'zd-7-t1', false, [true, true, '1 esperando você']],
    ['the maestro\'s under a dialog, which keeps the keyboard', missao({ id: 7, project_id: 1, estado: 'planejando', painel_maestro: 'zd-7-m' }),
      'zd-7-m', true, [true, false, '1 esperando você']],
  ] as const)('a terminal whose agent asks takes the keyboard: %s', async (_caso, mostrada, pane, comDialogo, esperado) => {
    s.missoes.upsertMissao(mostrada);
    s.missoes.selecionarNaLateral(7);
    s.missoes.selecionarTarefa(7, 1);
    const terminal = () => m.el.querySelector(`zd-mission zd-terminal[data-pane="${pane}"]`);
    await m.ate(() => !!terminal());
    if (comDialogo) s.abas.projetoPendente.set(1);
    await m.mudar();
    (document.activeElement as HTMLElement | null)?.blur();
    t.emitir('agent-state', { pane, state: 'waiting' });
    await m.mudar();
    await m.mudar();
    expect([!!m.el.querySelector('zd-mission [data-responder-no-terminal]'), !!terminal()?.contains(document.activeElement),
      m.el.querySelector('zd-barra-status [data-testid="agentes"]')?.textContent?.trim()]).toEqual(esperado);
  });

  it('hands the palette\'s mission commands and Escape on their question to the mission screen', async () => {
    s.missoes.upsertMissao(missao({ id: 7, project_id: 1, estado: 'concluida', limpeza: null }));
    s.missoes.selecionarNaLateral(7);
    await m.ate(() => !!m.el.querySelector('zd-mission zd-mission-bar'));
    const pergunta = () => m.el.querySelector('zd-mission zd-confirm');
    s.runCommand('mission-cleanup');
    await m.mudar();
    expect([!!pergunta(), s.missoes.missaoConfirmando()]).toEqual([true, true]);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    await m.mudar();
    expect([!!pergunta(), s.missoes.missaoConfirmando()]).toEqual([false, false]);
  });
});

describe('the projects gone at start', () => {
  const VAZIO: WorkspaceView = { tabs: [], active: null, warnings: {}, semGit: [], lendoGit: [] };

  it.each([
    ['over the shown project', WS, 'main'],
    ['on the empty screen', VAZIO, 'zd-tela-vazia'],
  ] as const)('stay %s until read', async (_onde, ws, onde) => {
    const t = new TransporteFalso({
      workspace: ws, settings_get: { idiomaResolvido: 'pt', uiScale: 'normal' }, agent_states: {}, missions: [],
      introducao_estado: { mostrar: false }, mission_can_start: { ok: false, motivo: 'não é um repositório git', remedio: null },
      pty_spawn: { history: '', started: true }, pty_resize: null, pty_write: null, projetos_recentes: [], comandos_do_projeto_perguntas: [],
      projetos_sumidos: [{ id: 7, name: 'alfa', path: '/p/alfa' }], projetos_sumidos_lidos: null,
    });
    const m = await montar(AppComponent, t, {});
    try {
      const aviso = () => m.el.querySelector(`${onde} [data-testid="aviso-sumidos"]`);
      await m.ate(() => aviso() !== null);
      expect(aviso()?.querySelector('li')?.textContent?.trim())
        .toBe('A pasta de alfa não existe mais (/p/alfa). O projeto saiu das abas e dos recentes.');
      aviso()!.querySelector('button')!.click();
      await m.mudar();
      expect([aviso(), t.comandos().filter((c) => c.startsWith('projetos_sumidos'))])
        .toEqual([null, ['projetos_sumidos', 'projetos_sumidos_lidos']]);
    } finally {
      m.desmontar();
    }
  });
});

describe('the project notice', () => {
  const GIT = 'o git não roda em /p/1 até você permitir os programas do repositório: filter.x.clean=sh\nResponda à pergunta do projeto.';
  const COPIAR = '/p/1/.morvik/projeto.json: estes valores foram ignorados, o resto do arquivo vale.\ncopiar inválido em projeto.json: "" (ignorado)';
  const GIT_ESPERA = { ok: false, motivo: GIT, remedio: 'Responda à pergunta do projeto.', pergunta: true };
  const LIVRE = { ok: true, motivo: null, remedio: null, pergunta: false };

  // What the notice says while the project's question waits, and once "Allow and run" answered it: [title, offers the question].
  it.each([
    ['an agent\'s question beside a bad value of the file: the file\'s words, no git', COPIAR, LIVRE, COPIAR,
      ['A configuração deste projeto não foi lida por inteiro', false], ['A configuração deste projeto não foi lida por inteiro', false]],
    ['git refused until the answer: git\'s words, gone with the answer', GIT, GIT_ESPERA, null,
      ['O git deste repositório espera a sua resposta', true], null],
  ] as const)('%s', async (_caso, aviso, pode, avisoDepois, antes, depois) => {
    let respondida = false;
    const ws = (texto: string | null): WorkspaceView => ({ ...WS, warnings: texto === null ? {} : { 1: texto } });
    const t = new TransporteFalso({
      workspace: ws(aviso), settings_get: { idiomaResolvido: 'pt', uiScale: 'normal' }, agent_states: {}, missions: [],
      introducao_estado: { mostrar: false }, mission_can_start: () => (respondida ? LIVRE : pode),
      pty_spawn: { history: '', started: true }, pty_resize: null, pty_write: null, projetos_recentes: [], projetos_sumidos: [],
      comandos_do_projeto_perguntas: () => (respondida ? [] : [{ projeto: 1, nome: 'um', pasta: '/p/1' }]),
      comandos_do_projeto_ler: {
        comandos: { preparo: null, copiar: [], navegador: [], agentes: ['agentePadrao: opencode --auto'] },
        digestos: { preparo: null, navegador: null, agentes: 'a'.repeat(64), tipos: null, repositorio: null, comoOSeu: null },
      },
      comandos_do_projeto_confirmar: () => {
        respondida = true;
        return { reiniciar: [], layouts: [] };
      },
      projeto_reler: () => ws(avisoDepois),
    });
    const m = await montar(AppComponent, t, {});
    try {
      const notado = () => {
        const el = m.el.querySelector('zd-aviso-projeto');
        return el && [el.querySelector('p')?.textContent?.trim(), !!el.querySelector('[data-testid="aviso-projeto-pergunta"]')];
      };
      await m.ate(() => !!m.el.querySelector('zd-confirmar-comandos') && t.argsDe('mission_can_start').length > 0);
      await m.mudar();
      expect(notado()).toEqual(antes);
      await m.ref.injector.get(EstadoShell).responderComandos(true);
      await m.mudar();
      expect(notado()).toEqual(depois);
    } finally {
      m.desmontar();
    }
  });
});

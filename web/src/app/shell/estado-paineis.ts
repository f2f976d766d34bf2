import { computed, inject, Injectable, linkedSignal, signal } from '@angular/core';
import { nomeDoAgente } from '../ajudantes/agentes';
import { gravarGuardado, lerGuardado } from '../ajudantes/armazenamento';
import { IpcService } from '../ipc/ipc.service';
import type { AgentKind, AgentState, Node } from '../ipc/tipos';
import { TerminalsService } from '../terminais/terminals.service';
import { blocosDe, paineisDe, primeiroPainel } from './arvore';
import { Badge, paneBadge, SEM_BADGE } from './atencao';
import { Aba, EstadoAbas } from './estado-abas';
import { EstadoMissoes, paineisDaMissao } from './estado-missoes';
import { Pedidos } from './pedido';
import { textoShell as T } from './textos-shell';

export interface TrocaPendente { pane: string; agent: AgentKind | null; titulo: string; mensagem: string; }

const LARGURA_LATERAL_RECOLHIDA = 1100;

function chaveLateral(id: number): string {
  return `lateral:${id}`;
}

/** The shown project's panes: its terminal blocks, the keyboard focus, the agents' states and the side bar. */
@Injectable()
export class EstadoPaineis {
  private readonly ipc = inject(IpcService);
  private readonly abas = inject(EstadoAbas);
  private readonly missoes = inject(EstadoMissoes);
  readonly terminais = inject(TerminalsService);

  /** The focused pane; none once another project is shown. */
  readonly focus = linkedSignal<number, string | null>({ source: this.abas.trocasDeProjeto, computation: () => null });
  readonly states = signal<Record<string, AgentState>>({});
  readonly blocoPorProjeto = signal<Record<number, number>>({});
  readonly lateralEscolhida = signal<Record<number, boolean>>({});
  readonly larguraJanela = signal(typeof window !== 'undefined' ? window.innerWidth : Infinity);
  readonly trocaPendente = signal<TrocaPendente | null>(null);
  /** Asks for the keyboard focus in a pane's terminal. */
  readonly focoNoTerminal = new Pedidos<string>();

  readonly seloTerminais = computed<Badge>(() => {
    const v = this.abas.view();
    return v ? paneBadge(v.layout, this.states()) : SEM_BADGE;
  });
  readonly lateralRecolhida = computed(() => {
    const v = this.abas.view();
    if (!v) return false;
    const escolhida = this.lateralEscolhida()[v.project.id];
    if (escolhida !== undefined) return escolhida;
    const guardada = lerGuardado(chaveLateral(v.project.id));
    if (guardada === '1') return true;
    if (guardada === '0') return false;
    return this.larguraJanela() < LARGURA_LATERAL_RECOLHIDA;
  });
  readonly paineis = computed(() => (this.abas.view() ? paineisDe(this.abas.view()!.layout) : []));
  readonly blocos = computed(() => (this.abas.view() ? blocosDe(this.abas.view()!.layout) : []));
  readonly blocoIdx = computed(() => {
    const v = this.abas.view();
    if (!v) return 0;
    const guardado = this.blocoPorProjeto()[v.project.id] ?? 0;
    return Math.max(0, Math.min(guardado, this.blocos().length - 1));
  });
  readonly blocoNode = computed<Node | null>(() => this.blocos()[this.blocoIdx()] ?? this.abas.view()?.layout ?? null);
  readonly selosBlocos = computed(() => this.blocos().map((b) => paneBadge(b, this.states())));
  readonly numeros = computed(() => {
    const no = this.blocoNode();
    const r: Record<string, number> = {};
    if (no) paineisDe(no).forEach((p, i) => (r[p.id] = i + 1));
    return r;
  });
  /** The panes whose agents the status bar counts: the project's own, and its missions' (a planning maestro included). */
  readonly paineisBarra = computed(() =>
    [...new Set([...this.paineis().map((p) => p.id), ...this.missoes.missoesDoProjeto().flatMap(paineisDaMissao)])]);

  /** The default pane: the focused one, else the first of the shown block. */
  painelPadrao(): string | null {
    const no = this.blocoNode();
    return this.focus() ?? (no ? primeiroPainel(no) : null);
  }

  aoEstadoDoAgente(pane: string, state: AgentState | null): void {
    this.states.update((s) => {
      const r = { ...s };
      if (state === null) delete r[pane];
      else r[pane] = state;
      return r;
    });
  }

  async layoutAction(acao: 'split-row' | 'split-column' | 'close'): Promise<void> {
    if (this.missoes.missao()) return;
    const v = this.abas.view();
    const alvo = this.painelPadrao();
    if (!v || !alvo) return;
    const antes = new Set(this.paineis().map((p) => p.id));
    await this.abrirPainel(async () => {
      try {
        const node = acao === 'close'
          ? await this.ipc.close(alvo)
          : await this.ipc.split(alvo, acao === 'split-row' ? 'row' : 'column');
        this.abas.setLayout(v.project.id, node);
        if (acao === 'close') this.terminais.dispose(alvo);
        if (this.abas.workspace()?.active !== v.project.id) return null;
        // The panes around the change are drawn anew and the one that had the
        // keyboard loses it: the keyboard goes where the highlight goes.
        const blocos = blocosDe(node);
        const foco = acao === 'close'
          ? primeiroPainel(blocos[Math.min(this.blocoIdx(), blocos.length - 1)])
          : paineisDe(node).find((p) => !antes.has(p.id))?.id ?? alvo;
        this.focus.set(foco);
        return foco;
      } catch (erro) {
        console.error('layout', erro);
        return null;
      }
    });
  }

  /**
   * Runs an action that makes or shows a pane (`fazer` answers the one to
   * type in, or null) and gives its terminal the keyboard. What the user
   * types meanwhile would reach the control that made it, or nothing: it is
   * held, and typed in that terminal once it has the keyboard, unless that
   * takes longer than a bound.
   */
  async abrirPainel(fazer: () => Promise<string | null>): Promise<void> {
    const teclado = this.terminais.reterTeclado();
    let pane: string | null = null;
    try {
      pane = await fazer();
    } finally {
      if (pane) {
        teclado.aguardarPainel();
        this.focoNoTerminal.pedir(pane);
      } else {
        teclado.descartar();
      }
    }
  }

  fecharPainel(pane: string): void {
    this.focus.set(pane);
    void this.layoutAction('close');
  }

  async onRatio(path: number[], ratio: number): Promise<void> {
    const v = this.abas.view();
    if (!v) return;
    const caminho = v.layout.type === 'blocos' ? [this.blocoIdx(), ...path] : path;
    try {
      this.abas.setLayout(v.project.id, await this.ipc.setRatio(caminho, ratio));
    } catch (erro) {
      console.error('layout', erro);
    }
  }

  onAgent(pane: string, agent: AgentKind | null): void {
    const atual = this.paineis().find((p) => p.id === pane);
    if (!atual || (atual.agent ?? null) === agent) return;
    const estado = this.states()[pane];
    if (atual.agent && estado && estado !== 'exited') {
      // The dialog names the pane as its header shows it: its number in the shown block.
      const n = this.numeros()[pane] ?? this.paineis().findIndex((p) => p.id === pane) + 1;
      this.trocaPendente.set({
        pane, agent,
        titulo: T('trocarAgenteTitulo', { n }),
        mensagem: T('trocarAgenteMsg', { atual: nomeDoAgente(atual.agent), novo: nomeDoAgente(agent) }),
      });
    } else {
      void this.trocarAgente(pane, agent);
    }
  }

  async trocarAgente(pane: string, agent: AgentKind | null): Promise<void> {
    const v = this.abas.view();
    if (!v) return;
    const anterior = structuredClone(v.layout);
    try {
      this.abas.setLayout(v.project.id, await this.ipc.setAgent(pane, agent));
      this.terminais.restart(pane);
    } catch (erro) {
      this.abas.falha(erro);
      this.abas.setLayout(v.project.id, anterior);
    }
  }

  confirmarTroca(): void {
    const t = this.trocaPendente();
    this.trocaPendente.set(null);
    if (t) void this.trocarAgente(t.pane, t.agent);
  }

  cancelarTroca(): void {
    const t = this.trocaPendente();
    this.trocaPendente.set(null);
    if (t) this.focoNoTerminal.pedir(t.pane);
  }

  async novoTerminal(): Promise<void> {
    const v = this.abas.view();
    const alvo = this.painelPadrao();
    if (!v || !alvo) return;
    const antes = new Set(this.paineis().map((p) => p.id));
    await this.abrirPainel(async () => {
      try {
        const node = await this.ipc.novoBloco(alvo);
        this.abas.setLayout(v.project.id, node);
        this.missoes.selecionarNaLateral(null);
        const blocos = blocosDe(node);
        const i = blocos.findIndex((b) => paineisDe(b).some((p) => !antes.has(p.id)));
        if (i < 0) return null;
        this.blocoPorProjeto.update((m) => ({ ...m, [v.project.id]: i }));
        // As a split does: the keyboard leaves the button for the new shell, so
        // what is typed next runs there instead of pressing the button again.
        const novo = primeiroPainel(blocos[i]);
        this.focus.set(novo);
        return novo;
      } catch (erro) {
        this.abas.falha(erro);
        return null;
      }
    });
  }

  selecionarBloco(i: number): void {
    const v = this.abas.view();
    if (!v) return;
    this.missoes.selecionarNaLateral(null);
    this.blocoPorProjeto.update((m) => ({ ...m, [v.project.id]: i }));
    const bloco = this.blocos()[this.blocoIdx()];
    if (bloco && !paineisDe(bloco).some((p) => p.id === this.focus())) this.focus.set(primeiroPainel(bloco));
  }

  /** The project's terminals with the block that holds the pane, so the pane the focus goes to is one the user sees. */
  mostrarPainel(projectId: number, pane: string): void {
    this.missoes.missaoAtivaPorProjeto.update((mapa) => ({ ...mapa, [projectId]: null }));
    const aba = this.abas.aba(projectId);
    const bloco = aba ? blocosDe(aba.layout).findIndex((b) => paineisDe(b).some((p) => p.id === pane)) : -1;
    if (bloco >= 0) this.blocoPorProjeto.update((mapa) => ({ ...mapa, [projectId]: bloco }));
  }

  alternarLateral(): void {
    const v = this.abas.view();
    if (!v) return;
    const recolhida = !this.lateralRecolhida();
    this.lateralEscolhida.update((m) => ({ ...m, [v.project.id]: recolhida }));
    gravarGuardado(chaveLateral(v.project.id), recolhida ? '1' : '0');
  }

  focarPainel(n: number): void {
    const pane = Object.entries(this.numeros()).find(([, num]) => num === n)?.[0];
    if (!pane) return;
    this.focus.set(pane);
    this.focoNoTerminal.pedir(pane);
  }

  /** A closed project's terminals end, and its side bar and block choices go with it. */
  esquecerProjeto(aba: Aba): void {
    const id = aba.project.id;
    for (const p of paineisDe(aba.layout)) this.terminais.dispose(p.id);
    this.lateralEscolhida.update(({ [id]: _, ...resto }) => resto);
    this.blocoPorProjeto.update(({ [id]: _, ...resto }) => resto);
    gravarGuardado(chaveLateral(id), null);
  }
}

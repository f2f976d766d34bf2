import { computed, inject, Injectable, signal } from '@angular/core';
import { IpcService } from '../ipc/ipc.service';
import type { Node, ProjetoRecente, WorkspaceView } from '../ipc/tipos';
import { ToastService } from '../widgets/toast.service';
import { Pedidos } from './pedido';

/** The back end's answer to a close that would leave a merge stopped on its conflicts open. */
export const MERGE_ABERTO = 'conflict';

export interface TabOrderEntry { kind: 'project'; id: number; }
export type Aba = WorkspaceView['tabs'][number];

/** The window's open projects: their tabs, their order and which one is shown. */
@Injectable()
export class EstadoAbas {
  private readonly ipc = inject(IpcService);
  private readonly toasts = inject(ToastService);

  readonly workspace = signal<WorkspaceView | null>(null);
  readonly error = signal<string | null>(null);
  readonly ordem = signal<TabOrderEntry[]>([]);
  readonly tabRenaming = signal(false);
  /** The projects of the last run that did not come back because their folder is gone, until the user read it. */
  readonly sumidos = signal<ProjetoRecente[]>([]);
  /** A project whose closing waits for the user to confirm. */
  readonly projetoPendente = signal<number | null>(null);
  /** The project whose close waits for the go-ahead to abort its missions' merges. */
  readonly mergeAoFecharProjeto = signal<number | null>(null);
  /** Counts the times another project became the shown one; what belongs to the shown project starts over with it. */
  readonly trocasDeProjeto = signal(0);
  /** Asks the top bar to start renaming a tab. */
  readonly renomear = new Pedidos<number>();
  /**
   * Counts the choices of the shown tab (activations and openings) asked for;
   * an activation answered after a later choice is not shown. An opening's
   * answer always is, for its new tab: the back end keeps a later choice
   * active in it.
   */
  private escolhas = 0;
  private escolhasEmCurso = 0;

  readonly view = computed(() => {
    const ws = this.workspace();
    return ws?.tabs.find((t) => t.project.id === ws.active) ?? null;
  });
  /** What the shown project's folder holds that did not read; it stays on screen until the folder reads again. */
  readonly aviso = computed(() => {
    const v = this.view();
    return v ? (this.workspace()?.warnings[String(v.project.id)] ?? null) : null;
  });
  readonly semGit = computed(() => this.workspace()?.semGit ?? []);
  /** Until git has read the shown project's folder, its notices and marks are the project file's alone. */
  readonly lendoGit = computed(() => {
    const id = this.view()?.project.id;
    return id !== undefined && (this.workspace()?.lendoGit ?? []).includes(id);
  });
  readonly projetoEmFoco = computed(() => this.view()?.project ?? null);
  /** Changes only when another project becomes active, not with each new layout of the same one. */
  readonly projetoAtivoId = computed(() => this.view()?.project.id ?? null);

  aba(id: number): Aba | undefined {
    return this.workspace()?.tabs.find((t) => t.project.id === id);
  }

  mostrar(ws: WorkspaceView): void {
    if (ws.active !== this.view()?.project.id) this.trocasDeProjeto.update((n) => n + 1);
    this.workspace.set(ws);
    this.error.set(null);
    this.depoisDeMudar();
  }

  /** Keeps the tab order in step with the open projects. */
  private depoisDeMudar(): void {
    const abertos = this.workspace()?.tabs.map((t) => t.project.id) ?? [];
    const atual = this.ordem();
    const mantidos = atual.filter((o) => abertos.includes(o.id));
    const novos = abertos.filter((id) => !mantidos.some((o) => o.id === id)).map((id) => ({ kind: 'project' as const, id }));
    if (mantidos.length !== atual.length || novos.length) this.ordem.set([...mantidos, ...novos]);
  }

  /**
   * Has the back end read the shown project's folder again (the user may have
   * mended its projeto.json meanwhile) and takes only its notices, so that a
   * layout answered meanwhile is not put back. Failures change nothing.
   */
  async relerAvisos(): Promise<void> {
    const id = this.projetoAtivoId();
    if (id === null) return;
    const ws = await this.ipc.projetoReler(id).catch(() => null);
    if (ws) this.aoLer(ws);
  }

  /** git read a folder: its notices and marks are taken, and the layouts stay as they are here. */
  aoLer(ws: WorkspaceView): void {
    const atual = this.workspace();
    if (atual) this.workspace.set({ ...atual, warnings: ws.warnings, semGit: ws.semGit, lendoGit: ws.lendoGit });
  }

  /**
   * Reads which projects of the last run did not come back because their
   * folder is gone. The window comes up meanwhile, so a passing word would be
   * missed: they stay on screen until the user says they were read.
   */
  async avisarSumidos(): Promise<void> {
    this.sumidos.set(await this.ipc.projetosSumidos().catch(() => []));
  }

  /** The user read which projects did not come back; the back end stops telling them. */
  sumidosLidos(): void {
    this.sumidos.set([]);
    this.ipc.projetosSumidosLidos().catch((e) => this.falha(e));
  }

  falha(erro: unknown): void {
    this.toasts.erro(String(erro));
    this.error.set(null);
  }

  /**
   * Shows a project. The back end may answer two choices in either order, so
   * only the last choice's answer is shown; an earlier one answers false.
   */
  async ativar(id: number): Promise<boolean> {
    if (this.escolhasEmCurso === 0 && this.workspace()?.active === id) return true;
    const n = this.escolher();
    return this.mostrarResposta(() => this.ipc.activateProject(id), () => n === this.escolhas).finally(() => this.escolhasEmCurso--);
  }

  private escolher(): number {
    this.escolhasEmCurso++;
    return ++this.escolhas;
  }

  async pick(): Promise<void> {
    const caminho = await this.ipc.pickFolder().catch((erro) => {
      this.falha(erro);
      return null;
    });
    if (caminho) await this.abrirCaminho(caminho);
  }

  async abrirCaminho(path: string): Promise<boolean> {
    this.escolher();
    return this.mostrarResposta(() => this.ipc.openProject(path)).finally(() => this.escolhasEmCurso--);
  }

  /**
   * Shows the workspace the back end answered with; false, with the refusal
   * toasted, when it refused. An answer no longer `atual` is dropped, refusal
   * or not, and answers false.
   */
  private async mostrarResposta(pedir: () => Promise<WorkspaceView>, atual: () => boolean = () => true): Promise<boolean> {
    try {
      const ws = await pedir();
      if (!atual()) return false;
      this.mostrar(ws);
      return true;
    } catch (erro) {
      if (atual()) this.falha(erro);
      return false;
    }
  }

  /** Closes a project; `esquecer` gets its tab once the tab is gone, for what belonged to it to go too. */
  async fecharProjeto(id: number, force: boolean, esquecer: (aba: Aba) => void): Promise<void> {
    const aba = this.aba(id);
    if (!aba) return;
    try {
      const ws = await this.ipc.closeProject(id, force);
      esquecer(aba);
      this.mostrar(ws);
    } catch (erro) {
      // Refused before anything closed: the project stays as it is until the go-ahead.
      if (String(erro) === MERGE_ABERTO && !force) {
        this.mergeAoFecharProjeto.set(id);
        return;
      }
      this.falha(erro);
      // The back end closes the project in memory before the step that failed, so its tab may be gone.
      const ws = await this.ipc.workspace().catch(() => null);
      if (!ws) return;
      if (!ws.tabs.some((t) => t.project.id === id)) esquecer(aba);
      this.mostrar(ws);
    }
  }

  async reordenar(lista: TabOrderEntry[]): Promise<void> {
    const anterior = this.ordem();
    if (lista.length === anterior.length && lista.every((o, i) => o.id === anterior[i].id)) return;
    this.ordem.set(lista);
    try {
      this.mostrar(await this.ipc.tabsReorder(lista.map((o) => o.id)));
    } catch (erro) {
      this.ordem.set(anterior);
      this.falha(erro);
    }
  }

  moverAtiva(delta: -1 | 1): void {
    const ativo = this.workspace()?.active;
    const lista = [...this.ordem()];
    const i = lista.findIndex((o) => o.id === ativo);
    const j = i + delta;
    if (i < 0 || j < 0 || j >= lista.length) return;
    [lista[i], lista[j]] = [lista[j], lista[i]];
    void this.reordenar(lista);
  }

  abrirNaPasta(id: number): void {
    this.ipc.openInFinder(id).catch((e) => this.falha(e));
  }

  abrirNoVscode(id: number): void {
    this.ipc.openInVscode(id).catch((e) => this.falha(e));
  }

  setLayout(projectId: number, node: Node): void {
    const ws = this.workspace();
    if (!ws) return;
    this.workspace.set({ ...ws, tabs: ws.tabs.map((t) => (t.project.id === projectId ? { ...t, layout: node } : t)) });
  }
}

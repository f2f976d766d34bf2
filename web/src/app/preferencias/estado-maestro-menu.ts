import { computed, inject, Injectable, signal } from '@angular/core';
import { OPCOES_AGENTE } from '../ajudantes/agentes';
import { mesmoNome, validarTipos } from '../ajudantes/tipos-tarefa';
import { RECURSOS } from '../inicio/tokens';
import { IpcService } from '../ipc/ipc.service';
import { textoDoErro } from '../ipc/ponte';
import type { AgentKind, ConfigProjeto, Esforco, MaestroAgente, MaestroConfigView, ModeloConhecido, TipoTarefa } from '../ipc/tipos';
import { textoPreferencias as T } from './textos-preferencias';

export type AbaMenu = 'global' | 'projeto';
export interface MenuGlobal { agente: MaestroAgente; tipos: TipoTarefa[]; }

/** The agents a maestro or a task type may run on: every agent, no plain shell. */
export const AGENTES_DO_MENU = OPCOES_AGENTE.filter((o) => o.kind !== null).map((o) => ({ kind: o.kind!, label: o.label }));

export function nomeDoAgenteNoMenu(kind: string): string {
  return AGENTES_DO_MENU.find((a) => a.kind === kind)?.label ?? kind;
}

const tipoNovo = (): TipoTarefa => ({ nome: '', descricao: '', agente: 'claude', modelo: null, esforco: null });

/**
 * The maestro menu's state: the last view, one working copy per scope, and the
 * saves. Typing stays in the working copies; a committed change sends its
 * scope. Saves run one after the other in the order committed, so the back end
 * stores them in that order; an answer replaces the working copies only when
 * nothing was edited after its save was committed, else it only becomes `cfg`.
 */
@Injectable()
export class EstadoMaestroMenu {
  private readonly ipc = inject(IpcService);
  private readonly recursos = inject(RECURSOS);

  readonly projetoAtivo = signal<number | null>(null);
  readonly cfg = signal<MaestroConfigView | null>(null);
  readonly aba = signal<AbaMenu>('global');
  readonly rasGlobal = signal<MenuGlobal | null>(null);
  readonly rasProjeto = signal<ConfigProjeto | null>(null);
  readonly erro = signal<string | null>(null);
  readonly anuncio = signal('');
  /** The accessible name of the control that takes the focus after the next render. */
  readonly focoPendente = signal<string | null>(null);

  private leituras = 0;
  private edicoes = 0;
  private fila: Promise<void> = Promise.resolve();

  readonly temAbaProjeto = computed(() => this.projetoAtivo() !== null && !!this.cfg()?.projeto);
  readonly abaMostrada = computed<AbaMenu>(() => (this.temAbaProjeto() ? this.aba() : 'global'));
  readonly tipos = computed(() =>
    (this.abaMostrada() === 'global' ? this.rasGlobal()?.tipos : this.rasProjeto()?.tipos) ?? []);
  readonly agenteDoProjeto = computed(() => {
    const c = this.cfg();
    return c?.maestro_projeto ?? c?.global.agente.agente ?? 'claude';
  });

  catalogo(agente: string): ModeloConhecido[] {
    return this.cfg()?.catalogo[agente] ?? [];
  }

  aceitaEsforco(agente: string): boolean {
    return this.cfg()?.aceita_esforco[agente] ?? true;
  }

  /** A project type that takes the place of a global type of the same name. */
  substituiGlobal(nome: string): boolean {
    if (this.abaMostrada() !== 'projeto' || !nome.trim()) return false;
    const globais = this.rasGlobal()?.tipos ?? this.cfg()?.global.tipos ?? [];
    return globais.some((g) => mesmoNome(g.nome, nome));
  }

  // ---- reads ----

  /** A new active project (and the first one): back to the global tab and a fresh read. */
  async definirProjeto(projeto: number | null): Promise<void> {
    this.projetoAtivo.set(projeto);
    this.aba.set('global');
    const minha = ++this.leituras;
    try {
      const view = await this.ipc.maestroConfigLer(projeto);
      if (minha === this.leituras && projeto === this.projetoAtivo()) this.aplicar(view);
    } catch (e) {
      if (minha === this.leituras && projeto === this.projetoAtivo()) this.erro.set(T('erroLerMenu', { e: textoDoErro(e) }));
    }
  }

  /** The agents' model catalogue was read again: after the first view only the catalogue changes, so typing survives. */
  async catalogoAtualizado(): Promise<void> {
    const projeto = this.projetoAtivo();
    let view: MaestroConfigView;
    try {
      view = await this.ipc.maestroConfigLer(projeto);
    } catch {
      return;
    }
    if (projeto !== this.projetoAtivo()) return;
    const atual = this.cfg();
    if (!atual) this.aplicar(view);
    else this.cfg.set({ ...atual, catalogo: view.catalogo, catalogo_lido_em: view.catalogo_lido_em });
  }

  private aplicar(view: MaestroConfigView): void {
    this.cfg.set(view);
    this.rasGlobal.set(view.global);
    this.rasProjeto.set(view.projeto);
    this.erro.set(null);
  }

  // ---- local edits ----

  escolherAba(aba: AbaMenu): void {
    this.aba.set(aba);
    this.erro.set(null);
  }

  /** Typing into a name or description: the working copy only. */
  editarTipo(i: number, campos: Partial<Pick<TipoTarefa, 'nome' | 'descricao'>>): void {
    this.mudarTipos((tipos) => tipos.map((t, k) => (k === i ? { ...t, ...campos } : t)));
  }

  acrescentar(): void {
    this.mudarTipos((tipos) => [...tipos, tipoNovo()]);
    this.focoPendente.set(T('nomeDoTipo', { n: this.tipos().length }));
  }

  private mudarTipos(mudar: (tipos: TipoTarefa[]) => TipoTarefa[]): void {
    this.edicoes++;
    if (this.abaMostrada() === 'global') {
      const ras = this.rasGlobal();
      if (ras) this.rasGlobal.set({ ...ras, tipos: mudar(ras.tipos) });
    } else {
      const ras = this.rasProjeto();
      if (ras) this.rasProjeto.set({ ...ras, tipos: mudar(ras.tipos) });
    }
  }

  // ---- committed changes ----

  /** A name or description field was left. */
  confirmarCampo(): Promise<void> {
    return this.gravarAba();
  }

  escolherAgenteTipo(i: number, agente: AgentKind): Promise<void> {
    this.mudarTipos((tipos) => tipos.map((t, k) => (k === i ? { ...t, agente, modelo: null, esforco: null } : t)));
    return this.gravarAba();
  }

  escolherModeloTipo(i: number, modelo: string | null): Promise<void> {
    this.mudarTipos((tipos) => tipos.map((t, k) => (k === i ? { ...t, modelo } : t)));
    return this.gravarAba();
  }

  escolherEsforcoTipo(i: number, esforco: Esforco | null): Promise<void> {
    this.mudarTipos((tipos) => tipos.map((t, k) => (k === i ? { ...t, esforco } : t)));
    return this.gravarAba();
  }

  escolherAgenteMaestro(agente: AgentKind): Promise<void> {
    return this.gravarGlobal({ agente, modelo: null, esforco: null });
  }

  escolherMaestro(campo: 'modelo' | 'esforco', valor: string | null): Promise<void> {
    const ras = this.rasGlobal();
    return ras ? this.gravarGlobal({ ...ras.agente, [campo]: valor }) : Promise.resolve();
  }

  escolherMaestroProjeto(campo: 'modelo' | 'esforco', valor: string | null): Promise<void> {
    const ras = this.rasProjeto();
    return ras ? this.gravarProjeto({ ...ras, [campo]: valor }) : Promise.resolve();
  }

  mover(i: number, j: number): Promise<void> {
    const tipos = this.tipos();
    if (j < 0 || j >= tipos.length || i === j) return Promise.resolve();
    const movido = tipos[i];
    this.mudarTipos((lista) => {
      const nova = lista.filter((_, k) => k !== i);
      nova.splice(j, 0, movido);
      return nova;
    });
    const total = tipos.length;
    this.anuncio.set(T('anuncioPosicao', { nome: movido.nome, pos: j + 1, total }));
    const [mesma, oposta] = j < i ? ['subirTipo', 'descerTipo'] : ['descerTipo', 'subirTipo'];
    const habilitado = j < i ? j > 0 : j < total - 1;
    this.focoPendente.set(T(habilitado ? mesma : oposta, { n: j + 1 }));
    return this.gravarAba();
  }

  remover(i: number): Promise<void> {
    const removido = this.tipos()[i];
    if (!removido) return Promise.resolve();
    this.mudarTipos((tipos) => tipos.filter((_, k) => k !== i));
    this.anuncio.set(T('anuncioRemovido', { nome: removido.nome }));
    const restantes = this.tipos().length;
    this.focoPendente.set(restantes ? T('removerTipo', { n: Math.min(i, restantes - 1) + 1 }) : T('acrescentarTipo'));
    return this.gravarAba();
  }

  restaurar(): Promise<void> {
    if (!this.recursos.maestro) return Promise.resolve();
    const projeto = this.projetoAtivo();
    return this.enfileirar(() => this.ipc.maestroConfigRestaurar(projeto), 'erroRestaurar');
  }

  // ---- saves ----

  private gravarAba(): Promise<void> {
    if (this.abaMostrada() === 'global') {
      const ras = this.rasGlobal();
      return ras ? this.gravarGlobal(ras.agente) : Promise.resolve();
    }
    const ras = this.rasProjeto();
    return ras ? this.gravarProjeto(ras) : Promise.resolve();
  }

  private gravarGlobal(agente: MaestroAgente): Promise<void> {
    const ras = this.rasGlobal();
    if (!this.recursos.maestro || !ras) return Promise.resolve();
    this.edicoes++;
    this.rasGlobal.set({ ...ras, agente });
    if (!this.tiposValidos(ras.tipos)) return Promise.resolve();
    const projeto = this.projetoAtivo();
    return this.enfileirar(() => this.ipc.maestroConfigSalvarGlobal(agente, ras.tipos, projeto), 'erroSalvar');
  }

  private gravarProjeto(registro: ConfigProjeto): Promise<void> {
    const projeto = this.projetoAtivo();
    if (!this.recursos.maestro || projeto === null) return Promise.resolve();
    this.edicoes++;
    this.rasProjeto.set(registro);
    if (!this.tiposValidos(registro.tipos)) return Promise.resolve();
    return this.enfileirar(() => this.ipc.maestroConfigSalvarProjeto(projeto, registro), 'erroSalvar');
  }

  private tiposValidos(tipos: TipoTarefa[]): boolean {
    const motivo = validarTipos(tipos);
    if (motivo) this.erro.set(T('naoSalvo', { motivo }));
    return !motivo;
  }

  /**
   * Sends after every earlier save has been answered. A failure does not stop the
   * chain; an answer for a project that is no longer active is dropped.
   */
  private enfileirar(enviar: () => Promise<MaestroConfigView>, chaveErro: 'erroSalvar' | 'erroRestaurar'): Promise<void> {
    const marca = ++this.edicoes;
    const projeto = this.projetoAtivo();
    const vez = this.fila.then(async () => {
      try {
        const view = await enviar();
        if (projeto !== this.projetoAtivo()) return;
        if (marca === this.edicoes) this.aplicar(view);
        else this.cfg.set(view);
      } catch (e) {
        if (projeto === this.projetoAtivo()) this.erro.set(T(chaveErro, { e: textoDoErro(e) }));
      }
    });
    this.fila = vez;
    return vez;
  }
}

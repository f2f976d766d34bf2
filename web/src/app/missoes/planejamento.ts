import { signal } from '@angular/core';
import type { IpcService } from '../ipc/ipc.service';
import type { AgentKind, Anexo, MaestroConfigView, MissionView, Recurso, TaskView } from '../ipc/tipos';
import { chaveDoPlano, nomeAnexo } from './plano';
import { textoMissao as T } from './textos-missao';

export const ESPERA_AUTOSAVE_MS = 400;
const IMAGEM = /\.(png|jpe?g|gif|webp|heic|tiff)$/i;

export function anexosDeCaminhos(caminhos: string[]): Anexo[] {
  return caminhos.map((caminho) => ({
    caminho, nome: nomeAnexo(caminho), bytes: 0, imagem: IMAGEM.test(caminho), referencia: '', apagavel: true,
  }));
}

export function recursosDaMissao(m: MissionView): Recurso[] {
  return (m.recursos ?? []).map(({ nome, descricao, simultaneas }) => ({ nome, descricao, simultaneas }));
}

export interface AnfitriaoPlanejamento {
  missao(): MissionView;
  changed(m: MissionView): void;
  confirming(aberta: boolean): void;
  /** The keyboard focus rests inside the plan editor. */
  focoNoEditor(): boolean;
  /** A warning toast for attachment problems. */
  avisarAnexo(texto: string): void;
}

/**
 * The steps from the request to the start of execution: planning, the edited
 * copy of the plan with its chained autosave, another plan and executing.
 * Saves never overlap and reach the back end in edit order; `versao` drops the
 * outcome of a save that a newer edit overtook.
 */
export class Planejamento {
  readonly pedido = signal('');
  readonly agente = signal<AgentKind>('claude');
  readonly erro = signal<string | null>(null);
  readonly enviando = signal(false);
  readonly anexosPedido = signal<Anexo[]>([]);
  readonly rascunho = signal<TaskView[] | null>(null);
  readonly rascunhoAceite = signal<string | null>(null);
  readonly rascunhoRecursos = signal<Recurso[] | null>(null);
  readonly erroPlano = signal<string | null>(null);
  readonly sujo = signal(false);
  readonly configMaestro = signal<MaestroConfigView | null>(null);
  readonly erroConfig = signal<string | null>(null);

  private timer: ReturnType<typeof setTimeout> | null = null;
  private versao = 0;
  private fila: Promise<boolean> = Promise.resolve(true);
  private pendentes = 0;
  private missaoVista: number | null = null;

  constructor(private readonly ipc: IpcService, private readonly host: AnfitriaoPlanejamento) {}

  recursosEditaveis(): Recurso[] {
    return this.rascunhoRecursos() ?? recursosDaMissao(this.host.missao());
  }

  tarefasDoEditor(): TaskView[] {
    return this.rascunho() ?? this.host.missao().tarefas;
  }

  // ---- reactions to a new mission input ----

  /** A new mission id resets the form and every edited copy. */
  aoTrocarMissao(m: MissionView): void {
    if (m.id === this.missaoVista) return;
    this.missaoVista = m.id;
    this.pedido.set(m.pedido);
    this.agente.set(m.agente_maestro);
    this.erro.set(null);
    this.anexosPedido.set(anexosDeCaminhos(m.anexos ?? []));
    this.descartarRascunho();
  }

  /** Outside "plano_pronto" an unsaved edit is dropped; a changed stored plan replaces an idle copy. */
  aoMudarMissao(m: MissionView): void {
    if (m.estado !== 'plano_pronto') {
      this.descartarRascunho();
      return;
    }
    const r = this.rascunho();
    if (r && this.ocioso() && chaveDoPlano(r) !== chaveDoPlano(m.tarefas)) this.rascunho.set(null);
  }

  private descartarRascunho(): void {
    this.cancelarTimer();
    this.rascunho.set(null);
    this.rascunhoAceite.set(null);
    this.rascunhoRecursos.set(null);
    this.erroPlano.set(null);
    this.fecharSujo();
  }

  async lerConfig(projectId: number): Promise<void> {
    try {
      const config = await this.ipc.maestroConfigLer(projectId);
      if (this.host.missao().project_id !== projectId) return;
      this.configMaestro.set(config);
      this.erroConfig.set(null);
    } catch (e) {
      if (this.host.missao().project_id !== projectId) return;
      this.configMaestro.set(null);
      this.erroConfig.set(T('tiposIndisponiveis', { erro: String(e) }));
    }
  }

  // ---- the request ----

  async planejar(): Promise<void> {
    const pedido = this.pedido().trim();
    if (!pedido || this.enviando()) return;
    this.enviando.set(true);
    try {
      const m = await this.ipc.missionPlan(this.host.missao().id, pedido, this.agente(), this.anexosPedido().map((a) => a.caminho));
      this.anexosPedido.set(anexosDeCaminhos(m.anexos ?? []));
      this.host.changed(m);
      this.erro.set(null);
    } catch (e) {
      this.erro.set(String(e));
    } finally {
      this.enviando.set(false);
    }
  }

  tirarAnexo(i: number): void {
    this.anexosPedido.update((l) => l.filter((_, j) => j !== i));
  }

  acrescentarAnexos(lista: Anexo[]): void {
    if (lista.length) this.anexosPedido.update((l) => [...l, ...lista]);
  }

  /**
   * A paste into the request: clipboard files or an image become chips;
   * otherwise the text goes in where the selection was. When reading the
   * clipboard's attachments fails the warning shows and nothing goes in, as
   * the clipboard may have held files the text only names.
   */
  async colarPedido(campo: HTMLTextAreaElement, texto: string): Promise<void> {
    let anexos: Anexo[] = [];
    try {
      anexos = await this.ipc.missaoAnexarDaAreaDeTransferencia(this.host.missao().project_id);
    } catch (e) {
      if (String(e) !== 'painel_sem_projeto') {
        this.host.avisarAnexo(String(e));
        return;
      }
    }
    if (anexos.length) {
      this.acrescentarAnexos(anexos);
      return;
    }
    if (!texto) return;
    const inicio = campo.selectionStart ?? campo.value.length;
    const fim = campo.selectionEnd ?? inicio;
    campo.value = campo.value.slice(0, inicio) + texto + campo.value.slice(fim);
    campo.selectionStart = campo.selectionEnd = inicio + texto.length;
    this.pedido.set(campo.value);
  }

  // ---- autosave ----

  editar(tarefas: TaskView[]): void {
    this.rascunho.set(tarefas);
    this.versao++;
    this.cancelarTimer();
    this.timer = setTimeout(() => this.enfileirar(), ESPERA_AUTOSAVE_MS);
  }

  editarAceite(texto: string): void {
    this.rascunhoAceite.set(texto);
    this.editar(this.tarefasDoEditor());
  }

  editarRecursos(lista: Recurso[]): void {
    this.rascunhoRecursos.set(lista);
    this.editar(this.tarefasDoEditor());
  }

  private enfileirar(): void {
    this.cancelarTimer();
    this.pendentes++;
    this.fila = this.fila.then(() => this.salvar()).finally(() => this.pendentes--);
  }

  private async salvar(): Promise<boolean> {
    const rascunho = this.rascunho();
    if (!rascunho) return true;
    const v = this.versao;
    const aceite = this.rascunhoAceite()?.trim() || null;
    try {
      const m = await this.ipc.missionSavePlan(this.host.missao().id, rascunho, aceite, this.recursosEditaveis());
      this.erroPlano.set(null);
      const dentro = this.host.focoNoEditor();
      if (v === this.versao && (!dentro || chaveDoPlano(rascunho) !== chaveDoPlano(m.tarefas))) this.rascunho.set(null);
      if (v === this.versao && !dentro) {
        this.rascunhoAceite.set(null);
        this.rascunhoRecursos.set(null);
      }
      this.host.changed(m);
      return true;
    } catch (e) {
      if (v === this.versao) this.erroPlano.set(String(e));
      return false;
    }
  }

  ocioso(): boolean {
    return this.timer === null && this.pendentes === 0;
  }

  /** Focus left the editor: with nothing pending it shows the mission as stored. */
  saiuDoEditor(paraDentro: boolean): void {
    if (paraDentro || !this.ocioso()) return;
    this.rascunho.set(null);
    this.rascunhoAceite.set(null);
    this.rascunhoRecursos.set(null);
  }

  cancelarTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  // ---- another plan, executing ----

  async pedirOutro(comentario: string): Promise<void> {
    if (this.enviando()) return;
    this.cancelarTimer();
    this.enviando.set(true);
    try {
      await this.fila;
      const m = await this.ipc.missionReplan(this.host.missao().id, comentario);
      this.rascunho.set(null);
      this.erroPlano.set(null);
      this.host.changed(m);
    } catch (e) {
      this.erroPlano.set(String(e));
    } finally {
      this.enviando.set(false);
    }
  }

  async executar(force: boolean): Promise<void> {
    if (this.enviando()) return;
    this.enviando.set(true);
    try {
      if (this.timer !== null) this.enfileirar();
      const salvou = await this.fila;
      if (!salvou || this.erroPlano()) return;
      try {
        const m = await this.ipc.missionExecute(this.host.missao().id, force);
        this.host.changed(m);
        this.erroPlano.set(null);
      } catch (e) {
        if (String(e) === 'dirty' && !force) {
          this.sujo.set(true);
          this.host.confirming(true);
        } else {
          this.erroPlano.set(String(e));
        }
      }
    } finally {
      this.enviando.set(false);
    }
  }

  confirmarSujo(): void {
    this.fecharSujo();
    void this.executar(true);
  }

  fecharSujo(): void {
    if (!this.sujo()) return;
    this.sujo.set(false);
    this.host.confirming(false);
  }
}

import { inject, Injectable } from '@angular/core';
import { textoComum } from '../i18n/textos-comuns';
import { SERVICO } from './ponte';
import { TRANSPORTE } from './transporte';
import type { Comandos, NomeDeComando } from './contrato.gerado';
import type * as R from './tipos';

type Desinscrever = () => Promise<void>;
type Args = Record<string, unknown>;
/** A command without arguments takes none; any other takes its argument object. */
type ArgsDe<C extends NomeDeComando> = keyof Comandos[C]['args'] extends never ? [] : [Comandos[C]['args']];

/**
 * The one place that knows command names, argument keys and event names.
 * Results and refusals pass through unchanged: no mapping, retries or time limits.
 */
@Injectable({ providedIn: 'root' })
export class IpcService {
  private readonly transporte = inject(TRANSPORTE);

  readonly notifications = {
    isPermissionGranted: (): Promise<boolean> => this.transporte.invoke<boolean>(SERVICO.notificacaoPermitida),
    requestPermission: async (): Promise<NotificationPermission> => Notification.requestPermission(),
  };

  /** The one path to a command: its argument keys and answer are the generated contract's. */
  private call<C extends NomeDeComando>(cmd: C, ...args: ArgsDe<C>): Promise<Comandos[C]['resposta']> {
    return this.transporte.invoke<Comandos[C]['resposta']>(cmd, args[0] ?? {});
  }

  /** The desktop's own services, which are no commands of the table. */
  private servico<T>(nome: string, args: Args = {}): Promise<T> {
    return this.transporte.invoke<T>(nome, args);
  }

  private on<T>(evento: string, cb: (payload: T) => void): Promise<Desinscrever> {
    return this.transporte.listen(evento, (p) => cb(p as T));
  }

  // Projects and workspace
  workspace() { return this.call('workspace'); }
  openProject(path: string) { return this.call('open_project', { path }); }
  activateProject(id: number) { return this.call('activate_project', { id }); }
  projetoReler(id: number) { return this.call('projeto_reler', { id }); }
  projectRename(id: number, name: string) { return this.call('project_rename', { id, name }); }
  tabsReorder(ids: number[]) { return this.call('tabs_reorder', { ids }); }
  closeProject(id: number, force: boolean) { return this.call('close_project', { id, force }); }
  openInFinder(id: number) { return this.call('open_in_finder', { id }); }
  openInVscode(id: number) { return this.call('open_in_vscode', { id }); }
  openInVscodePath(path: string, line: number | null, col: number | null) {
    return this.call('open_in_vscode_path', { path, line, col });
  }
  projetosRecentes() { return this.call('projetos_recentes'); }
  projetosSumidos() { return this.call('projetos_sumidos'); }
  projetosSumidosLidos() { return this.call('projetos_sumidos_lidos'); }
  exemploCriar() { return this.call('exemplo_criar'); }

  // Start, settings, onboarding, updates and the meter
  plataforma() { return this.call('plataforma'); }
  recursos() { return this.call('recursos'); }
  modoTeste() { return this.call('modo_teste'); }
  settingsGet() { return this.call('settings_get'); }
  settingsSet(settings: R.Settings) { return this.call('settings_set', { settings }); }
  introducaoEstado() { return this.call('introducao_estado'); }
  introducaoConcluir() { return this.call('introducao_concluir'); }
  /** `deNovo` asks the login shell again, for an assistant just added to a profile. */
  assistentesListar(deNovo = false) { return this.call('assistentes_listar', { deNovo }); }
  assistenteExecutar(id: string, acao: string) { return this.call('assistente_executar', { id, acao }); }
  assistenteEncerrar(pane: string) { return this.call('assistente_encerrar', { pane }); }
  medidorEstado() { return this.call('medidor_estado'); }
  medidorSet(ligado: boolean) { return this.call('medidor_set', { ligado }); }
  abrirItensDeInicio() { return this.call('abrir_itens_de_inicio'); }
  /** Whether closing the window now only hides it behind the tray icon. */
  fecharSoEsconde() { return this.call('fechar_so_esconde'); }
  /** The page has a window manager's close request; one it does not say it has in time, the back end closes without it. */
  fecharRecebido() { return this.call('janela_fechar_recebido'); }
  atualizacaoEstado() { return this.call('atualizacao_estado'); }
  atualizacaoInstalar() { return this.call('atualizacao_instalar'); }

  // Panes, terminals and terminal time
  ptySpawn(pane: string, cols: number, rows: number) { return this.call('pty_spawn', { pane, cols, rows }); }
  ptyWrite(pane: string, data: string) { return this.call('pty_write', { pane, data }); }
  /** `chars` more of the pane's output were parsed by its widget, in UTF-16 code units. */
  ptyAck(pane: string, chars: number) { return this.call('pty_ack', { pane, chars }); }
  /** Whether this page draws the pane's output: the back end never holds a terminal no page draws. */
  ptyDrawn(pane: string, drawn: boolean) { return this.call('pty_drawn', { pane, drawn }); }
  ptyResize(pane: string, cols: number, rows: number) { return this.call('pty_resize', { pane, cols, rows }); }
  paneHistory(pane: string) { return this.call('pane_history', { pane }); }
  ptyKill(pane: string) { return this.call('pty_kill', { pane }); }
  split(target: string, dir: 'row' | 'column') { return this.call('layout_split', { target, dir }); }
  novoBloco(target: string) { return this.call('layout_novo_bloco', { target }); }
  close(target: string) { return this.call('layout_close', { target }); }
  setRatio(path: number[], ratio: number) { return this.call('layout_set_ratio', { path, ratio }); }
  setAgent(pane: string, agent: R.AgentKind | null) { return this.call('pane_set_agent', { pane, agent }); }
  send(target: string, text: string, submit: boolean) { return this.call('pane_send', { target, text, submit }); }
  agentStates() { return this.call('agent_states'); }
  pathsResolve(pane: string, candidates: string[]) { return this.call('paths_resolve', { pane, candidates }); }
  tempoLer(id: number, dia: string) { return this.call('tempo_ler', { id, dia }); }
  tempoRegistrar(id: number, dia: string, segundos: number) {
    return this.call('tempo_registrar', { id, dia, segundos });
  }

  // Missions, tasks and the maestro's settings
  missions() { return this.call('missions'); }
  missionCanStart(projectId: number) { return this.call('mission_can_start', { projectId }); }
  missionNew(projectId: number) { return this.call('mission_new', { projectId }); }
  missionPlan(id: number, pedido: string, agente: R.AgentKind, anexos: string[]) {
    return this.call('mission_plan', { id, pedido, agente, anexos });
  }
  missionReplan(id: number, comentario: string) { return this.call('mission_replan', { id, comentario }); }
  missionSavePlan(id: number, tasks: R.TaskView[], aceiteFinal: string | null = null, recursos: R.Recurso[] | null = null) {
    return this.call('mission_save_plan', { id, tasks, aceiteFinal, recursos });
  }
  missionAvisar(id: number, texto: string) { return this.call('mission_avisar', { id, texto }); }
  missionExecute(id: number, force: boolean) { return this.call('mission_execute', { id, force }); }
  missionCloseTab(id: number, force: boolean) { return this.call('mission_close_tab', { id, force }); }
  taskRetry(mission: number, task: number, agente: R.AgentKind | null = null) {
    return this.call('task_retry', { mission, task, agente });
  }
  taskMarkReady(mission: number, task: number) { return this.call('task_mark_ready', { mission, task }); }
  missionSeguirUso(mission: number, task: number) { return this.call('mission_seguir_uso', { mission, task }); }
  missionTrocarAgente(mission: number, task: number, agente: R.AgentKind) {
    return this.call('mission_trocar_agente', { mission, task, agente });
  }
  taskRunAcceptance(mission: number, task: number) { return this.call('task_run_acceptance', { mission, task }); }
  taskSetAcceptance(mission: number, task: number, aceite: string) {
    return this.call('missao_tarefa_aceite', { mission, task, aceite });
  }
  missaoAceiteFinal(missao: number, aceite: string) { return this.call('missao_aceite_final', { missao, aceite }); }
  taskDiff(mission: number, task: number) { return this.call('task_diff', { mission, task }); }
  taskDiffFile(mission: number, task: number, path: string) {
    return this.call('task_diff_file', { mission, task, path });
  }
  taskApprove(mission: number, task: number, force: boolean) { return this.call('task_approve', { mission, task, force }); }
  taskUnapprove(mission: number, task: number) { return this.call('task_unapprove', { mission, task }); }
  taskRequestChanges(mission: number, task: number, comentario: string) {
    return this.call('task_request_changes', { mission, task, comentario });
  }
  taskDiscard(mission: number, task: number, force: boolean) { return this.call('task_discard', { mission, task, force }); }
  missaoConsolidar(id: number) { return this.call('missao_consolidar', { id }); }
  missaoConsolidacaoAjuste(id: number, texto: string) { return this.call('missao_consolidacao_ajuste', { id, texto }); }
  missaoRodarAceiteFinal(id: number) { return this.call('missao_rodar_aceite_final', { id }); }
  missionBackToReview(id: number) { return this.call('mission_back_to_review', { id }); }
  missionDiff(id: number) { return this.call('mission_diff', { id }); }
  missionDiffFile(id: number, path: string) { return this.call('mission_diff_file', { id, path }); }
  missaoBranchesDestino(missao: number) { return this.call('missao_branches_destino', { missao }); }
  missaoDestinoNovo(missao: number, nome: string) { return this.call('missao_destino_novo', { missao, nome }); }
  missaoDestinoLevar(missao: number, branch: string) { return this.call('missao_destino_levar', { missao, branch }); }
  missionMergeFinal(id: number) { return this.call('mission_merge_final', { id }); }
  missionConflictContinue(id: number) { return this.call('mission_conflict_continue', { id }); }
  missionConflictAbort(id: number) { return this.call('mission_conflict_abort', { id }); }
  missionCleanup(id: number) { return this.call('mission_cleanup', { id }); }
  missionRemoveWorktree(id: number, caminho: string) { return this.call('mission_remove_worktree', { id, caminho }); }
  maestroConfigLer(projectId: number | null) { return this.call('maestro_config_ler', { projectId }); }
  maestroConfigSalvarGlobal(agente: R.MaestroAgente, tipos: R.TipoTarefa[], projectId: number | null) {
    return this.call('maestro_config_salvar_global', { agente, tipos, projectId });
  }
  maestroConfigSalvarProjeto(projectId: number, projeto: R.ConfigProjeto) {
    return this.call('maestro_config_salvar_projeto', { projectId, projeto });
  }
  maestroConfigRestaurar(projectId: number | null) { return this.call('maestro_config_restaurar', { projectId }); }

  // Attachments and browser tools
  anexarArquivos(painel: string, caminhos: string[]) { return this.call('anexar_arquivos', { painel, caminhos }); }
  anexoDaAreaDeTransferencia(painel: string) { return this.call('anexo_da_area_de_transferencia', { painel }); }
  anexarUltimoPrint(painel: string) { return this.call('anexar_ultimo_print', { painel }); }
  anexoDesfazer(caminho: string) { return this.call('anexo_desfazer', { caminho }); }
  missaoAnexar(projetoId: number, caminhos: string[]) { return this.call('missao_anexar', { projetoId, caminhos }); }
  missaoAnexarDaAreaDeTransferencia(projetoId: number) {
    return this.call('missao_anexar_da_area_de_transferencia', { projetoId });
  }
  /** Files dropped on this window, with the drop point in physical pixels. */
  onSoltarArquivos(cb: (caminhos: string[], x: number, y: number) => void) {
    return this.on<R.SolturaDeArquivos>('window:drag-drop', (p) => {
      if (p?.type === 'drop' && Array.isArray(p.paths)) cb(p.paths, p.position?.x ?? 0, p.position?.y ?? 0);
    });
  }
  onAtalhoUltimoPrint(cb: () => void) { return this.on<void>('atalho-ultimo-print', () => cb()); }
  navegadorLer(id: number) { return this.call('navegador_ler', { id }); }
  navegadorSalvar(id: number, config: R.ConfigNavegador) { return this.call('navegador_salvar', { id, config }); }
  navegadorDoPainel(pane: string) { return this.call('navegador_do_painel', { pane }); }
  chromeDisponivel() { return this.call('chrome_disponivel'); }
  /** The projects whose commands wait for the user's answer, in tab order. */
  comandosDoProjetoPerguntas() { return this.call('comandos_do_projeto_perguntas'); }
  comandosDoProjetoLer(id: number) { return this.call('comandos_do_projeto_ler', { id }); }
  comandosDoProjetoConfirmar(id: number, digestos: R.DigestosDosComandos, sim: boolean) {
    return this.call('comandos_do_projeto_confirmar', { id, digestos, sim });
  }
  /** A project's question about its own commands opened or changed. */
  onComandosDoProjeto(cb: (projeto: number) => void) {
    return this.on<{ projeto: number }>('comandos-do-projeto', (p) => cb(p.projeto));
  }
  abrirNoChrome(pane: string) { return this.call('abrir_no_chrome', { pane }); }

  // Dictation
  projetoDitadoLer(id: number) { return this.call('projeto_ditado_ler', { id }); }
  projetoDitadoSalvar(id: number, vocabulario: string[], motor: R.Motor | null) {
    return this.call('projeto_ditado_salvar', { id, vocabulario, motor });
  }
  ditadoIniciar(projeto: number | null) { return this.call('ditado_iniciar', { projeto }); }
  ditadoParar() { return this.call('ditado_parar'); }
  ditadoCancelarTrecho() { return this.call('ditado_cancelar_trecho'); }
  ditadoFecharTrecho() { return this.call('ditado_fechar_trecho'); }
  ditadoModelo() { return this.call('ditado_modelo'); }
  ditadoModeloBaixar() { return this.call('ditado_modelo_baixar'); }
  ditadoModeloApagar() { return this.call('ditado_modelo_apagar'); }
  onDitadoEvento(cb: (e: R.EventoDitado) => void) { return this.on<R.EventoDitado>('ditado://evento', cb); }
  onDitadoAtalho(cb: (acao: string) => void) { return this.on<string>('ditado://atalho', cb); }
  onDitadoModelo(cb: (m: R.EstadoModelo) => void) { return this.on<R.EstadoModelo>('ditado://modelo', cb); }

  // Usage, prices, limits and the status bar
  usoRelatorio(filtro: R.Filtro) { return this.call('uso_relatorio', { filtro }); }
  usoIngerir() { return this.call('uso_ingerir'); }
  usoPrecos() { return this.call('uso_precos'); }
  usoPrecoSalvar(preco: R.Preco) { return this.call('uso_preco_salvar', { preco }); }
  usoConfig() { return this.call('uso_config'); }
  usoConfigSalvar(cfg: R.UsoConfig) { return this.call('uso_config_salvar', { cfg }); }
  usoCotacaoSalvar(v: number) { return this.call('uso_cotacao_salvar', { v }); }
  limitesLer() { return this.call('limites_ler'); }
  limitesAtualizar(provedor: string | null) { return this.call('limites_atualizar', { provedor }); }
  limitesConfigLer() { return this.call('limites_config_ler'); }
  limitesConfigSalvar(config: R.LimitesConfig) { return this.call('limites_config_salvar', { config }); }
  medidorResumo() { return this.call('medidor_resumo'); }
  gitResumo(dir: string) { return this.call('git_resumo', { dir }); }

  // Diagnostics
  diagnosticoColetar(telas: string[]) { return this.call('diagnostico_coletar', { telas }); }
  diagnosticoTexto(telas: string[]) { return this.call('diagnostico_texto', { telas }); }
  diagnosticoEncerrar(pid: number, inicio: string) { return this.call('diagnostico_encerrar', { pid, inicio }); }

  // Sharing window
  compartilharAbrir(projeto: number) { return this.call('compartilhar_abrir', { projeto }); }
  compartilharPaineis() { return this.call('compartilhar_paineis'); }
  async compartilharFechar(): Promise<void> {
    await this.call('compartilhar_fechar');
  }

  // Event subscriptions
  onOutput(pane: string, cb: (text: string) => void) {
    return this.on<{ pane: string; text: string }>('pty-output', (p) => {
      if (p?.pane === pane) cb(p.text);
    });
  }
  onWaiting(pane: string, cb: (text: string) => void) {
    return this.on<{ pane: string; text: string }>('pty-waiting', (p) => {
      if (p?.pane === pane) cb(p.text);
    });
  }
  onExit(pane: string, cb: (code: number, retomadaFalhou: boolean) => void) {
    return this.on<{ pane: string; code: number; retomadaFalhou?: unknown }>('pty-exit', (p) => {
      if (p?.pane === pane) cb(p.code, p.retomadaFalhou === true);
    });
  }
  onAgentState(cb: (pane: string, state: R.AgentState | null) => void) {
    return this.on<{ pane: string; state: R.AgentState | null }>('agent-state', (p) => cb(p.pane, p.state));
  }
  onMissionChanged(cb: (m: R.MissionView) => void) { return this.on<R.MissionView>('mission-changed', cb); }
  /** git has read an open project's folder: the workspace with what that reading left. */
  onProjetoLido(cb: (ws: R.WorkspaceView) => void) { return this.on<R.WorkspaceView>('projeto-lido', cb); }
  onCatalogoAtualizado(cb: () => void) { return this.on('catalogo-atualizado', () => cb()); }
  onAbrirPreferencias(cb: () => void) { return this.on('abrir-preferencias', () => cb()); }
  onFecharPedido(cb: () => void) { return this.on('janela-fechar-pedido', () => cb()); }
  onEncerrando(cb: () => void) { return this.on('app-encerrando', () => cb()); }
  onLimitesAtualizados(cb: (l: R.LimiteProvedor[]) => void) { return this.on<R.LimiteProvedor[]>('limites-atualizados', cb); }
  onLimitesConfig(cb: (c: R.LimitesConfig) => void) { return this.on<R.LimitesConfig>('limites-config', cb); }
  onCompartilhamentoMudou(cb: (projeto: number | null) => void) {
    return this.on<{ projeto: number | null }>('compartilhamento-mudou', (p) => cb(p?.projeto ?? null));
  }
  onCompartilhamentoEncerrado(cb: (l: R.EstadoCompartilhamento[]) => void) {
    return this.on<R.EstadoCompartilhamento[]>('compartilhamento-encerrado', cb);
  }
  onLayoutCompartilhado(cb: (layout: R.Node) => void) { return this.on<R.Node>('compartilhar-layout', cb); }
  onProjetoEncerrado(cb: () => void) { return this.on('compartilhar-encerrado-projeto', () => cb()); }
  onAtualizacaoMudou(cb: (s: R.StatusAtualizacao) => void) { return this.on<R.StatusAtualizacao>('atualizacao-mudou', cb); }

  // Desktop facilities
  async pickFolder(): Promise<string | null> {
    const escolha = await this.servico<unknown>(SERVICO.abrirDialogo, {
      directory: true,
      multiple: false,
      title: textoComum('escolhaPasta'),
    });
    return typeof escolha === 'string' ? escolha : null;
  }
  openUrl(url: string) { return this.servico<void>(SERVICO.abrirUrl, { url }); }
  enviarLayoutCompartilhado(layout: R.Node) {
    return this.servico<void>(SERVICO.emitirPara, { target: 'compartilhar', event: 'compartilhar-layout', payload: layout });
  }

  /** Makes sure desktop notifications may be shown; any failure answers false. */
  async ensureNotifications(): Promise<boolean> {
    try {
      const atual = typeof Notification === 'undefined' ? 'default' : Notification.permission;
      if (atual !== 'default') return atual === 'granted';
      if (await this.notifications.isPermissionGranted()) return true;
      return (await this.notifications.requestPermission()) === 'granted';
    } catch {
      return false;
    }
  }
}

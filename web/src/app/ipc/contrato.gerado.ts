// Generated from the registered commands by the contract test (desktop/contrato/contrato_test.cpp);
// do not edit. scripts/contrato writes it again.

export type AcaoAssistente = 'entrar' | 'instalar' | 'manual';

export type AceiteResultado = 'passou' | 'falhou' | 'sem_teste' | 'interrompido';

export type AgentKind = 'claude' | 'codex' | 'antigravity' | 'opencode';

export type AgentState = 'starting' | 'working' | 'waiting' | 'idle' | 'exited';

export type Agrupar = 'projeto' | 'missao' | 'tarefa' | 'modelo' | 'dia';

export interface AlertaUso {
  provedor: string;
  janela: string;
  limite: string;
  avisado_em: number;
}

export interface Anexo {
  caminho: string;
  nome: string;
  bytes: number;
  imagem: boolean;
  referencia: string;
  apagavel: boolean;
}

export interface Assistente {
  id: string;
  agente: AgentKind;
  nome: string;
  instalado: boolean;
  acao: AcaoAssistente;
  comando: string | null;
  motivo: string | null;
  url_manual: string;
}

export interface AvisoGeralView {
  texto: string;
  em: number;
  entregue: number[];
  pendentes: number[];
}

export interface CliDiagnostico {
  id: string;
  nome: string;
  caminho: string | null;
}

export interface ComandosAguardando {
  projeto: number;
}

export interface ComandosDoProjeto {
  agentes?: string[];
  comoOSeu?: string[] | null;
  copiar: string[];
  manterLogin?: boolean;
  navegador: string[];
  preparo: string | null;
  repositorio?: string[];
  tipos?: string[];
  url?: string | null;
}

export interface ComandosPendentes {
  comandos: ComandosDoProjeto;
  digestos: DigestosDosComandos;
  repositorioAlterado?: string[];
}

export interface CompartilhamentoMudou {
  projeto: number | null;
}

export interface ConfigGlobal {
  agente: MaestroAgente;
  tipos: TipoTarefa[];
}

export interface ConfigNavegador {
  ligado: boolean;
  servidores: Servidor[];
  url: string;
  manterLogin: boolean;
}

export interface ConfigProjeto {
  tipos: TipoTarefa[];
  modelo: string | null;
  esforco: Esforco | null;
}

export interface ConflitoView {
  etapa: EtapaConflito;
  pasta: string;
  arquivos: string[];
  tarefa: number | null;
  painel: string;
}

export interface Consolidacao {
  resumo: string | null;
  motivo: string | null;
  aceite_codigo: number | null;
  aceite_sem_saida: boolean;
  sem_agente: boolean;
  aceite_rodou: boolean;
}

export interface DiffFile {
  path: string;
  old_path?: string | null;
  status: string;
  adds?: number | null;
  dels?: number | null;
}

export interface DiffSummary {
  base: string;
  head: string;
  arquivos: DiffFile[];
  adds: number;
  dels: number;
}

export interface DigestosDosComandos {
  agentes: string | null;
  comoOSeu: string | null;
  navegador: string | null;
  preparo: string | null;
  repositorio: string | null;
  repositorioPermitido?: string[][];
  tipos: string | null;
}

export type Dir = 'row' | 'column';

export interface DitadoProjeto {
  vocabulario: string[];
  motor: Motor | null;
}

export interface DivergenciaPaineis {
  painel_sem_processo: string[];
  processo_sem_painel: string[];
}

export type Esforco = 'low' | 'medium' | 'high';

export interface EsperaDoPainel {
  pane: string;
  text: string;
}

export interface EstadoCompartilhamento {
  projeto: number;
  projeto_nome: string;
  pane: string;
  agente: string;
  em_ms: number;
}

export interface EstadoDoAgente {
  pane: string;
  state: AgentState | null;
}

export interface EstadoIntroducao {
  mostrar: boolean;
  concluida: boolean;
}

export interface EstadoMedidor {
  tipo: 'ok' | 'deslogada' | 'nao_instalado' | 'pasta_nao_confiavel' | 'falhou' | 'sem_medidor' | 'sem_limites';
  tela_desconhecida?: boolean;
  versao?: string | null;
}

export interface EstadoModelo {
  pronto: boolean;
  baixando: number[] | null;
  bytes: number;
  erro: string | null;
}

export type EtapaConflito = 'integracao' | 'final';

export type EventoDitado =
  | { tipo: 'parcial'; texto: string }
  | { tipo: 'trecho'; texto: string }
  | { tipo: 'vazio' }
  | { tipo: 'motor'; motor: Motor; aviso: string | null }
  | { tipo: 'nivel'; rms: number | null }
  | { tipo: 'erro'; mensagem: string }
  | { tipo: 'fim' };

export interface FilaRecurso {
  missao: number;
  tarefa: number;
  desde: number;
}

export interface FileDiff {
  path: string;
  texto: string;
  truncado: boolean;
  binario: boolean;
}

export interface Filtro {
  de: number;
  ate: number;
  agrupar: Agrupar;
  provedor: string | null;
  missao: number | null;
  projeto: number | null;
}

export interface FimDoPainel {
  code: number;
  pane: string;
  retomadaFalhou: boolean;
}

export interface GitNaBarra {
  resumo: GitResumo | null;
  recusa: string | null;
  pergunta: boolean;
}

export interface GitResumo {
  branch: string | null;
  alteracoes: boolean;
  a_frente: number | null;
  atras: number | null;
}

export interface HistoricoPainel {
  text: string;
  cols: number | null;
  rows: number | null;
}

export interface Integracao {
  branch: string;
  worktree: string;
  commit: string | null;
  base_ref: string | null;
}

export interface JanelaUso {
  id: string;
  rotulo: string;
  usado_pct: number;
  restante_pct: number;
  renova_em: string | null;
  sem_uso_desde_renovacao: boolean;
  ritmo: string | null;
}

export interface LayoutDoProjeto {
  projeto: number;
  layout: Node;
}

export interface LimiteProvedor {
  provedor: string;
  nome: string;
  estado: EstadoMedidor;
  plano: string | null;
  janelas: JanelaUso[];
  menor_renovacao_s: number | null;
  renova_compacto: string | null;
  restante_pct_apertado: number | null;
  lido_em: number;
  desatualizada: boolean;
}

export interface LimitesConfig {
  ordem: string[];
  ocultos: string[];
  intervalo_min: number;
}

export interface Limpeza {
  removidos: string[];
  mantidos: Mantido[];
  branches_apagados: string[];
}

export interface LinhaUso {
  rotulo: string;
  chave: string;
  tokens: TokensUso;
  equivalente_usd: number;
  exato_usd: number;
  rateio_usd: number;
  sem_preco: boolean;
}

export interface MaestroAgente {
  agente: AgentKind;
  modelo: string | null;
  esforco: Esforco | null;
}

export interface MaestroConfigView {
  global: ConfigGlobal;
  projeto: ConfigProjeto | null;
  maestro_projeto: AgentKind | null;
  problemas_projeto: string[];
  catalogo: Record<string, ModeloConhecido[]>;
  aceita_esforco: Record<string, boolean>;
  catalogo_lido_em: number | null;
}

export interface Mantido {
  caminho: string;
  motivo: string;
  arquivos: string[];
}

export type MissionState = 'planejando' | 'plano_pronto' | 'executando' | 'concluida' | 'cancelada' | 'consolidando' | 'conflito_integracao' | 'consolidada' | 'consolidacao_incompleta' | 'voltando' | 'levando' | 'conflito_final' | 'limpando';

export interface MissionView {
  seq: number;
  id: number;
  project_id: number;
  project_name: string;
  pedido: string;
  estado: MissionState;
  agente_maestro: AgentKind;
  painel_maestro: string | null;
  erro: string | null;
  aviso: string | null;
  tarefas: TaskView[];
  base_branch: string | null;
  integracao: Integracao | null;
  conflito: ConflitoView | null;
  merge_commit: string | null;
  limpeza: Limpeza | null;
  criada_em: number;
  anexos: string[];
  aceite_final: string | null;
  consolidacao: Consolidacao | null;
  painel_consolidacao: string | null;
  consolidacao_viva: boolean;
  recursos: ResourceView[];
  avisos_gerais: AvisoGeralView[];
}

export interface ModeloConhecido {
  id: string;
  rotulo: string;
}

export type Motor = 'mac' | 'whisper';

export type Node =
  | { type: 'pane'; id: string; agent?: AgentKind }
  | { type: 'split'; dir: 'row' | 'column'; ratio: number; a: Node; b: Node }
  | { type: 'blocos'; itens: Node[] };

export interface PaineisCompartilhados {
  projeto: Projeto;
  layout: Node;
}

export interface PaineisDoAgente {
  reiniciar: string[];
  layouts: LayoutDoProjeto[];
}

export interface PausaUso {
  provedor: string;
  janela: string;
  pct: number;
  origem: string;
  reinicia_em: number | null;
  sugestao: AgentKind | null;
}

export interface PerguntaDeComandos {
  projeto: number;
  nome: string;
  pasta: string;
}

export interface PodeIniciar {
  ok: boolean;
  motivo: string | null;
  remedio: string | null;
  pergunta: boolean;
}

export interface Preco {
  modelo: string;
  entrada: number;
  saida: number;
  cache_lido: number;
  cache_escrito: number;
  atualizado_em: number;
}

export interface ProcessoFora {
  pid: number;
  ppid: number;
  nome: string;
}

export interface ProcessoSobrando {
  pid: number;
  ppid: number;
  inicio: string;
  nome: string;
  painel: string;
  motivo: string;
}

export interface Projeto {
  id: number;
  name: string;
  path: string;
}

export interface ProjetoDiagnostico {
  aberto: boolean;
  paineis: number;
  nome: string | null;
}

export interface ProjetoRecente {
  id: number;
  name: string;
  path: string;
}

export interface ProvedorRestante {
  provedor: string;
  restante_pct: number | null;
}

export interface PtySpawnResult {
  history: string;
  started: boolean;
  code?: number | null;
}

export interface Recurso {
  nome: string;
  descricao: string;
  simultaneas: number;
}

export interface RecursosApp {
  maestro: boolean;
  medidor: boolean;
  uso: boolean;
  anexos: boolean;
  ditado: boolean;
  navegador: boolean;
  atualizacao: boolean;
  diagnostico: boolean;
}

export interface RelatorioDiagnostico {
  versao: string;
  plataforma: string;
  motor: string;
  barreira_git: string;
  projeto: ProjetoDiagnostico;
  clis: CliDiagnostico[];
  sobrando: ProcessoSobrando[];
  fora: ProcessoFora[];
  divergencia: DivergenciaPaineis;
  erro_processos: string | null;
  nota_windows: string | null;
}

export interface RelatorioUso {
  linhas: LinhaUso[];
  total: LinhaUso;
  cotacao: number;
}

export interface ResolvedPath {
  path: string;
  line: number | null;
  col: number | null;
  dir: boolean;
}

export interface ResourceView {
  nome: string;
  descricao: string;
  simultaneas: number;
  usando: UsoRecurso | null;
  fila: FilaRecurso[];
}

export interface ResumoIngestao {
  novos: number;
  arquivos: number;
  erros: string[];
}

export interface ResumoMedidor {
  provedores: ProvedorRestante[];
  alertas: number;
  avisos: AlertaUso[];
}

export interface SaidaDoPainel {
  pane: string;
  text: string;
}

export type Servidor = 'devtools' | 'playwright';

export interface Settings {
  terminalFont: string;
  terminalWeight: number;
  terminalSize: number;
  uiScale: string;
  idioma: string;
  idiomaResolvido: 'pt' | 'en';
}

export type SituacaoAtualizacao = 'nenhuma' | 'disponivel' | 'baixando' | 'falhou';

export interface StatusAtualizacao {
  situacao: SituacaoAtualizacao;
  versao: string | null;
  notas: string | null;
  erro: string | null;
}

export type TaskState = 'aguardando' | 'na_fila' | 'preparando' | 'trabalhando' | 'esperando_voce' | 'pronta' | 'bloqueada' | 'falhou' | 'preparo_falhou' | 'conflito_nas_dependencias' | 'testando' | 'em_revisao' | 'aprovada' | 'descartada' | 'integrada' | 'pausada_por_uso';

export interface TaskView {
  id: number;
  ordem: number;
  titulo: string;
  descricao: string;
  agente: AgentKind;
  depende_de: number[];
  area: string[];
  aceite: string | null;
  estado: TaskState;
  branch: string | null;
  worktree: string | null;
  painel: string | null;
  resumo: string | null;
  motivo: string | null;
  commits: string[];
  vivo: boolean;
  base_tarefa: string | null;
  aceite_resultado: AceiteResultado | null;
  aceite_codigo: number | null;
  ajustes: string[];
  ajustes_automaticos: number;
  aviso: string | null;
  pausa_uso: PausaUso | null;
  uso_liberado: boolean;
  conflito_dependencias: boolean;
  anexos: string[] | null;
  tipo: string | null;
  modelo: string | null;
  esforco: Esforco | null;
  recursos: string[];
  esperando_recurso: string | null;
  nota: string | null;
  nota_em: number | null;
  aguarda_confirmacao: boolean;
}

export interface TerminalDeAssistente {
  pane: string;
  pasta: string;
}

export interface TipoTarefa {
  nome: string;
  descricao: string;
  agente: AgentKind;
  modelo?: string | null;
  esforco?: Esforco | null;
}

export interface TokensUso {
  entrada: number;
  saida: number;
  cache_lido: number;
  cache_escrito: number;
}

export interface UsoConfig {
  provedor: string;
  cobranca: string;
  mensalidade: number | null;
  limite_maestro: number;
}

export interface UsoRecurso {
  missao: number;
  tarefa: number;
  desde: number;
  comando: string;
}

export interface WorkspaceView {
  tabs: { project: Projeto; layout: Node }[];
  active: number | null;
  warnings: Record<string, string>;
  semGit: number[];
  lendoGit: number[];
}

/** Each command's arguments, by the keys the page sends, and its answer. */
export interface Comandos {
  abrir_itens_de_inicio: { args: Record<never, never>; resposta: void };
  abrir_no_chrome: { args: { pane: string }; resposta: boolean };
  activate_project: { args: { id: number }; resposta: WorkspaceView };
  agent_states: { args: Record<never, never>; resposta: Record<string, AgentState> };
  anexar_arquivos: { args: { painel: string; caminhos: string[] }; resposta: Anexo[] };
  anexar_ultimo_print: { args: { painel: string }; resposta: Anexo[] };
  anexo_da_area_de_transferencia: { args: { painel: string }; resposta: Anexo[] };
  anexo_desfazer: { args: { caminho: string }; resposta: void };
  assistente_encerrar: { args: { pane: string }; resposta: void };
  assistente_executar: { args: { id: string; acao: string }; resposta: TerminalDeAssistente };
  assistentes_listar: { args: { deNovo: boolean | null }; resposta: Assistente[] };
  atualizacao_estado: { args: Record<never, never>; resposta: StatusAtualizacao };
  atualizacao_instalar: { args: Record<never, never>; resposta: void };
  catalogo_lido_em: { args: Record<never, never>; resposta: number | null };
  chrome_disponivel: { args: Record<never, never>; resposta: boolean };
  close_project: { args: { id: number; force: boolean | null }; resposta: WorkspaceView };
  comandos_do_projeto_confirmar: { args: { id: number; digestos: DigestosDosComandos; sim: boolean }; resposta: PaineisDoAgente };
  comandos_do_projeto_ler: { args: { id: number }; resposta: ComandosPendentes };
  comandos_do_projeto_perguntas: { args: Record<never, never>; resposta: PerguntaDeComandos[] };
  compartilhar_abrir: { args: { projeto: number }; resposta: void };
  compartilhar_fechar: { args: Record<never, never>; resposta: EstadoCompartilhamento[] };
  compartilhar_paineis: { args: Record<never, never>; resposta: PaineisCompartilhados };
  diagnostico_coletar: { args: { telas: string[] }; resposta: RelatorioDiagnostico };
  diagnostico_encerrar: { args: { pid: number; inicio: string }; resposta: void };
  diagnostico_texto: { args: { telas: string[] }; resposta: string };
  ditado_cancelar_trecho: { args: Record<never, never>; resposta: void };
  ditado_fechar_trecho: { args: Record<never, never>; resposta: void };
  ditado_iniciar: { args: { projeto: number | null }; resposta: Motor };
  ditado_modelo: { args: Record<never, never>; resposta: EstadoModelo };
  ditado_modelo_apagar: { args: Record<never, never>; resposta: void };
  ditado_modelo_baixar: { args: Record<never, never>; resposta: void };
  ditado_parar: { args: Record<never, never>; resposta: void };
  exemplo_criar: { args: Record<never, never>; resposta: string };
  fechar_so_esconde: { args: Record<never, never>; resposta: boolean };
  git_resumo: { args: { dir: string }; resposta: GitNaBarra };
  introducao_concluir: { args: Record<never, never>; resposta: void };
  introducao_estado: { args: Record<never, never>; resposta: EstadoIntroducao };
  janela_fechar_recebido: { args: Record<never, never>; resposta: void };
  layout_close: { args: { target: string }; resposta: Node };
  layout_novo_bloco: { args: { target: string }; resposta: Node };
  layout_set_ratio: { args: { path: number[]; ratio: number }; resposta: Node };
  layout_split: { args: { target: string; dir: Dir }; resposta: Node };
  limites_atualizar: { args: { provedor: string | null }; resposta: LimiteProvedor[] };
  limites_config_ler: { args: Record<never, never>; resposta: LimitesConfig };
  limites_config_salvar: { args: { config: LimitesConfig }; resposta: LimitesConfig };
  limites_ler: { args: Record<never, never>; resposta: LimiteProvedor[] };
  maestro_config_ler: { args: { projectId: number | null }; resposta: MaestroConfigView };
  maestro_config_restaurar: { args: { projectId: number | null }; resposta: MaestroConfigView };
  maestro_config_salvar_global: { args: { agente: MaestroAgente; tipos: TipoTarefa[]; projectId: number | null }; resposta: MaestroConfigView };
  maestro_config_salvar_projeto: { args: { projectId: number; projeto: ConfigProjeto }; resposta: MaestroConfigView };
  medidor_estado: { args: Record<never, never>; resposta: string };
  medidor_resumo: { args: Record<never, never>; resposta: ResumoMedidor };
  medidor_set: { args: { ligado: boolean }; resposta: string };
  missao_aceite_final: { args: { missao: number; aceite: string }; resposta: MissionView };
  missao_anexar: { args: { projetoId: number; caminhos: string[] }; resposta: Anexo[] };
  missao_anexar_da_area_de_transferencia: { args: { projetoId: number }; resposta: Anexo[] };
  missao_branches_destino: { args: { missao: number }; resposta: string[] };
  missao_consolidacao_ajuste: { args: { id: number; texto: string }; resposta: MissionView };
  missao_consolidar: { args: { id: number }; resposta: MissionView };
  missao_destino_levar: { args: { missao: number; branch: string }; resposta: MissionView };
  missao_destino_novo: { args: { missao: number; nome: string }; resposta: MissionView };
  missao_rodar_aceite_final: { args: { id: number }; resposta: MissionView };
  missao_tarefa_aceite: { args: { mission: number; task: number; aceite: string }; resposta: MissionView };
  mission_avisar: { args: { id: number; texto: string }; resposta: MissionView };
  mission_back_to_review: { args: { id: number }; resposta: MissionView };
  mission_can_start: { args: { projectId: number }; resposta: PodeIniciar };
  mission_cleanup: { args: { id: number }; resposta: MissionView };
  mission_close_tab: { args: { id: number; force: boolean | null }; resposta: void };
  mission_conflict_abort: { args: { id: number }; resposta: MissionView };
  mission_conflict_continue: { args: { id: number }; resposta: MissionView };
  mission_diff: { args: { id: number }; resposta: DiffSummary };
  mission_diff_file: { args: { id: number; path: string }; resposta: FileDiff };
  mission_execute: { args: { id: number; force: boolean }; resposta: MissionView };
  mission_integrate: { args: { id: number }; resposta: MissionView };
  mission_merge_final: { args: { id: number }; resposta: MissionView };
  mission_new: { args: { projectId: number }; resposta: MissionView };
  mission_plan: { args: { id: number; pedido: string; agente: AgentKind; anexos: string[] | null }; resposta: MissionView };
  mission_remove_worktree: { args: { id: number; caminho: string }; resposta: MissionView };
  mission_replan: { args: { id: number; comentario: string }; resposta: MissionView };
  mission_save_plan: { args: { id: number; tasks: TaskView[]; aceiteFinal: string | null; recursos: Recurso[] | null }; resposta: MissionView };
  mission_seguir_uso: { args: { mission: number; task: number }; resposta: MissionView };
  mission_trocar_agente: { args: { mission: number; task: number; agente: AgentKind }; resposta: MissionView };
  missions: { args: Record<never, never>; resposta: MissionView[] };
  modo_teste: { args: Record<never, never>; resposta: boolean };
  navegador_do_painel: { args: { pane: string }; resposta: boolean };
  navegador_ler: { args: { id: number }; resposta: ConfigNavegador };
  navegador_salvar: { args: { id: number; config: ConfigNavegador }; resposta: void };
  open_in_finder: { args: { id: number }; resposta: void };
  open_in_vscode: { args: { id: number }; resposta: void };
  open_in_vscode_path: { args: { path: string; line: number | null; col: number | null }; resposta: void };
  open_project: { args: { path: string }; resposta: WorkspaceView };
  pane_history: { args: { pane: string }; resposta: HistoricoPainel };
  pane_send: { args: { target: string; text: string; submit: boolean }; resposta: string };
  pane_set_agent: { args: { pane: string; agent: AgentKind | null }; resposta: Node };
  paths_resolve: { args: { pane: string; candidates: string[] }; resposta: (ResolvedPath | null)[] };
  plataforma: { args: Record<never, never>; resposta: string };
  project_rename: { args: { id: number; name: string }; resposta: WorkspaceView };
  projeto_ditado_ler: { args: { id: number }; resposta: DitadoProjeto };
  projeto_ditado_salvar: { args: { id: number; vocabulario: string[]; motor: Motor | null }; resposta: void };
  projeto_reler: { args: { id: number }; resposta: WorkspaceView };
  projetos_recentes: { args: Record<never, never>; resposta: ProjetoRecente[] };
  projetos_sumidos: { args: Record<never, never>; resposta: ProjetoRecente[] };
  projetos_sumidos_lidos: { args: Record<never, never>; resposta: void };
  pty_ack: { args: { pane: string; chars: number }; resposta: void };
  pty_drawn: { args: { pane: string; drawn: boolean }; resposta: void };
  pty_kill: { args: { pane: string }; resposta: void };
  pty_resize: { args: { pane: string; cols: number; rows: number }; resposta: void };
  pty_spawn: { args: { pane: string; cols: number; rows: number }; resposta: PtySpawnResult };
  pty_write: { args: { pane: string; data: string }; resposta: void };
  recursos: { args: Record<never, never>; resposta: RecursosApp };
  settings_get: { args: Record<never, never>; resposta: Settings };
  settings_set: { args: { settings: unknown }; resposta: Settings };
  tabs_reorder: { args: { ids: number[] }; resposta: WorkspaceView };
  task_approve: { args: { mission: number; task: number; force: boolean }; resposta: MissionView };
  task_diff: { args: { mission: number; task: number }; resposta: DiffSummary };
  task_diff_file: { args: { mission: number; task: number; path: string }; resposta: FileDiff };
  task_discard: { args: { mission: number; task: number; force: boolean }; resposta: MissionView };
  task_mark_ready: { args: { mission: number; task: number }; resposta: MissionView };
  task_request_changes: { args: { mission: number; task: number; comentario: string }; resposta: MissionView };
  task_retry: { args: { mission: number; task: number; agente: AgentKind | null }; resposta: MissionView };
  task_run_acceptance: { args: { mission: number; task: number }; resposta: MissionView };
  task_unapprove: { args: { mission: number; task: number }; resposta: MissionView };
  tempo_ler: { args: { id: number; dia: string }; resposta: number[] };
  tempo_registrar: { args: { id: number; dia: string; segundos: number }; resposta: number[] };
  uso_config: { args: Record<never, never>; resposta: UsoConfig[] };
  uso_config_salvar: { args: { cfg: UsoConfig }; resposta: void };
  uso_cotacao_salvar: { args: { v: number }; resposta: void };
  uso_ingerir: { args: Record<never, never>; resposta: ResumoIngestao };
  uso_preco_salvar: { args: { preco: Preco }; resposta: void };
  uso_precos: { args: Record<never, never>; resposta: Preco[] };
  uso_relatorio: { args: { filtro: Filtro }; resposta: RelatorioUso };
  workspace: { args: Record<never, never>; resposta: WorkspaceView };
}

export type NomeDeComando = keyof Comandos;

/** What each event the back end emits carries. */
export interface Eventos {
  'abrir-preferencias': null;
  'agent-state': EstadoDoAgente;
  'app-encerrando': null;
  'atalho-ultimo-print': null;
  'atualizacao-mudou': StatusAtualizacao;
  'catalogo-atualizado': null;
  'comandos-do-projeto': ComandosAguardando;
  'compartilhamento-encerrado': EstadoCompartilhamento[];
  'compartilhamento-mudou': CompartilhamentoMudou;
  'compartilhar-encerrado-projeto': null;
  'ditado://atalho': string;
  'ditado://evento': EventoDitado;
  'ditado://modelo': EstadoModelo;
  'janela-fechar-pedido': null;
  'limites-atualizados': LimiteProvedor[];
  'limites-config': LimitesConfig;
  'mission-changed': MissionView;
  'projeto-lido': WorkspaceView;
  'pty-exit': FimDoPainel;
  'pty-output': SaidaDoPainel;
  'pty-waiting': EsperaDoPainel;
}

/** The refusals the page recognises by their wording; `{}` holds what the text names. */
export const RECUSAS = {
  confirmarAprovacao: { pt: 'aceite falhou; confirme para aprovar mesmo assim', en: 'verification failed; confirm to approve anyway' },
  descartarDependentes: { pt: 'descartar também as tarefas {}?', en: 'discard tasks {} too?' },
  faltaAceiteFinal: { pt: 'defina o aceite final antes de consolidar', en: 'set the final acceptance before consolidating' },
} as const;

// The JSON records the back end's commands and events carry, as the interface reads them.

export type AgentKind = 'claude' | 'codex' | 'antigravity' | 'opencode';
export type AgentState = 'starting' | 'working' | 'waiting' | 'idle' | 'exited';
export type Plataforma = 'macos' | 'windows' | 'linux';

export type Node =
  | { type: 'pane'; id: string; agent?: string | null }
  | { type: 'split'; dir: 'row' | 'column'; ratio: number; a: Node; b: Node }
  | { type: 'blocos'; itens: Node[] };

export interface Projeto { id: number; name: string; path: string; }
export interface Aba { project: Projeto; layout: Node; }
export interface WorkspaceView { tabs: Aba[]; active: number | null; warnings: Record<string, string>; }

export interface Settings {
  terminalFont: string;
  terminalWeight: number;
  terminalSize: number;
  uiScale: string;
  idioma: string;
  idiomaResolvido: 'pt' | 'en';
}

/** Which features have a back end in this build; the UI hides what needs a missing one. */
export interface RecursosApp {
  maestro: boolean; medidor: boolean; uso: boolean; anexos: boolean; ditado: boolean;
  navegador: boolean; atualizacao: boolean; diagnostico: boolean;
}
export interface EstadoIntroducao { mostrar: boolean; concluida: boolean; }
export interface StatusAtualizacao {
  situacao: 'nenhuma' | 'disponivel' | 'baixando' | 'falhou';
  versao: string | null;
  notas: string | null;
  erro: string | null;
}
export interface GitResumo { branch: string | null; alteracoes: boolean; a_frente: number | null; atras: number | null; }
/** `code`: the exit code of a process that ended before the page joined it (an assistant's short run). */
export interface PtySpawnResult { history: string; started: boolean; code?: number; }
export interface HistoricoPainel { text: string; cols: number | null; rows: number | null; }
export interface PathLink { path: string; line: number | null; col: number | null; dir: boolean; }
export interface PodeIniciar { ok: boolean; motivo: string | null; }
export interface PaineisCompartilhados { projeto: Projeto; layout: Node; }
export interface EstadoCompartilhamento { projeto: number; projeto_nome: string; pane: string; agente: string; em_ms: number; }

export interface Assistente {
  id: string; agente: AgentKind; nome: string; instalado: boolean;
  acao: 'instalar' | 'entrar' | 'manual'; comando: string | null; motivo: string | null; url_manual: string;
}

export interface PausaUso {
  provedor: string; janela: string; pct: number; origem: string; reinicia_em: number | null; sugestao: string | null;
}
export interface TaskView {
  id: number; ordem: number; titulo: string; descricao: string; agente: string; depende_de: number[];
  area: string[]; aceite: string | null; estado: string; branch: string | null; worktree: string | null;
  painel: string | null; resumo: string | null; motivo: string | null; commits: string[]; vivo: boolean;
  aceite_resultado?: string | null; aceite_codigo?: number | null; ajustes?: string[]; ajustes_automaticos?: number;
  pausa_uso?: PausaUso | null; conflito_dependencias?: boolean; anexos?: string[]; tipo?: string | null;
  modelo?: string | null; esforco?: string | null; recursos?: string[]; esperando_recurso?: string | null;
  /** Its start waits for the user to allow the project's own commands. */
  aguarda_confirmacao?: boolean;
  nota?: string | null; nota_em?: number | null;
}
export interface ConflitoView { etapa: 'integracao' | 'final'; pasta: string; arquivos: string[]; tarefa: number | null; painel: string; }
export interface Consolidacao {
  resumo: string | null; motivo: string | null; aceite_codigo: number | null;
  aceite_sem_saida: boolean; sem_agente: boolean; aceite_rodou: boolean;
}
export interface Limpeza { removidos: string[]; mantidos: { caminho: string; motivo: string }[]; branches_apagados: string[]; }
/** tarefa 0 is the consolidation agent. */
export interface UsoRecurso { missao: number; tarefa: number; desde: number; comando: string; }
export interface FilaRecurso { missao: number; tarefa: number; desde: number; }
export interface RecursoView { nome: string; descricao: string; simultaneas: number; usando: UsoRecurso | null; fila: FilaRecurso[]; }
export interface AvisoGeralView { texto: string; em: number; entregue: number[]; pendentes: number[]; }
export interface MissionView {
  seq: number; id: number; project_id: number; project_name: string; pedido: string; estado: string;
  agente_maestro: string; painel_maestro: string | null; erro: string | null; aviso: string | null;
  tarefas: TaskView[]; base_branch: string | null; integracao: { worktree: string } | null;
  conflito: ConflitoView | null; merge_commit: string | null; limpeza: Limpeza | null; criada_em: number | null; anexos: string[];
  aceite_final: string | null; consolidacao: Consolidacao | null; painel_consolidacao: string | null;
  consolidacao_viva: boolean; recursos: RecursoView[] | null; avisos_gerais: AvisoGeralView[] | null;
}
export interface Recurso { nome: string; descricao: string; simultaneas: number; }

export interface ModeloConhecido { id: string; rotulo: string; }
export interface MaestroAgente { agente: string; modelo: string | null; esforco: string | null; }
export interface TipoTarefa { nome: string; descricao: string; agente: string; modelo: string | null; esforco: string | null; }
export interface ConfigProjeto { tipos: TipoTarefa[]; modelo: string | null; esforco: string | null; }
export interface MaestroConfigView {
  global: { agente: MaestroAgente; tipos: TipoTarefa[] };
  projeto: ConfigProjeto | null;
  maestro_projeto: string | null;
  catalogo: Record<string, ModeloConhecido[]>;
  aceita_esforco: Record<string, boolean>;
  catalogo_lido_em: number | null;
}

export interface SolturaDeArquivos { type: string; paths: string[]; position?: { x: number; y: number } }
export interface Anexo { caminho: string; nome: string; bytes: number; imagem: boolean; referencia: string; apagavel: boolean; }
export interface ConfigNavegador { ligado: boolean; servidores: string[]; url: string; manterLogin: boolean; }
export type Motor = 'mac' | 'whisper';
export interface DitadoProjeto { vocabulario: string[]; motor: Motor | null; }
export interface EstadoModelo { pronto: boolean; baixando: [number, number] | null; bytes: number; erro: string | null; }
/** What a recording reports, tagged by `tipo`. */
export type EventoDitado =
  | { tipo: 'parcial'; texto: string }
  | { tipo: 'trecho'; texto: string }
  | { tipo: 'vazio' }
  | { tipo: 'motor'; motor: Motor; aviso: string | null }
  | { tipo: 'nivel'; rms: number | null }
  | { tipo: 'erro'; mensagem: string }
  | { tipo: 'fim' };

export interface DiffFile { path: string; old_path: string | null; status: string; adds: number | null; dels: number | null; }
export interface DiffSummary { base: string; head: string; arquivos: DiffFile[]; adds: number; dels: number; }
export interface FileDiff { path: string; texto: string; truncado: boolean; binario: boolean; }

export interface Filtro {
  de: number; ate: number; agrupar: string; provedor: string | null; missao: number | null; projeto: number | null;
}
export interface TokensUso { entrada: number; saida: number; cache_lido: number; cache_escrito: number; }
export interface LinhaUso {
  rotulo: string; chave: string; tokens: TokensUso; equivalente_usd: number; exato_usd: number;
  rateio_usd: number; sem_preco: boolean;
}
export interface RelatorioUso { linhas: LinhaUso[]; total: LinhaUso; cotacao: number; }
export interface Preco { modelo: string; entrada: number; saida: number; cache_lido: number; cache_escrito: number; atualizado_em: number; }
export interface UsoConfig { provedor: string; cobranca: string; mensalidade: number | null; limite_maestro: number; }
export interface ResumoIngestao { novos: number; arquivos: number; erros: string[]; }
export interface JanelaUso {
  id: string; rotulo: string; usado_pct: number; restante_pct: number; renova_em: string | null;
  sem_uso_desde_renovacao: boolean; ritmo: string | null;
}
export interface EstadoMedidor { tipo: string; tela_desconhecida?: boolean; versao?: string | null; }
export interface LimiteProvedor {
  provedor: string; nome: string; estado: EstadoMedidor; plano: string | null;
  janelas: JanelaUso[]; menor_renovacao_s: number | null; renova_compacto: string | null;
  restante_pct_apertado: number | null; lido_em: number; desatualizada: boolean;
}
export interface LimitesConfig { ordem: string[]; ocultos: string[]; intervalo_min: number; }
export interface AlertaUso { provedor: string; janela: string; limite: string; avisado_em: number; }
export interface ResumoMedidor { provedores: { provedor: string; restante_pct: number | null }[]; alertas: number; avisos: AlertaUso[]; }
export interface ProjetoDiagnostico { aberto: boolean; paineis: number; nome: string | null; }
export interface CliDiagnostico { id: string; nome: string; caminho: string | null; }
export interface ProcessoSobrando { pid: number; ppid: number; inicio: string; nome: string; painel: string; motivo: string; }
export interface ProcessoFora { pid: number; ppid: number; nome: string; }
export interface DivergenciaPaineis { painel_sem_processo: string[]; processo_sem_painel: string[]; }
export interface RelatorioDiagnostico {
  versao: string; plataforma: string; motor: string; projeto: ProjetoDiagnostico; clis: CliDiagnostico[];
  sobrando: ProcessoSobrando[]; fora: ProcessoFora[]; divergencia: DivergenciaPaineis;
  erro_processos: string | null; nota_windows: string | null;
}
export interface ProjetoRecente { id: number; name: string; path: string; }

/** What a project's file asks to run, as the user is shown it. */
export interface ComandosDoProjeto { preparo: string | null; copiar: string[]; navegador: string[]; }
/** One digest per part; none for a part with nothing to allow. */
export interface DigestosDosComandos { preparo: string | null; navegador: string | null; }
export interface ComandosPendentes { comandos: ComandosDoProjeto; digestos: DigestosDosComandos; }

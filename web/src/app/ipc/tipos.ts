// The JSON records the back end's commands and events carry: the generated
// contract's, plus the few shapes only the page has.
import type { WorkspaceView } from './contrato.gerado';

export type {
  AgentKind, AgentState, Agrupar, AlertaUso, Anexo, Assistente, AvisoGeralView, CliDiagnostico, ComandosDoProjeto,
  ComandosPendentes, ConfigNavegador, ConfigProjeto, ConflitoView, Consolidacao, DiffFile, DiffSummary,
  DigestosDosComandos, DitadoProjeto, DivergenciaPaineis, EstadoCompartilhamento, EstadoIntroducao, EstadoMedidor,
  Esforco, EstadoModelo, EventoDitado, FilaRecurso, FileDiff, Filtro, GitNaBarra, GitResumo, HistoricoPainel, JanelaUso, LayoutDoProjeto, LimiteProvedor, LimitesConfig,
  Limpeza, LinhaUso, MaestroAgente, Mantido, MaestroConfigView, MissionState, MissionView, ModeloConhecido, Motor, Node,
  PaineisCompartilhados, PaineisDoAgente, PausaUso, PerguntaDeComandos, PodeIniciar, Preco, ProcessoFora, ProcessoSobrando, Projeto, ProjetoDiagnostico,
  ProjetoRecente, PtySpawnResult, Recurso, RecursosApp, RelatorioDiagnostico, RelatorioUso, ResumoIngestao,
  ResumoMedidor, Settings, StatusAtualizacao, TaskState, TaskView, TipoTarefa, TokensUso, UsoConfig, UsoRecurso,
  ResolvedPath as PathLink, ResourceView as RecursoView,
} from './contrato.gerado';

export type Plataforma = 'macos' | 'windows' | 'linux';
export type Aba = WorkspaceView['tabs'][number];
export type { WorkspaceView };

export interface SolturaDeArquivos { type: string; paths: string[]; position?: { x: number; y: number } }

import type { ConfigProjeto, MaestroConfigView, RecursosApp, TipoTarefa, UsoConfig } from '../app/ipc/tipos';

/** The feature switches with every back end present, and the ones given changed. */
export const recursos = (mudados: Partial<RecursosApp> = {}): RecursosApp => ({
  maestro: true, medidor: true, uso: true, anexos: true, ditado: true, navegador: true, atualizacao: true, diagnostico: true, ...mudados,
});

export const tipo = (nome: string, campos: Partial<TipoTarefa> = {}): TipoTarefa => ({
  nome, descricao: '', agente: 'claude', modelo: null, esforco: null, ...campos,
});

/** The back end's built-in task types, in its order. */
export const TIPOS_PADRAO: readonly TipoTarefa[] = [
  tipo('Arquitetura', { descricao: 'decisões de estrutura, contratos entre módulos, modelagem', modelo: 'opus', esforco: 'low' }),
  tipo('Alta complexidade', { descricao: 'lógica difícil, concorrência, integrações', agente: 'codex', modelo: 'gpt-6-sol', esforco: 'low' }),
  tipo('Média', { descricao: 'funcionalidade comum com testes', modelo: 'sonnet' }),
  tipo('Básica', { descricao: 'ajustes pequenos, textos, configuração', agente: 'codex', modelo: 'gpt-6-luna', esforco: 'low' }),
  tipo('Testes E2E', { descricao: 'testes de ponta a ponta e verificação no navegador', modelo: 'sonnet' }),
];

/**
 * The maestro settings as `maestro_config_ler` answers them, keys in the back end's
 * order: nothing stored yet, so the global menu holds the defaults.
 */
export function configMaestro(campos: Partial<MaestroConfigView> = {}): MaestroConfigView {
  return {
    global: { agente: { agente: 'claude', modelo: null, esforco: null }, tipos: TIPOS_PADRAO.map((t) => ({ ...t })) },
    projeto: null,
    maestro_projeto: null,
    problemas_projeto: [],
    catalogo: {
      antigravity: [],
      claude: [{ id: 'claude-opus-4-5', rotulo: 'Opus 4.5' }, { id: 'claude-sonnet-4-5', rotulo: 'Sonnet 4.5' }],
      codex: [{ id: 'gpt-6-sol', rotulo: 'GPT-6 Sol' }, { id: 'gpt-6-luna', rotulo: 'GPT-6 Luna' }],
      opencode: [],
    },
    aceita_esforco: { antigravity: true, claude: true, codex: true, opencode: false },
    catalogo_lido_em: 1_765_000_000,
    ...campos,
  };
}

export function configProjeto(tipos: TipoTarefa[] = [], campos: Partial<ConfigProjeto> = {}): ConfigProjeto {
  return { tipos, modelo: null, esforco: null, ...campos };
}

/** The billing rows the store seeds at the first start, ordered by agent. */
export function usoConfigPadrao(): UsoConfig[] {
  return [
    { provedor: 'claude', cobranca: 'assinatura', mensalidade: null, limite_maestro: 90 },
    { provedor: 'codex', cobranca: 'assinatura', mensalidade: null, limite_maestro: 90 },
    { provedor: 'opencode', cobranca: 'api', mensalidade: null, limite_maestro: 90 },
  ];
}

/** The back end's refusals of these commands, in each language. */
export const RECUSAS_PREFERENCIAS = {
  nomeVazio: (n: number) => ({ pt: `tipo ${n}: nome vazio`, en: `type ${n}: empty name` }),
  nomeRepetido: (nome: string) => ({ pt: `nome repetido "${nome}"`, en: `duplicate name "${nome}"` }),
  projetoFechado: { pt: 'projeto não está aberto', en: 'project is not open' },
  limite: { pt: 'limite do maestro deve ficar entre 1 e 100', en: 'maestro limit must be between 1 and 100' },
} as const;

type Args = Record<string, unknown>;

/**
 * The four maestro commands over a stored global menu and per-project menus,
 * as the back end keeps them; `projetos` holds the open projects.
 */
export function backEndDoMaestro(inicio: MaestroConfigView = configMaestro(), projetos: Record<number, ConfigProjeto> = {}) {
  let global = inicio.global;
  const visao = (projectId: unknown): MaestroConfigView => {
    if (projectId !== null && !(Number(projectId) in projetos)) throw RECUSAS_PREFERENCIAS.projetoFechado.pt;
    return { ...inicio, global, projeto: projectId === null ? null : projetos[Number(projectId)] };
  };
  return {
    maestro_config_ler: (a: Args) => visao(a['projectId']),
    maestro_config_salvar_global: (a: Args) => {
      global = { agente: a['agente'] as MaestroConfigView['global']['agente'], tipos: a['tipos'] as TipoTarefa[] };
      return visao(a['projectId']);
    },
    maestro_config_salvar_projeto: (a: Args) => {
      visao(a['projectId']);
      projetos[Number(a['projectId'])] = a['projeto'] as ConfigProjeto;
      return visao(a['projectId']);
    },
    maestro_config_restaurar: (a: Args) => {
      global = { ...global, tipos: TIPOS_PADRAO.map((t) => ({ ...t })) };
      return visao(a['projectId']);
    },
  };
}

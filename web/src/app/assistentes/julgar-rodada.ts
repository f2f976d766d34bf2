import type { LimiteProvedor } from '../ipc/tipos';
import type { Rodada } from './execucao-assistente';

/**
 * How a sign-in or folder confirmation went: through, not through, or Morvik
 * could not tell; `api`: signed in to an account billed through the API,
 * which has no plan limits.
 */
export type Veredito = 'sim' | 'nao' | 'incerto' | 'api';

/** The agent's limits read afresh; null, or a refusal, when no reading came. */
export type LerLimites = (id: string) => Promise<LimiteProvedor[] | null>;

// Assistants that sign in inside their own session, which ends with 0 whether
// or not an account came of it: their limits meter says, read afresh.
const ENTRAM_NA_SESSAO = new Set(['claude', 'antigravity']);
// Readings the meter only takes past the folder question, with an account.
const MOSTRA_A_CONTA = new Set(['ok', 'sem_medidor', 'sem_limites']);
// The reading that says the run left things as they were.
const AINDA_SEM: Readonly<Record<string, string>> = { entrar: 'deslogada', confiar: 'pasta_nao_confiavel' };

/**
 * Judges an ended sign-in or folder confirmation. A login command's outcome
 * is its exit code; otherwise only a reading that shows the account says it
 * went through, and a screen the meter cannot read or no answer says nothing.
 */
export async function julgarRodada(r: Pick<Rodada, 'id' | 'acao'>, codigo: number | null, ler: LerLimites): Promise<Veredito> {
  if (r.acao === 'entrar' && !ENTRAM_NA_SESSAO.has(r.id)) return codigo === 0 ? 'sim' : 'nao';
  try {
    const estado = (await ler(r.id))?.find((l) => l.provedor === r.id)?.estado.tipo;
    if (estado === undefined) return 'incerto';
    if (estado === AINDA_SEM[r.acao]) return 'nao';
    if (r.acao === 'entrar' && estado === 'sem_limites') return 'api';
    return MOSTRA_A_CONTA.has(estado) ? 'sim' : 'incerto';
  } catch {
    return 'incerto';
  }
}

import { formatarDataHora, formatarHora } from '../i18n/formatar';
import type { AlertaUso, LimiteProvedor, LimitesConfig } from '../ipc/tipos';
import { textoLimites as T } from './textos-limites';

export const CONFIG_LIMITES_PADRAO: LimitesConfig = { ordem: ['claude', 'codex', 'antigravity'], ocultos: [], intervalo_min: 5 };
export const NOMES_PROVEDORES: Readonly<Record<string, string>> = { claude: 'Claude Code', codex: 'Codex', antigravity: 'Antigravity' };
/** Below this remaining percentage an indicator's fill takes the strongest ink. */
export const RESTANTE_BAIXO = 20;
export const CHAVE_VISTO_ATE = 'morvik.alertas.vistoAte';

export const nomeProvedor = (id: string) => NOMES_PROVEDORES[id] ?? id;

/** The configuration's order; providers it does not list go last, in their order of arrival. */
export function ordenarLimites(lista: LimiteProvedor[], config: LimitesConfig): LimiteProvedor[] {
  const posicao = (id: string) => {
    const i = config.ordem.indexOf(id);
    return i < 0 ? config.ordem.length : i;
  };
  return lista.map((l, i) => ({ l, i })).sort((a, b) => posicao(a.l.provedor) - posicao(b.l.provedor) || a.i - b.i).map((x) => x.l);
}

export function aparecerNaBarra(l: LimiteProvedor, config: LimitesConfig): boolean {
  const semNadaAMostrar = ['sem_medidor', 'sem_limites', 'nao_instalado'].includes(l.estado.tipo);
  return !config.ocultos.includes(l.provedor) && !semNadaAMostrar;
}

/** An indicator's tooltip and accessible name. */
export function rotuloLimite(l: LimiteProvedor): string {
  const nome = l.nome;
  if (l.estado.tipo === 'deslogada') return T('rotuloSemSessao', { nome });
  if (l.estado.tipo === 'pasta_nao_confiavel') return T('rotuloPrecisaConfirmar', { nome });
  if (l.restante_pct_apertado === null) return T('rotuloSemLeitura', { nome });
  const pct = Math.round(l.restante_pct_apertado);
  const ultima = l.estado.tipo === 'falhou';
  if (l.renova_compacto) return T(ultima ? 'rotuloRestanteRenovaUltima' : 'rotuloRestanteRenova', { nome, pct, tempo: l.renova_compacto });
  return T(ultima ? 'rotuloRestanteUltima' : 'rotuloRestante', { nome, pct });
}

export function horaLeitura(segundos: number): string {
  return formatarHora(segundos * 1000);
}

/**
 * What a failed reading says. The time of the last good reading only when
 * there was one: without stored windows the monitor reports the failure's
 * own instant.
 */
export function textoFalha(l: LimiteProvedor): string {
  const telaDesconhecida = l.estado.tipo === 'falhou' && l.estado.tela_desconhecida === true;
  if (l.janelas.length === 0) return T(telaDesconhecida ? 'telaNaoEntendida' : 'naoConsegui');
  return T(telaDesconhecida ? 'falhaTelaMudou' : 'falhaGenerica', { hora: horaLeitura(l.lido_em) });
}

/** The time of an alert: the time alone for today, else day and month first. */
export function horaAlerta(segundos: number, agora = Date.now()): string {
  const quando = new Date(segundos * 1000);
  const hoje = new Date(agora);
  const mesmoDia = quando.getFullYear() === hoje.getFullYear() && quando.getMonth() === hoje.getMonth() && quando.getDate() === hoje.getDate();
  return mesmoDia ? formatarHora(quando) : formatarDataHora(quando);
}

export function textoAlerta(limite: string): string {
  if (limite === 'ritmada') return T('avisoRitmada');
  if (limite === '5h-95') return T('avisoCincoH');
  if (/^\d+$/.test(limite)) return T('avisoPassou', { n: limite });
  return limite;
}

/** Alerts the user has not seen: raised after the newest one the alerts list showed. */
export function alertasNovos(avisos: AlertaUso[], vistoAte: number): number {
  return avisos.filter((a) => a.avisado_em > vistoAte).length;
}

export function lerVistoAte(armazenamento: Pick<Storage, 'getItem'> | null): number {
  try {
    const n = Number(armazenamento?.getItem(CHAVE_VISTO_ATE) ?? '');
    return Number.isFinite(n) ? n : 0;
  } catch {
    return 0;
  }
}

/** Opening the list: the newest alert shown is seen; the mark never goes back. */
export function marcarVistos(avisos: AlertaUso[], vistoAte: number, armazenamento: Pick<Storage, 'setItem'> | null): number {
  const novo = Math.max(vistoAte, ...avisos.map((a) => a.avisado_em));
  try {
    armazenamento?.setItem(CHAVE_VISTO_ATE, String(novo));
  } catch {
    // The count then starts over at the next start.
  }
  return novo;
}

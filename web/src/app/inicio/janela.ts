import type { Plataforma, RecursosApp } from '../ipc/tipos';

export type EscolhaJanela = { tipo: 'main' } | { tipo: 'compartilhar'; projeto: number };

/** The sharing window is opened with `?janela=compartilhar&projeto=<id>`; anything else is the main window. */
export function escolherJanela(busca: string): EscolhaJanela {
  const params = new URLSearchParams(busca);
  if (params.get('janela') !== 'compartilhar') return { tipo: 'main' };
  const projeto = params.get('projeto');
  if (projeto === null || !/^-?\d+$/.test(projeto)) return { tipo: 'main' };
  return { tipo: 'compartilhar', projeto: Number(projeto) };
}

export function normalizarPlataforma(resposta: unknown): Plataforma {
  return resposta === 'windows' || resposta === 'linux' ? resposta : 'macos';
}

/** A switch is off only when the answer holds exactly `false` for it. */
export function normalizarRecursos(resposta: unknown): RecursosApp {
  const obj = resposta !== null && typeof resposta === 'object' ? (resposta as Record<string, unknown>) : {};
  const ligado = (chave: keyof RecursosApp) => obj[chave] !== false;
  return {
    maestro: ligado('maestro'),
    medidor: ligado('medidor'),
    uso: ligado('uso'),
    anexos: ligado('anexos'),
    ditado: ligado('ditado'),
    navegador: ligado('navegador'),
    atualizacao: ligado('atualizacao'),
    diagnostico: ligado('diagnostico'),
  };
}

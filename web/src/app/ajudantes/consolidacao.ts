import type { TaskView } from '../ipc/tipos';
import { textoComum } from '../i18n/textos-comuns';

const CONSOLIDAVEL = new Set(['aprovada', 'integrada']);

/** Dependencies first; among the free ones the lowest plan order, then the lowest id. A cycle frees all. */
export function ordenarConsolidacao(tarefas: TaskView[]): number[] {
  const restantes = tarefas.filter((t) => CONSOLIDAVEL.has(t.estado));
  const conjunto = new Set(restantes.map((t) => t.id));
  const colocadas: number[] = [];
  while (restantes.length) {
    const livres = restantes.filter((t) => t.depende_de.every((d) => !conjunto.has(d) || colocadas.includes(d)));
    const candidatas = livres.length ? livres : restantes;
    const proxima = candidatas.reduce((m, t) => (t.ordem < m.ordem || (t.ordem === m.ordem && t.id < m.id) ? t : m));
    colocadas.push(proxima.id);
    restantes.splice(restantes.indexOf(proxima), 1);
  }
  return colocadas;
}

export function pendenciaRevisao(tarefas: TaskView[]): string | null {
  const pendentes = tarefas.filter((t) => t.estado !== 'aprovada' && t.estado !== 'descartada');
  if (pendentes.length) return textoComum('faltaRevisar', { tarefas: pendentes.map((t) => `#${t.id}`).join(', ') });
  return tarefas.some((t) => t.estado === 'aprovada') ? null : textoComum('nenhumaAprovada');
}

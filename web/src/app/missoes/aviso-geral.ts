import { formatarLista } from '../i18n/formatar';
import type { AvisoGeralView, RecursoView } from '../ipc/tipos';
import { quemUsa } from './rotulos';
import { textoMissao as T } from './textos-missao';

export const USO_LONGO_S = 1800;

export function maisNovos(avisos: AvisoGeralView[]): AvisoGeralView[] {
  return avisos.map((a, i) => ({ a, i })).sort((x, y) => y.a.em - x.a.em || y.i - x.i).map((x) => x.a);
}

export function listaDeIds(ids: number[]): string {
  return ids.map((id) => `#${id}`).join(', ');
}

/** Where a notice went and where it will go. */
export function resumoEntrega(a: AvisoGeralView): string {
  const tarefas = (ids: number[]) => formatarLista(ids.map((id) => `#${id}`));
  const partes: string[] = [];
  if (a.entregue.length) partes.push(T('avisoColado', { lista: tarefas(a.entregue) }));
  if (a.pendentes.length) partes.push(T('avisoDepois', { lista: tarefas(a.pendentes), n: a.pendentes.length }));
  partes.push(T('avisoGuardado'));
  return partes.join('; ');
}

export function usoLongo(r: RecursoView, agora: number): boolean {
  return !!r.usando && agora - r.usando.desde >= USO_LONGO_S;
}

export function filaDoRecurso(r: RecursoView, missao: number | null): string {
  return r.fila.map((f) => quemUsa(f.missao, f.tarefa, missao)).join(', ');
}

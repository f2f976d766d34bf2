import type { TaskView, TipoTarefa } from '../ipc/tipos';
import { textoComum } from '../i18n/textos-comuns';

export function mesmoNome(a: string, b: string): boolean {
  return a.trim().toLowerCase() === b.trim().toLowerCase();
}

/** Project types take the place of global types of the same name; the rest are appended. */
export function mesclarTipos(globais: TipoTarefa[], doProjeto?: TipoTarefa[] | null): TipoTarefa[] {
  if (!doProjeto?.length) return globais;
  const mesclados = globais.map((g) => doProjeto.find((p) => mesmoNome(p.nome, g.nome)) ?? g);
  const novos = doProjeto.filter((p) => !globais.some((g) => mesmoNome(g.nome, p.nome)));
  return [...mesclados, ...novos];
}

export function validarTipos(tipos: TipoTarefa[]): string | null {
  for (let i = 0; i < tipos.length; i++) {
    const nome = tipos[i].nome;
    if (!nome.trim()) return textoComum('tipoNomeVazio', { n: i + 1 });
    if (tipos.slice(0, i).some((t) => mesmoNome(t.nome, nome))) return textoComum('tipoNomeRepetido', { nome });
  }
  return null;
}

export function tipoPersonalizado(tarefa: TaskView, tipos: TipoTarefa[]): boolean {
  if (!tarefa.tipo) return false;
  const tipo = tipos.find((t) => mesmoNome(t.nome, tarefa.tipo!));
  if (!tipo) return true;
  return (
    tarefa.agente !== tipo.agente ||
    (tarefa.modelo ?? null) !== (tipo.modelo ?? null) ||
    (tarefa.esforco ?? null) !== (tipo.esforco ?? null)
  );
}

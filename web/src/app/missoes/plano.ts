import { mesclarTipos, mesmoNome } from '../ajudantes/tipos-tarefa';
import type { MaestroConfigView, Recurso, TaskView, TipoTarefa } from '../ipc/tipos';
import { AGENTES_MISSAO } from './rotulos';
import { textoMissao as T } from './textos-missao';

/** The first problem of a plan, worded as the back end's own plan checks word it. */
export function validarPlano(tarefas: TaskView[]): string | null {
  if (!tarefas.length) return T('planoSemTarefa');
  const vistos = new Set<number>();
  for (const t of tarefas) {
    if (t.id < 1) return T('tarefaId0');
    if (vistos.has(t.id)) return T('idRepetido', { id: t.id });
    if (!t.titulo.trim()) return T('tituloVazio', { id: t.id });
    vistos.add(t.id);
  }
  for (const t of tarefas) {
    const dep = t.depende_de.find((d) => !vistos.has(d));
    if (dep !== undefined) return T('dependenciaInexistente', { id: t.id, dep });
  }
  const ciclo = acharCiclo(tarefas);
  return ciclo ? T('ciclo', { caminho: ciclo.join(' → ') }) : null;
}

/** A dependency cycle as the path that closes it (1 → 2 → 1), or null. */
export function acharCiclo(tarefas: TaskView[]): number[] | null {
  const porId = new Map(tarefas.map((t) => [t.id, t]));
  const cor = new Map<number, 'cinza' | 'preta'>();
  const caminho: number[] = [];
  const visitar = (id: number): number[] | null => {
    cor.set(id, 'cinza');
    caminho.push(id);
    for (const d of porId.get(id)!.depende_de) {
      if (!porId.has(d) || cor.get(d) === 'preta') continue;
      if (cor.get(d) === 'cinza') return [...caminho.slice(caminho.indexOf(d)), d];
      const achado = visitar(d);
      if (achado) return achado;
    }
    caminho.pop();
    cor.set(id, 'preta');
    return null;
  };
  for (const t of tarefas) {
    if (cor.has(t.id)) continue;
    const achado = visitar(t.id);
    if (achado) return achado;
  }
  return null;
}

/** What decides whether the stored plan differs from an edited one; type, model, order and the like do not. */
export function chaveDoPlano(tarefas: TaskView[]): string {
  return JSON.stringify(tarefas.map((t) => [
    t.id, t.titulo.trim(), t.descricao, t.agente, t.depende_de, t.area.filter((a) => a.trim()), t.aceite?.trim() ? t.aceite : null,
  ]));
}

export function numerar(tarefas: TaskView[]): TaskView[] {
  return tarefas.map((t, i) => ({ ...t, ordem: i + 1 }));
}

/** The fields a task added in the editor carries; the back end reads the rest as their defaults. */
type CamposDeTarefaNova = 'id' | 'ordem' | 'titulo' | 'descricao' | 'agente' | 'depende_de' | 'area' | 'aceite' |
  'estado' | 'branch' | 'worktree' | 'painel' | 'resumo' | 'motivo' | 'commits' | 'vivo';

/** A task added in the editor carries only the fields a new task has; the back end fills the rest. */
export function novaTarefa(tarefas: TaskView[]): TaskView {
  const nova: Pick<TaskView, CamposDeTarefaNova> = {
    id: tarefas.reduce((m, t) => Math.max(m, t.id), 0) + 1, ordem: 0, titulo: '', descricao: '',
    agente: tarefas.at(-1)?.agente ?? 'claude', depende_de: [], area: [], aceite: null, estado: 'aguardando',
    branch: null, worktree: null, painel: null, resumo: null, motivo: null, commits: [], vivo: false,
  };
  return nova as TaskView;
}

export interface Removida { tarefa: TaskView; posicao: number; dependentes: number[]; }

export function remover(tarefas: TaskView[], i: number): { lista: TaskView[]; removida: Removida } {
  const tirada = tarefas[i];
  const dependentes = tarefas.filter((t) => t.depende_de.includes(tirada.id)).map((t) => t.id);
  const lista = tarefas.filter((_, j) => j !== i)
    .map((t) => (t.depende_de.includes(tirada.id) ? { ...t, depende_de: t.depende_de.filter((d) => d !== tirada.id) } : t));
  return { lista, removida: { tarefa: tirada, posicao: i, dependentes } };
}

/** Undoes a removal into the current plan; null when a task with that id came back meanwhile. */
export function devolver(tarefas: TaskView[], r: Removida): TaskView[] | null {
  const id = r.tarefa.id;
  if (tarefas.some((t) => t.id === id)) return null;
  const ids = new Set(tarefas.map((t) => t.id));
  const lista = tarefas.map((t) => (r.dependentes.includes(t.id) && !t.depende_de.includes(id)
    ? { ...t, depende_de: [...t.depende_de, id] } : t));
  const devolvida = { ...r.tarefa, depende_de: r.tarefa.depende_de.filter((d) => ids.has(d)) };
  lista.splice(Math.min(r.posicao, lista.length), 0, devolvida);
  return lista;
}

export function mover<T>(lista: T[], de: number, para: number): T[] | null {
  if (para < 0 || para >= lista.length || para === de) return null;
  const nova = [...lista];
  const [item] = nova.splice(de, 1);
  nova.splice(para, 0, item);
  return nova;
}

export function resumoExecucao(tarefas: TaskView[]): string {
  const agentes = AGENTES_MISSAO
    .map((a) => ({ a, n: tarefas.filter((t) => t.agente === a.kind).length }))
    .filter((x) => x.n > 0)
    .map((x) => `${x.n} ${x.a.label}`)
    .join(', ');
  return T('resumoExecucao', { n: tarefas.length, agentes });
}

// ---- task types ----

export function tiposDoPlano(config: MaestroConfigView | null): TipoTarefa[] {
  return config ? mesclarTipos(config.global.tipos, config.projeto?.tipos) : [];
}

export function opcoesTipo(tarefa: TaskView, tipos: TipoTarefa[]): string[] {
  const nomes = tipos.map((t) => t.nome);
  return tarefa.tipo && !tipos.some((t) => mesmoNome(t.nome, tarefa.tipo!)) ? [...nomes, tarefa.tipo] : nomes;
}

export function escolherTipo(tarefa: TaskView, nome: string, tipos: TipoTarefa[]): TaskView {
  const tipo = nome ? tipos.find((t) => mesmoNome(t.nome, nome)) : undefined;
  if (!tipo) return { ...tarefa, tipo: null };
  return { ...tarefa, tipo: tipo.nome, agente: tipo.agente, modelo: tipo.modelo ?? null, esforco: tipo.esforco ?? null };
}

// ---- shared resources ----

const NOME_RECURSO = /^[a-z0-9-]{1,40}$/;

export type MudancaRecurso = { nome: string } | { descricao: string } | { simultaneas: string | number };

export type ResultadoRecurso =
  | { erroNome: string }
  | { erroSim: string }
  | { recursos: Recurso[]; tarefas: TaskView[] | null };

/** Checks one field's change of row i; a refused value changes nothing. */
export function mudarRecurso(recursos: Recurso[], tarefas: TaskView[], i: number, mudanca: MudancaRecurso): ResultadoRecurso {
  const atual = recursos[i];
  let novo: Recurso = atual;
  if ('nome' in mudanca) {
    if (!NOME_RECURSO.test(mudanca.nome)) return { erroNome: T('recursoNomeInvalido') };
    if (recursos.some((r, j) => j !== i && r.nome === mudanca.nome)) return { erroNome: T('recursoRepetido') };
    novo = { ...atual, nome: mudanca.nome };
  } else if ('simultaneas' in mudanca) {
    const texto = String(mudanca.simultaneas).trim();
    const n = Number(texto);
    if (!texto || !Number.isInteger(n) || n < 1) return { erroSim: T('recursoSimultaneasInvalido') };
    novo = { ...atual, simultaneas: n };
  } else {
    novo = { ...atual, descricao: mudanca.descricao };
  }
  const lista = recursos.map((r, j) => (j === i ? novo : r));
  const renomeado = novo.nome !== atual.nome && tarefas.some((t) => t.recursos?.includes(atual.nome));
  return {
    recursos: lista,
    tarefas: renomeado
      ? tarefas.map((t) => (t.recursos?.includes(atual.nome) ? { ...t, recursos: t.recursos.map((n) => (n === atual.nome ? novo.nome : n)) } : t))
      : null,
  };
}

export function acrescentarRecurso(recursos: Recurso[]): Recurso[] {
  const existe = (nome: string) => recursos.some((r) => r.nome === nome);
  let nome = 'recurso';
  for (let n = 2; existe(nome); n++) nome = `recurso-${n}`;
  return [...recursos, { nome, descricao: '', simultaneas: 2 }];
}

export function removerRecurso(recursos: Recurso[], tarefas: TaskView[], i: number): { recursos: Recurso[]; tarefas: TaskView[] } {
  const nome = recursos[i].nome;
  return {
    recursos: recursos.filter((_, j) => j !== i),
    tarefas: tarefas.map((t) => (t.recursos?.includes(nome) ? { ...t, recursos: t.recursos.filter((n) => n !== nome) } : t)),
  };
}

export function nomeAnexo(caminho: string): string {
  return caminho.split(/[/\\]/).pop() || caminho;
}

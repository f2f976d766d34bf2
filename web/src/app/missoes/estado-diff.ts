import { computed, signal } from '@angular/core';
import type { IpcService } from '../ipc/ipc.service';
import type { DiffSummary, FileDiff, MissionView } from '../ipc/tipos';
import { analisarDiff } from './diff';
import { textoMissao as T } from './textos-missao';

export interface FonteDiff { mission: number; task?: number; }

/** One summary and one file at a time; a newer request always wins and a late answer is dropped. */
export class EstadoDiff {
  readonly diff = signal<DiffSummary | null>(null);
  readonly erro = signal<string | null>(null);
  readonly atual = signal<string | null>(null);
  readonly arquivo = signal<FileDiff | null>(null);
  readonly linhas = computed(() => analisarDiff(this.arquivo()?.texto ?? ''));
  private versao = 0;
  private fonte: FonteDiff | null = null;

  constructor(private readonly ipc: IpcService) {}

  async carregar(fonte: FonteDiff): Promise<void> {
    this.fonte = fonte;
    const v = ++this.versao;
    this.erro.set(null);
    this.arquivo.set(null);
    try {
      const d = fonte.task !== undefined ? await this.ipc.taskDiff(fonte.mission, fonte.task) : await this.ipc.missionDiff(fonte.mission);
      if (v !== this.versao) return;
      this.diff.set(d);
      if (d.arquivos.length) await this.abrir(d.arquivos[0].path);
    } catch (e) {
      if (v === this.versao) this.erro.set(String(e));
    }
  }

  async abrir(path: string): Promise<void> {
    const fonte = this.fonte;
    if (!fonte) return;
    const v = ++this.versao;
    this.atual.set(path);
    try {
      const f = fonte.task !== undefined
        ? await this.ipc.taskDiffFile(fonte.mission, fonte.task, path)
        : await this.ipc.missionDiffFile(fonte.mission, path);
      if (v === this.versao) this.arquivo.set(f);
    } catch (e) {
      if (v === this.versao) this.erro.set(String(e));
    }
  }
}

export function tituloConflito(m: MissionView): string {
  const c = m.conflito;
  if (c?.etapa === 'final') return T('conflitoAoLevar', { base: m.base_branch || T('branchBase') });
  const t = m.tarefas.find((x) => x.id === c?.tarefa);
  return t ? T('conflitoAoJuntar', { id: t.id, titulo: t.titulo }) : T('conflitoConsolidacao');
}

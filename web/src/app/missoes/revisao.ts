import { computed, Signal, signal } from '@angular/core';
import type { IpcService } from '../ipc/ipc.service';
import { pedeConfirmarAprovacao, pedeDescartarDependentes } from '../ipc/reconhecedores';
import type { MissionView, TaskView } from '../ipc/tipos';
import type { AnfitriaoMissao } from './estado-missao';
import { Ocupado } from './ocupado';
import { seloAceite } from './rotulos';
import { textoMissao as T } from './textos-missao';

export interface Pergunta {
  titulo: string;
  mensagem: string;
  rotulo: string;
  perigo?: boolean;
  acao: () => Promise<unknown>;
}

export interface AnfitriaoRevisao extends AnfitriaoMissao {
  confirming(aberta: boolean): void;
}

export type Vista = 'terminal' | 'diff';

/** Judging one finished task: approve, request changes, run its acceptance again, discard, undo an approval. */
export class EstadoRevisao {
  readonly vista = signal<Vista>('terminal');
  readonly ajustando = signal(false);
  readonly comentario = signal('');
  readonly aceite = signal('');
  readonly ocupado = new Ocupado();
  readonly pergunta = signal<Pergunta | null>(null);
  private tarefaVista: number | null = null;

  constructor(
    private readonly ipc: IpcService,
    readonly missao: Signal<MissionView>,
    readonly tarefa: Signal<TaskView>,
    private readonly host: AnfitriaoRevisao,
  ) {}

  readonly fonte = computed(() => ({ mission: this.missao().id, task: this.tarefa().id }));
  readonly selo = computed(() => seloAceite(this.tarefa()));

  /** Another task resets the form and the question; a new version of the same task keeps them. */
  aoMudarTarefa(): void {
    const t = this.tarefa();
    if (t.id === this.tarefaVista) return;
    this.tarefaVista = t.id;
    this.ajustando.set(false);
    this.comentario.set('');
    this.aceite.set(t.aceite ?? '');
    this.fecharPergunta();
  }

  private async acao(chamada: () => Promise<MissionView>, pergunta?: (texto: string) => Pergunta | null): Promise<boolean> {
    let ok = false;
    await this.ocupado.rodar(async () => {
      this.host.changed(await chamada());
      ok = true;
    }, (texto) => {
      const p = pergunta?.(texto);
      if (p) this.perguntar(p);
      else this.host.failed(texto);
    });
    return ok;
  }

  private aprovarForcado = () => this.acao(() => this.ipc.taskApprove(this.missao().id, this.tarefa().id, true));

  aprovar(): Promise<boolean> | void {
    const resultado = this.tarefa().aceite_resultado;
    if (resultado === 'falhou' || resultado === 'interrompido') {
      this.perguntar({
        titulo: resultado === 'falhou' ? T('aceiteFalhouTitulo') : T('aceiteInterrompidoTitulo'),
        mensagem: T('aprovarMesmoFalhou'), rotulo: T('aprovarMesmoAssim'), acao: this.aprovarForcado,
      });
      return;
    }
    return this.acao(() => this.ipc.taskApprove(this.missao().id, this.tarefa().id, false), (texto) => (pedeConfirmarAprovacao(texto)
      ? { titulo: T('aceiteFalhouTitulo'), mensagem: texto, rotulo: T('aprovarMesmoAssim'), acao: this.aprovarForcado }
      : null));
  }

  descartar(): void {
    const ids = () => [this.missao().id, this.tarefa().id] as const;
    this.perguntar({
      titulo: T('descartarTitulo', { id: this.tarefa().id }), mensagem: T('descartarMensagem'), rotulo: T('descartar'), perigo: true,
      acao: () => this.acao(() => this.ipc.taskDiscard(...ids(), false), (texto) => (pedeDescartarDependentes(texto)
        ? {
          titulo: T('descartarDependentes'), mensagem: texto, rotulo: T('descartarTodas'), perigo: true,
          acao: () => this.acao(() => this.ipc.taskDiscard(...ids(), true)),
        }
        : null)),
    });
  }

  desfazer(): Promise<boolean> {
    return this.acao(() => this.ipc.taskUnapprove(this.missao().id, this.tarefa().id));
  }

  async rodarAceite(): Promise<void> {
    const aceite = this.aceite().trim();
    if (!aceite) return;
    const { id } = this.missao();
    const tarefa = this.tarefa().id;
    if (aceite !== (this.tarefa().aceite ?? '').trim() && !(await this.acao(() => this.ipc.taskSetAcceptance(id, tarefa, aceite)))) return;
    if (!(await this.acao(() => this.ipc.taskRunAcceptance(id, tarefa)))) return;
    this.vista.set('terminal');
    const painel = this.tarefa().painel;
    if (painel) this.host.reiniciarPainel(painel);
  }

  abrirAjuste(): void {
    this.ajustando.set(true);
  }

  async enviarAjuste(): Promise<void> {
    const comentario = this.comentario().trim();
    if (!comentario) return;
    if (!(await this.acao(() => this.ipc.taskRequestChanges(this.missao().id, this.tarefa().id, comentario)))) return;
    this.ajustando.set(false);
    this.comentario.set('');
    this.vista.set('terminal');
  }

  vscode(): void {
    const worktree = this.tarefa().worktree;
    if (worktree) this.ipc.openInVscodePath(worktree, null, null).catch((e) => this.host.failed(String(e)));
  }

  perguntar(p: Pergunta): void {
    this.pergunta.set(p);
    this.host.confirming(true);
  }

  fecharPergunta(): void {
    if (!this.pergunta()) return;
    this.pergunta.set(null);
    this.host.confirming(false);
  }

  async confirmar(): Promise<void> {
    const p = this.pergunta();
    this.fecharPergunta();
    await p?.acao();
  }
}

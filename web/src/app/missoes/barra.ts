import { computed, Signal, signal } from '@angular/core';
import { ordenarConsolidacao, pendenciaRevisao } from '../ajudantes/consolidacao';
import type { IpcService } from '../ipc/ipc.service';
import { faltaAceiteFinal } from '../ipc/reconhecedores';
import type { Mantido, MissionView } from '../ipc/tipos';
import type { Contrato } from './estado-missao';
import { Ocupado } from './ocupado';
import { textoMissao as T } from './textos-missao';

export interface AnfitriaoBarra extends Contrato {
  confirming(aberta: boolean): void;
  /** Gives the final-acceptance field the focus after the next render. */
  focarAceite(): void;
}

const SEM_PROGRESSO_PROPRIO = new Set(['consolidando', 'voltando', 'levando', 'limpando']);

export function baseDe(m: MissionView): string {
  return m.base_branch || T('baseGenerica');
}

/** The mission bar's order, progress, consolidation start, final-acceptance request and cleanup. */
export class EstadoBarra {
  readonly ocupado = new Ocupado();
  readonly pendente = signal<string | null>(null);
  readonly pedindoAceite = signal(false);
  readonly aceite = signal('');
  readonly erroAceite = signal<string | null>(null);
  readonly confirmandoLimpeza = signal(false);
  readonly removendo = signal<Mantido | null>(null);

  constructor(private readonly ipc: IpcService, readonly missao: Signal<MissionView>, private readonly host: AnfitriaoBarra) {}

  readonly ordem = computed(() => {
    const tarefas = this.missao().tarefas;
    return ordenarConsolidacao(tarefas).map((id) => tarefas.find((t) => t.id === id)!);
  });
  readonly motivo = computed(() => pendenciaRevisao(this.missao().tarefas));
  /** Again after landing while a clean-up kept something: what kept it may be gone. */
  readonly podeLimpar = computed(() => {
    const m = this.missao();
    return m.estado === 'cancelada' || (m.estado === 'concluida' && (!m.limpeza || m.limpeza.mantidos.length > 0));
  });
  readonly podeRemover = computed(() => ['concluida', 'cancelada'].includes(this.missao().estado));

  readonly progressoPendente = computed(() => (SEM_PROGRESSO_PROPRIO.has(this.missao().estado) ? null : this.pendente()));

  private async acao(chamada: () => Promise<MissionView>, rotulo: string, erro?: (texto: string) => boolean): Promise<boolean> {
    if (this.ocupado.ativo()) return false;
    this.pendente.set(rotulo);
    let ok = false;
    await this.ocupado.rodar(async () => {
      this.host.changed(await chamada());
      ok = true;
    }, (texto) => {
      if (!erro?.(texto)) this.host.failed(texto);
    });
    this.pendente.set(null);
    return ok;
  }

  async consolidar(): Promise<void> {
    if (!this.missao().aceite_final?.trim()) {
      this.abrirPedido();
      return;
    }
    await this.acao(() => this.ipc.missaoConsolidar(this.missao().id), T('consolidandoReticencias'), (texto) => {
      if (!faltaAceiteFinal(texto)) return false;
      this.abrirPedido();
      return true;
    });
  }

  abrirPedido(): void {
    this.aceite.set(this.missao().aceite_final ?? '');
    this.erroAceite.set(null);
    this.pedindoAceite.set(true);
    this.host.confirming(true);
    this.host.focarAceite();
  }

  fecharPedido(): void {
    if (!this.pedindoAceite()) return;
    this.pedindoAceite.set(false);
    this.host.confirming(false);
  }

  async gravarEConsolidar(): Promise<void> {
    const aceite = this.aceite().trim();
    if (!aceite || this.ocupado.ativo()) return;
    this.erroAceite.set(null);
    const id = this.missao().id;
    const gravou = await this.acao(() => this.ipc.missaoAceiteFinal(id, aceite), T('consolidandoReticencias'), (texto) => {
      this.erroAceite.set(texto);
      return true;
    });
    if (!gravou) return;
    this.fecharPedido();
    await this.acao(() => this.ipc.missaoConsolidar(id), T('consolidandoReticencias'));
  }

  pedirLimpeza(): void {
    this.confirmandoLimpeza.set(true);
    this.host.confirming(true);
  }

  fecharLimpeza(): void {
    if (!this.confirmandoLimpeza()) return;
    this.confirmandoLimpeza.set(false);
    this.host.confirming(false);
  }

  async limpar(): Promise<void> {
    this.fecharLimpeza();
    await this.acao(() => this.ipc.missionCleanup(this.missao().id), T('limpandoReticencias'));
  }

  pedirRemocao(kept: Mantido): void {
    this.removendo.set(kept);
    this.host.confirming(true);
  }

  fecharRemocao(): void {
    if (!this.removendo()) return;
    this.removendo.set(null);
    this.host.confirming(false);
  }

  async remover(): Promise<void> {
    const kept = this.removendo();
    if (!kept) return;
    this.fecharRemocao();
    await this.acao(() => this.ipc.missionRemoveWorktree(this.missao().id, kept.caminho), T('removendoReticencias'));
  }
}

const NOMEADOS = 10;

/** The files a kept worktree's removal loses, the first ones by name. */
export function perdidos(arquivos: readonly string[]): string {
  const nomes = arquivos.slice(0, NOMEADOS).join(', ');
  return arquivos.length > NOMEADOS ? T('eMais', { nomes, n: arquivos.length - NOMEADOS }) : nomes;
}

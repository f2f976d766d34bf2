import { inject, Injectable, signal } from '@angular/core';
import { armazenamentoLocal } from '../ajudantes/armazenamento';
import { IpcService } from '../ipc/ipc.service';
import type { Agrupar, Filtro, RelatorioUso } from '../ipc/tipos';
import type { Moeda } from '../i18n/formatar';
import { gravarMoeda, intervaloDoPeriodo, lerMoeda, Periodo, valorEmMoeda } from './medidas';

/** The usage screen's filters, its last report and the ingestion that precedes it. */
@Injectable()
export class EstadoUso {
  private readonly ipc = inject(IpcService);
  /** The clock of the period's "now"; tests set their own. */
  agora: () => number = () => Date.now();

  readonly periodo = signal<Periodo>('7d');
  readonly dataDe = signal('');
  readonly dataAte = signal('');
  readonly projeto = signal<number | null>(null);
  readonly missao = signal<number | null>(null);
  readonly provedor = signal<string | null>(null);
  readonly agrupar = signal<Agrupar>('projeto');
  readonly moeda = signal<Moeda>(lerMoeda(armazenamentoLocal()));
  readonly rel = signal<RelatorioUso | null>(null);
  readonly novos = signal<number | null>(null);
  readonly avisos = signal<string[]>([]);
  readonly erro = signal<string | null>(null);
  readonly ocupado = signal(false);
  readonly precosAberto = signal(false);
  private pedido = 0;

  /** The report's filter, or null while a custom period lacks a date. */
  filtro(): Filtro | null {
    const intervalo = intervaloDoPeriodo(this.periodo(), this.agora(), this.dataDe(), this.dataAte());
    if (!intervalo) return null;
    return { ...intervalo, projeto: this.projeto(), missao: this.missao(), provedor: this.provedor(), agrupar: this.agrupar() };
  }

  /** Reads the agents' logs, then the report; only a refresh the user asked for shows its count. */
  async atualizar(pedidoPeloUsuario: boolean): Promise<void> {
    this.ocupado.set(true);
    try {
      const r = await this.ipc.usoIngerir();
      this.avisos.set(r.erros);
      if (pedidoPeloUsuario) this.novos.set(r.novos);
    } catch (e) {
      this.avisos.set([String(e)]);
    }
    this.ocupado.set(false);
    await this.carregar();
  }

  /** The report for the current filter; an answer overtaken by a newer request is dropped. */
  async carregar(): Promise<void> {
    const filtro = this.filtro();
    if (!filtro) return;
    const meu = ++this.pedido;
    try {
      const rel = await this.ipc.usoRelatorio(filtro);
      if (meu !== this.pedido) return;
      this.rel.set(rel);
      this.erro.set(null);
    } catch (e) {
      if (meu === this.pedido) this.erro.set(String(e));
    }
  }

  /** A filter changed: keep it and ask for the report at once. */
  mudar(aplicar: () => void): Promise<void> {
    aplicar();
    return this.carregar();
  }

  alternarMoeda(): void {
    const nova: Moeda = this.moeda() === 'brl' ? 'usd' : 'brl';
    this.moeda.set(nova);
    gravarMoeda(armazenamentoLocal(), nova);
  }

  valor(usd: number): string {
    return valorEmMoeda(usd, this.moeda(), this.rel()?.cotacao ?? 0);
  }
}

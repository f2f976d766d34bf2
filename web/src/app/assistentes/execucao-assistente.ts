import { computed, signal } from '@angular/core';
import type { IpcService } from '../ipc/ipc.service';
import type { TerminalsService } from '../terminais/terminals.service';

/** One run of an assistant's own command: its pane, the folder it runs in once started, and, once it ended, its exit code. */
export interface Rodada {
  id: string;
  acao: string;
  pane: string;
  pasta: string | null;
  codigo: number | null;
}

export type AoTerminar = (rodada: Rodada, codigo: number) => void | Promise<void>;

const comoTexto = (e: unknown) => (typeof e === 'string' ? e : e instanceof Error ? e.message : String(e));

/**
 * Runs one assistant command at a time (install, sign in, confirm its folder)
 * in the pane "assistente-<id>-<acao>", tells its owner how it ended, and ends
 * it when the owner closes it or goes away.
 */
export class ExecucaoAssistente {
  readonly rodando = signal<Rodada | null>(null);
  readonly terminalPronto = signal(false);
  readonly iniciando = signal(false);
  readonly erro = signal<string | null>(null);
  readonly ocupado = computed(() => this.iniciando() || (this.rodando() !== null && this.rodando()!.codigo === null));
  private encerrada = false;
  private solto: (() => void) | null = null;

  constructor(
    private readonly ipc: IpcService,
    private readonly terminais: TerminalsService,
    private readonly aoTerminar: AoTerminar,
  ) {}

  async executar(id: string, acao: string): Promise<boolean> {
    if (this.ocupado()) return false;
    this.iniciando.set(true);
    this.erro.set(null);
    this.soltar();
    const pane = `assistente-${id}-${acao}`;
    // A widget left from an earlier run would show that run's output first.
    this.terminais.dispose(pane);
    this.terminalPronto.set(false);
    this.rodando.set({ id, acao, pane, pasta: null, codigo: null });
    // Still this start's run, though the owner may have marked its exit: a
    // short run can end before its start is answered.
    const aindaEsta = () => this.rodando()?.pane === pane;
    try {
      const sair = await this.ipc.onExit(pane, (codigo) => void this.terminou(pane, codigo));
      if (this.encerrada || !aindaEsta()) void sair();
      else this.solto = () => void sair();
      const { pasta } = await this.ipc.assistenteExecutar(id, acao);
      if (this.encerrada) {
        this.ipc.assistenteEncerrar(pane).catch(() => undefined);
      } else if (aindaEsta()) {
        this.rodando.update((r) => (r ? { ...r, pasta } : r));
        this.terminalPronto.set(true);
      }
      return true;
    } catch (e) {
      this.soltar();
      this.rodando.set(null);
      this.terminalPronto.set(false);
      this.terminais.dispose(pane);
      this.erro.set(comoTexto(e));
      return false;
    } finally {
      this.iniciando.set(false);
    }
  }

  private async terminou(pane: string, codigo: number): Promise<void> {
    const rodada = this.rodando();
    if (rodada?.pane !== pane) return;
    this.soltar();
    await this.aoTerminar(rodada, codigo);
  }

  /** Keeps the ended run on screen with its code; it no longer counts as busy. */
  marcarSaida(codigo: number): void {
    const rodada = this.rodando();
    if (rodada) this.rodando.set({ ...rodada, codigo });
  }

  /** Forgets a run whose process already ended. */
  descartar(): void {
    const rodada = this.rodando();
    this.rodando.set(null);
    this.terminalPronto.set(false);
    if (rodada) this.terminais.dispose(rodada.pane);
  }

  /** Ends the current run's process and forgets the run. */
  fechar(): void {
    const rodada = this.rodando();
    this.rodando.set(null);
    this.terminalPronto.set(false);
    this.soltar();
    if (!rodada) return;
    this.ipc.assistenteEncerrar(rodada.pane).catch(() => undefined);
    this.terminais.dispose(rodada.pane);
  }

  /** The owner is going: end what runs now, and whatever a start under way brings. */
  sair(): void {
    this.encerrada = true;
    this.soltar();
    const rodada = this.rodando();
    if (!rodada) return;
    if (!this.iniciando()) this.ipc.assistenteEncerrar(rodada.pane).catch(() => undefined);
    this.terminais.dispose(rodada.pane);
  }

  private soltar(): void {
    const sair = this.solto;
    this.solto = null;
    sair?.();
  }
}

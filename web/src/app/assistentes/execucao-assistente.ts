import { computed, signal } from '@angular/core';
import type { IpcService } from '../ipc/ipc.service';
import type { TerminalsService } from '../terminais/terminals.service';

/**
 * One run of an assistant's own command: which start of its owner it is, its
 * pane, the folder it runs in once started, and whether it ended, with its
 * exit code unless the user ended it.
 */
export interface Rodada {
  vez: number;
  id: string;
  acao: string;
  pane: string;
  pasta: string | null;
  acabou: boolean;
  codigo: number | null;
}

/** `codigo` is null for a run the user ended from the screen. */
export type AoTerminar = (rodada: Rodada, codigo: number | null) => void | Promise<void>;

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
  readonly ocupado = computed(() => this.iniciando() || (this.rodando() !== null && !this.rodando()!.acabou));
  private encerrada = false;
  private solto: (() => void) | null = null;
  private vezes = 0;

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
    const vez = ++this.vezes;
    this.rodando.set({ vez, id, acao, pane, pasta: null, acabou: false, codigo: null });
    // Still this start's run, though the owner may have marked its exit: a
    // short run can end before its start is answered.
    const aindaEsta = () => this.rodando()?.vez === vez;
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

  /**
   * Ends the live run's process on the user's word (an agent that signs in
   * inside its own session goes on until it is left) and tells the owner as
   * of any end, without an exit code.
   */
  async encerrar(): Promise<void> {
    const rodada = this.rodando();
    if (!rodada || rodada.acabou || this.iniciando()) return;
    this.soltar();
    this.marcarSaida(null);
    await this.ipc.assistenteEncerrar(rodada.pane).catch(() => undefined);
    if (this.naTela(rodada)) await this.aoTerminar(rodada, null);
  }

  /**
   * Whether `rodada` is still the run on screen, ended or not: a word on it
   * that comes late (its sign-in judged) belongs to no later run of its pane.
   */
  naTela(rodada: Rodada): boolean {
    return this.rodando()?.vez === rodada.vez;
  }

  /** Keeps the ended run on screen with its code; it no longer counts as busy. */
  marcarSaida(codigo: number | null): void {
    const rodada = this.rodando();
    if (rodada) this.rodando.set({ ...rodada, acabou: true, codigo });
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

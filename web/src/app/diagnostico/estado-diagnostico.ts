import { inject, Injectable, signal } from '@angular/core';
import { AREA_TRANSFERENCIA } from '../inicio/tokens';
import { IpcService } from '../ipc/ipc.service';
import type { ProcessoSobrando, ProjetoDiagnostico, RelatorioDiagnostico } from '../ipc/tipos';
import { TerminalsService } from '../terminais/terminals.service';
import { textoDiagnostico as T } from './textos-diagnostico';

/** The "Open project" value: its name (empty when it has none) and pane count, or "none". */
export function linhaDoProjeto(p: ProjetoDiagnostico): string {
  return p.aberto ? T('paineis', { nome: p.nome ?? '', n: p.paineis }) : T('nenhum');
}

/** What the leftover section shows: the listing's failure, "nothing", or the rows. */
export function secaoSobrando(d: RelatorioDiagnostico): 'erro' | 'vazio' | 'lista' {
  return d.erro_processos !== null ? 'erro' : d.sobrando.length === 0 ? 'vazio' : 'lista';
}

const comoTexto = (e: unknown) => (typeof e === 'string' ? e : e instanceof Error ? e.message : String(e));

/**
 * The diagnostics overlay's state: the last report, the refresh that may
 * replace it, ending a leftover after a confirmation, and the copy of the
 * redacted text. Answers overtaken by a newer refresh are dropped.
 */
@Injectable()
export class EstadoDiagnostico {
  private readonly ipc = inject(IpcService);
  private readonly terminais = inject(TerminalsService);
  private readonly copiarTexto = inject(AREA_TRANSFERENCIA);
  private seq = 0;

  readonly dados = signal<RelatorioDiagnostico | null>(null);
  readonly carregando = signal(false);
  readonly erro = signal<string | null>(null);
  readonly aviso = signal<string | null>(null);
  readonly textoManual = signal<string | null>(null);
  readonly confirmando = signal<ProcessoSobrando | null>(null);
  readonly encerrando = signal(false);

  async atualizar(erro: string | null = null): Promise<void> {
    const meu = ++this.seq;
    this.carregando.set(true);
    this.erro.set(erro);
    try {
      const relatorio = await this.ipc.diagnosticoColetar(this.terminais.telasVivas());
      if (meu === this.seq) this.dados.set(relatorio);
    } catch (e) {
      if (meu === this.seq) this.erro.set(T('falhaLer', { erro: comoTexto(e) }));
    } finally {
      if (meu === this.seq) this.carregando.set(false);
    }
  }

  async encerrar(sobra: ProcessoSobrando): Promise<void> {
    this.encerrando.set(true);
    this.erro.set(null);
    let recusa: string | null = null;
    try {
      await this.ipc.diagnosticoEncerrar(sobra.pid, sobra.inicio);
    } catch (e) {
      recusa = comoTexto(e);
    }
    this.encerrando.set(false);
    this.confirmando.set(null);
    await this.atualizar(recusa);
  }

  async copiar(): Promise<void> {
    this.aviso.set(null);
    this.textoManual.set(null);
    let texto: string;
    try {
      texto = await this.ipc.diagnosticoTexto(this.terminais.telasVivas());
    } catch (e) {
      this.erro.set(T('falhaMontar', { erro: comoTexto(e) }));
      return;
    }
    try {
      await this.copiarTexto(texto);
      this.aviso.set(T('copiado'));
    } catch {
      this.textoManual.set(texto);
      this.aviso.set(T('copiarManual'));
    }
  }
}

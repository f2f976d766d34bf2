import { computed, inject, Injectable, signal } from '@angular/core';
import { ExecucaoAssistente, Rodada } from '../assistentes/execucao-assistente';
import { julgarRodada, type Veredito } from '../assistentes/julgar-rodada';
import { IpcService } from '../ipc/ipc.service';
import type { AgentKind, Assistente } from '../ipc/tipos';
import { TerminalsService } from '../terminais/terminals.service';
import { textoIntroducao as T } from './textos-introducao';

export interface Conclusao { caminho: string; agente: AgentKind; }
export interface InstalacaoPedida { id: string; nome: string; comando: string; }

const comoTexto = (e: unknown) => (typeof e === 'string' ? e : e instanceof Error ? e.message : String(e));

/**
 * The introduction's three steps: the assistants with their installed state,
 * the runs that install one or sign in to it, and the choice of the first
 * project, which only an installed assistant lets through.
 */
@Injectable()
export class Introducao {
  private readonly ipc = inject(IpcService);
  readonly execucao = new ExecucaoAssistente(this.ipc, inject(TerminalsService), (r, c) => this.aoTerminar(r, c));

  readonly passo = signal<1 | 2 | 3>(1);
  readonly assistentes = signal<Assistente[]>([]);
  readonly confirmando = signal<InstalacaoPedida | null>(null);
  readonly naoAchou = signal(false);
  readonly erro = signal<string | null>(null);
  /** After a sign-in run ended and was judged: how it went, until the next run. */
  readonly entrou = signal<Veredito | null>(null);

  readonly podeContinuar = computed(() => this.assistentes().some((a) => a.instalado));
  readonly primeiro = computed(() => this.assistentes().find((a) => a.instalado) ?? null);
  readonly nomePrimeiro = computed(() => this.primeiro()?.nome ?? T('primeiroInstalado'));

  /** `deNovo`: the user checks again, perhaps after adding an assistant to a profile. */
  async ler(deNovo = false): Promise<void> {
    try {
      this.assistentes.set(await this.ipc.assistentesListar(deNovo));
    } catch (e) {
      this.erro.set(comoTexto(e));
    }
  }

  async iniciar(id: string, acao: string): Promise<void> {
    if (this.execucao.ocupado()) return;
    this.naoAchou.set(false);
    this.erro.set(null);
    this.entrou.set(null);
    if (!(await this.execucao.executar(id, acao))) this.erro.set(this.execucao.erro());
  }

  pedirInstalacao(a: Assistente): void {
    if (!a.comando || this.execucao.ocupado()) return;
    this.confirmando.set({ id: a.id, nome: a.nome, comando: a.comando });
  }

  confirmarInstalacao(): void {
    const pedida = this.confirmando();
    this.confirmando.set(null);
    if (pedida) void this.iniciar(pedida.id, 'instalar');
  }

  tentarDeNovo(): void {
    const r = this.execucao.rodando();
    if (!r) return;
    this.execucao.descartar();
    void this.iniciar(r.id, 'instalar');
  }

  fecharRodada(): void {
    this.execucao.fechar();
    this.entrou.set(null);
  }

  /** The assistant's name for the texts about its run, its id once it left the list. */
  nomeDe(id: string): string {
    return this.assistentes().find((a) => a.id === id)?.nome ?? id;
  }

  /** The manual install page of the run's assistant, "#" once it left the list. */
  urlManual(id: string): string {
    return this.assistentes().find((a) => a.id === id)?.url_manual ?? '#';
  }

  avancar(): void {
    if (this.passo() === 1) this.passo.set(2);
    else if (this.passo() === 2 && this.podeContinuar()) this.passo.set(3);
  }

  async escolherPasta(): Promise<Conclusao | null> {
    this.erro.set(null);
    try {
      const caminho = await this.ipc.pickFolder();
      return caminho ? this.terminar(caminho) : null;
    } catch (e) {
      this.erro.set(comoTexto(e));
      return null;
    }
  }

  async criarExemplo(): Promise<Conclusao | null> {
    this.erro.set(null);
    try {
      return this.terminar(await this.ipc.exemploCriar());
    } catch (e) {
      this.erro.set(comoTexto(e));
      return null;
    }
  }

  /** The user leaves: whatever runs now or starts later is ended. */
  sair(): void {
    this.execucao.sair();
  }

  private terminar(caminho: string): Conclusao | null {
    const primeiro = this.primeiro();
    if (!primeiro) {
      this.erro.set(T('instaleUm'));
      this.passo.set(2);
      return null;
    }
    this.execucao.fechar();
    return { caminho, agente: primeiro.agente };
  }

  private async aoTerminar(r: Rodada, codigo: number | null): Promise<void> {
    // A sign-in stays on screen saying whether it went through.
    if (r.acao === 'entrar') {
      this.execucao.marcarSaida(codigo);
      const [entrou] = await Promise.all([julgarRodada(r, codigo, (id) => this.ipc.limitesAtualizar(id)), this.ler()]);
      if (this.execucao.naTela(r)) this.entrou.set(entrou);
      return;
    }
    await this.ler();
    if (r.acao === 'instalar' && codigo !== 0) {
      this.execucao.marcarSaida(codigo);
      return;
    }
    this.execucao.descartar();
    if (r.acao === 'instalar') this.naoAchou.set(!this.assistentes().find((a) => a.id === r.id)?.instalado);
  }
}

import { inject, Injectable, signal } from '@angular/core';
import { ExecucaoAssistente, Rodada } from '../assistentes/execucao-assistente';
import { IpcService } from '../ipc/ipc.service';
import type { Assistente } from '../ipc/tipos';
import { TerminalsService } from '../terminais/terminals.service';
import { AtualizacaoLimites } from './estado-limites';
import { textoLimites as T } from './textos-limites';

export interface InstalacaoPendente { id: string; nome: string; comando: string; }

/**
 * The popover's runs of an agent's own command (sign in, confirm the meter's
 * folder, install): when one ends the agent is read again, and the run's
 * window says whether it went through; only an install that worked goes.
 */
@Injectable()
export class RodadasLimites {
  private readonly atualizacao = inject(AtualizacaoLimites);
  readonly execucao = new ExecucaoAssistente(inject(IpcService), inject(TerminalsService), (r, c) => this.aoTerminar(r, c));
  readonly confirmando = signal<InstalacaoPendente | null>(null);
  readonly aviso = signal<string | null>(null);

  iniciar(id: string, acao: 'entrar' | 'confiar' | 'instalar'): Promise<boolean> {
    this.aviso.set(null);
    this.atualizacao.erro.set(null);
    return this.execucao.executar(id, acao);
  }

  pedirInstalacao(a: Assistente): void {
    if (a.comando) this.confirmando.set({ id: a.id, nome: a.nome, comando: a.comando });
  }

  rodarInstalacao(): Promise<boolean> {
    const pendente = this.confirmando();
    this.confirmando.set(null);
    return pendente ? this.iniciar(pendente.id, 'instalar') : Promise.resolve(false);
  }

  cancelarInstalacao(): void {
    this.confirmando.set(null);
  }

  /** Closing the run's window ends its terminal; a sign-in or confirmation cut short is read again. */
  fecharJanela(): void {
    const rodada = this.execucao.rodando();
    this.execucao.fechar();
    this.aviso.set(null);
    if (rodada && !rodada.acabou && rodada.acao !== 'instalar') void this.atualizacao.atualizar(rodada.id);
  }

  sair(): void {
    this.execucao.sair();
  }

  private async aoTerminar(rodada: Rodada, codigo: number | null): Promise<void> {
    this.execucao.marcarSaida(codigo);
    const lista = await this.atualizacao.atualizar(rodada.id);
    const estado = lista?.find((l) => l.provedor === rodada.id)?.estado.tipo;
    const instalar = rodada.acao === 'instalar';
    const deuCerto = estado !== undefined && (instalar
      ? codigo === 0 && estado !== 'nao_instalado'
      : estado !== 'deslogada' && estado !== 'pasta_nao_confiavel');
    if (deuCerto && instalar) {
      this.execucao.descartar();
      this.aviso.set(null);
      return;
    }
    // A sign-in or confirmation keeps its window, saying how it went.
    if (deuCerto) this.aviso.set(T(rodada.acao === 'confiar' ? 'confirmouOk' : 'entrouOk'));
    else if (instalar) this.aviso.set(T(codigo === 0 ? 'instaladoNaoEncontrado' : 'naoDeuCerto'));
    else if (!lista) this.aviso.set(T('naoConsegui'));
    else this.aviso.set(T(rodada.acao === 'confiar' ? 'aindaSemConfirmacao' : 'aindaSemSessao'));
  }
}

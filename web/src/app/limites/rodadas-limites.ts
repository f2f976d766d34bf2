import { inject, Injectable, signal } from '@angular/core';
import { ExecucaoAssistente, Rodada } from '../assistentes/execucao-assistente';
import { julgarRodada, type Veredito } from '../assistentes/julgar-rodada';
import { IpcService } from '../ipc/ipc.service';
import type { Assistente, LimiteProvedor } from '../ipc/tipos';
import { TerminalsService } from '../terminais/terminals.service';
import { AtualizacaoLimites } from './estado-limites';
import { textoLimites as T } from './textos-limites';

export interface InstalacaoPendente { id: string; nome: string; comando: string; }

// A sign-in's or confirmation's result line, by how it was judged.
const AVISO_DO_VEREDITO: Readonly<Record<'entrar' | 'confiar', Record<Veredito, string>>> = {
  entrar: { sim: 'entrouOk', nao: 'aindaSemSessao', incerto: 'entrouIncerto', api: 'entrouPelaApi' },
  confiar: { sim: 'confirmouOk', nao: 'aindaSemConfirmacao', incerto: 'confirmouIncerto', api: 'confirmouOk' },
};

/**
 * The popover's runs of an agent's own command (sign in, confirm the meter's
 * folder, install): when one ends the agent is read again, and the run's
 * window says whether it went through, or that Morvik could not tell; only
 * an install that worked goes.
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
    // Read after any run, so the list shows where the agent stands now.
    const leitura = this.atualizacao.atualizar(rodada.id);
    const aviso = rodada.acao === 'instalar'
      ? avisoDaInstalacao(rodada.id, codigo, await leitura)
      : avisoDoVeredito(rodada.acao, await julgarRodada(rodada, codigo, () => leitura));
    // A word that comes late belongs to no later run of the pane.
    if (!this.execucao.naTela(rodada)) return;
    // Only an install that worked goes; any other run keeps its window, saying how it went.
    if (aviso === null) this.execucao.descartar();
    this.aviso.set(aviso);
  }
}

function avisoDoVeredito(acao: string, veredito: Veredito): string {
  return T(AVISO_DO_VEREDITO[acao === 'confiar' ? 'confiar' : 'entrar'][veredito]);
}

/** An install's result line: none when it worked, ending with 0 and leaving the agent found. */
function avisoDaInstalacao(id: string, codigo: number | null, lista: LimiteProvedor[] | null): string | null {
  const estado = lista?.find((l) => l.provedor === id)?.estado.tipo;
  if (codigo === 0 && estado !== undefined && estado !== 'nao_instalado') return null;
  return T(codigo === 0 ? 'instaladoNaoEncontrado' : 'naoDeuCerto');
}

import { computed, Signal, signal } from '@angular/core';
import type { IpcService } from '../ipc/ipc.service';
import type { MissionView } from '../ipc/tipos';
import { baseDe } from './barra';
import type { AnfitriaoRevisao, Vista } from './revisao';
import { Ocupado } from './ocupado';
import { textoMissao as T } from './textos-missao';

export type ResultadoAceiteFinal = 'nao_rodou' | 'interrompido' | 'passou' | 'falhou';

export function resultadoAceiteFinal(m: MissionView): ResultadoAceiteFinal {
  const c = m.consolidacao;
  if (!c || !c.aceite_rodou) return 'nao_rodou';
  if (c.aceite_codigo === null) return 'interrompido';
  return c.aceite_codigo === 0 ? 'passou' : 'falhou';
}

export function textoAceiteFinal(m: MissionView): string {
  switch (resultadoAceiteFinal(m)) {
    case 'nao_rodou': return T('aceiteFinalNaoRodou');
    case 'interrompido': return T('aceiteFinalInterrompido');
    case 'passou': return T('aceiteFinalPassou');
    default: {
      const codigo = m.consolidacao!.aceite_codigo;
      return m.consolidacao!.aceite_sem_saida ? T('aceiteFinalSemSaida', { codigo }) : T('aceiteFinalFalhou', { codigo });
    }
  }
}

/** The joined mission: its outcome, the target branch, landing, going back to review, changes and the final acceptance. */
export class EstadoConsolidacao {
  readonly vista = signal<Vista>('terminal');
  readonly ajustando = signal(false);
  readonly comentario = signal('');
  readonly aceite = signal('');
  readonly ocupado = new Ocupado();
  readonly confirmandoLevar = signal(false);
  readonly branches = signal<string[]>([]);
  readonly criandoBranch = signal(false);
  readonly nomeBranch = signal('');
  private aceiteVisto: string | null | undefined = undefined;

  constructor(private readonly ipc: IpcService, readonly missao: Signal<MissionView>, private readonly host: AnfitriaoRevisao) {}

  readonly fonte = computed(() => ({ mission: this.missao().id }));
  readonly base = computed(() => baseDe(this.missao()));
  readonly resultado = computed(() => resultadoAceiteFinal(this.missao()));
  readonly textoAceite = computed(() => textoAceiteFinal(this.missao()));
  readonly tarefasLevadas = computed(() => this.missao().tarefas.filter((t) => t.estado !== 'descartada').length);
  readonly pergunta = computed(() => {
    const base = this.base();
    return this.resultado() === 'passou'
      ? { titulo: T('levarTitulo', { base }), mensagem: T('levarRecapitulacao', { n: this.tarefasLevadas(), base }), rotulo: T('levarPara', { base }) }
      : { titulo: this.textoAceite(), mensagem: T('levarMensagem', { base }), rotulo: T('levarMesmoAssim') };
  });

  /** Each change of the stored final acceptance replaces what the field holds. */
  aoMudarMissao(): void {
    const m = this.missao();
    if (m.aceite_final !== this.aceiteVisto) {
      this.aceiteVisto = m.aceite_final;
      this.aceite.set(m.aceite_final ?? '');
    }
    if (m.estado === 'consolidada') void this.lerBranches(true);
  }

  private async lerBranches(limparSeFalhar: boolean): Promise<void> {
    try {
      this.branches.set(await this.ipc.missaoBranchesDestino(this.missao().id));
    } catch {
      if (limparSeFalhar) this.branches.set([]);
    }
  }

  private acao(chamada: () => Promise<MissionView>): Promise<MissionView | undefined> {
    return this.ocupado.rodar(async () => {
      const m = await chamada();
      this.host.changed(m);
      return m;
    }, (texto) => this.host.failed(texto));
  }

  escolherDestino(branch: string): void {
    if (branch === this.missao().base_branch) return;
    void this.acao(() => this.ipc.missaoDestinoLevar(this.missao().id, branch));
  }

  abrirNovoBranch(): void {
    this.nomeBranch.set('');
    this.criandoBranch.set(true);
  }

  async criarBranch(): Promise<void> {
    const nome = this.nomeBranch().trim();
    if (!nome) return;
    if (!(await this.acao(() => this.ipc.missaoDestinoNovo(this.missao().id, nome)))) return;
    this.criandoBranch.set(false);
    await this.lerBranches(false);
  }

  levar(): void {
    this.confirmandoLevar.set(true);
    this.host.confirming(true);
  }

  confirmarLevar(): Promise<MissionView | undefined> {
    this.fecharPergunta();
    return this.acao(() => this.ipc.missionMergeFinal(this.missao().id));
  }

  fecharPergunta(): void {
    if (!this.confirmandoLevar()) return;
    this.confirmandoLevar.set(false);
    this.host.confirming(false);
  }

  voltar(): Promise<MissionView | undefined> {
    return this.acao(() => this.ipc.missionBackToReview(this.missao().id));
  }

  abrirAjuste(): void {
    this.ajustando.set(true);
  }

  async enviarAjuste(): Promise<void> {
    const texto = this.comentario().trim();
    if (!texto) return;
    if (!(await this.acao(() => this.ipc.missaoConsolidacaoAjuste(this.missao().id, texto)))) return;
    this.ajustando.set(false);
    this.comentario.set('');
    this.vista.set('terminal');
  }

  async rodarAceite(): Promise<void> {
    const aceite = this.aceite().trim();
    if (!aceite) return;
    const id = this.missao().id;
    if (aceite !== (this.missao().aceite_final ?? '').trim() && !(await this.acao(() => this.ipc.missaoAceiteFinal(id, aceite)))) return;
    const m = await this.acao(() => this.ipc.missaoRodarAceiteFinal(id));
    if (!m) return;
    this.vista.set('terminal');
    if (m.painel_consolidacao) this.host.reiniciarPainel(m.painel_consolidacao);
  }
}

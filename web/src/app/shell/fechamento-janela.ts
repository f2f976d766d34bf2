import { inject, Injectable, signal } from '@angular/core';
import type { AgentState } from '../ipc/tipos';
import { paineisDe } from './arvore';
import { EstadoAbas } from './estado-abas';
import { EstadoMissoes } from './estado-missoes';
import { EstadoPaineis } from './estado-paineis';
import { WindowService } from './window.service';

/** States in which an agent is in the middle of a turn that closing would cut short. */
const EM_TURNO: ReadonlySet<AgentState> = new Set<AgentState>(['working', 'waiting']);

/**
 * Closing the window ends every project's terminals at once, so while agents
 * are in a turn or missions run it asks first, as closing one tab does.
 */
@Injectable()
export class FechamentoDaJanela {
  private readonly janela = inject(WindowService);
  private readonly abas = inject(EstadoAbas);
  private readonly missoes = inject(EstadoMissoes);
  private readonly paineis = inject(EstadoPaineis);
  /** How many projects the open question is about, or null while none is open. */
  readonly pendente = signal<number | null>(null);

  /** The open projects that have an agent in a turn or a mission under way. */
  projetosOcupados(): number {
    const estados = this.paineis.states();
    return (this.abas.workspace()?.tabs ?? []).filter((aba) =>
      paineisDe(aba.layout).some((p) => EM_TURNO.has(estados[p.id])) || this.missoes.emCurso(aba.project.id)).length;
  }

  pedir(): void {
    const n = this.projetosOcupados();
    if (n > 0) this.pendente.set(n);
    else this.fechar();
  }

  confirmar(): void {
    this.pendente.set(null);
    this.fechar();
  }

  private fechar(): void {
    this.janela.close().catch(() => undefined);
  }
}

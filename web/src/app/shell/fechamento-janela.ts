import { inject, Injectable, signal } from '@angular/core';
import { IpcService } from '../ipc/ipc.service';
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
 * are in a turn or missions run it asks first, as closing one tab does. With
 * the tray icon there, closing only hides the window and cuts nothing short.
 */
@Injectable()
export class FechamentoDaJanela {
  private readonly ipc = inject(IpcService);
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

  /** Asked at the press, as the icon may have come or gone since; unknown, it asks as for a close that ends. */
  async pedir(): Promise<void> {
    const soEsconde = await this.ipc.fecharSoEsconde().catch(() => false);
    const n = soEsconde ? 0 : this.projetosOcupados();
    if (n > 0) this.pendente.set(n);
    else this.fechar();
  }

  /** Alt+F4 or the taskbar's close: the page says it has it before anything else, as the back end closes without a page that does not (a frozen one). */
  pedidoDeFora(): Promise<void> {
    this.ipc.fecharRecebido().catch(() => undefined);
    return this.pedir();
  }

  confirmar(): void {
    this.pendente.set(null);
    this.fechar();
  }

  private fechar(): void {
    this.janela.close().catch(() => undefined);
  }
}

import { computed, inject, Injectable, signal } from '@angular/core';
import { IpcService } from '../ipc/ipc.service';
import type { LimiteProvedor, LimitesConfig, ResumoMedidor } from '../ipc/tipos';
import { aparecerNaBarra, CONFIG_LIMITES_PADRAO, ordenarLimites } from './limites';
import { textoLimites as T } from './textos-limites';

/** The limits bar's list and settings: read once, then kept by the back end's two events. */
@Injectable()
export class EstadoBarraLimites {
  private readonly ipc = inject(IpcService);
  readonly limites = signal<LimiteProvedor[]>([]);
  readonly config = signal<LimitesConfig>(CONFIG_LIMITES_PADRAO);
  readonly ordenados = computed(() => ordenarLimites(this.limites(), this.config()));
  readonly indicadores = computed(() => this.ordenados().filter((l) => aparecerNaBarra(l, this.config())));
  private encerrado = false;
  private readonly sair: (() => Promise<void>)[] = [];

  iniciar(): void {
    this.escutar(this.ipc.onLimitesAtualizados((l) => this.limites.set(l)));
    this.escutar(this.ipc.onLimitesConfig((c) => this.config.set(c)));
    void this.ipc.limitesLer().then((l) => this.limites.set(l), () => this.limites.set([]));
    void this.ipc.limitesConfigLer().then((c) => this.config.set(c), () => undefined);
  }

  encerrar(): void {
    this.encerrado = true;
    this.sair.splice(0).forEach((f) => void f());
  }

  private escutar(inscricao: Promise<() => Promise<void>>): void {
    inscricao.then((f) => (this.encerrado ? void f() : this.sair.push(f)), () => undefined);
  }
}

/**
 * The popover's refreshes, one command per key ("*" for all): a second ask
 * for the same agent, or for one agent while all are read, shares the first.
 */
@Injectable()
export class AtualizacaoLimites {
  private readonly ipc = inject(IpcService);
  readonly lendoIds = signal<string[]>([]);
  readonly erro = signal<string | null>(null);
  aoAtualizar: (lista: LimiteProvedor[]) => void = () => undefined;
  private readonly pendentes = new Map<string, Promise<LimiteProvedor[] | null>>();

  lendo(id: string): boolean {
    const lendo = this.lendoIds();
    return lendo.includes(id) || lendo.includes('*');
  }

  atualizar(id: string | null): Promise<LimiteProvedor[] | null> {
    const chave = id ?? '*';
    const junto = this.pendentes.get(chave) ?? (chave === '*' ? undefined : this.pendentes.get('*'));
    if (junto) return junto;
    this.lendoIds.update((l) => [...l, chave]);
    this.erro.set(null);
    const pedido = this.ipc.limitesAtualizar(id).then(
      (lista) => {
        this.aoAtualizar(lista);
        return lista;
      },
      (e) => {
        this.erro.set(T('falhaAtualizar', { erro: String(e) }));
        return null;
      },
    ).finally(() => {
      this.pendentes.delete(chave);
      this.lendoIds.update((l) => l.filter((k) => k !== chave));
    });
    this.pendentes.set(chave, pedido);
    return pedido;
  }
}

export const MEDIDOR_VAZIO: ResumoMedidor = { provedores: [], alertas: 0, avisos: [] };

/** The status bar's meter summary; a read while one is in flight is skipped. */
export class LeitorMedidor {
  readonly medidor = signal<ResumoMedidor>(MEDIDOR_VAZIO);
  private lendo = false;

  constructor(private readonly ler: () => Promise<ResumoMedidor>) {}

  async lerAgora(): Promise<void> {
    if (this.lendo) return;
    this.lendo = true;
    try {
      this.medidor.set(await this.ler());
    } catch {
      this.medidor.set(MEDIDOR_VAZIO);
    } finally {
      this.lendo = false;
    }
  }
}

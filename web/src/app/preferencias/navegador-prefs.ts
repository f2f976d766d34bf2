import { inject, Injectable, signal } from '@angular/core';
import { IpcService } from '../ipc/ipc.service';
import type { ConfigNavegador } from '../ipc/tipos';
import { FilaDeSalvamento } from './fila';
import { textoPreferencias as T } from './textos-preferencias';

export const SERVIDORES_NAVEGADOR = [['devtools', 'Chrome DevTools'], ['playwright', 'Playwright']] as const;
export type ServidorNavegador = (typeof SERVIDORES_NAVEGADOR)[number][0];

/** The scheme, "://" and at least one character, with no blank anywhere; the back end's own rule. */
const URL_VALIDA = /^https?:\/\/\S+$/u;

/**
 * The active project's browser tools for its agents. Saves go one after the
 * other, each applied to the record the previous one left, so quick changes
 * land in the order made; an answer for a project no longer active is dropped.
 */
@Injectable()
export class NavegadorPrefs {
  private readonly ipc = inject(IpcService);
  readonly config = signal<ConfigNavegador | null>(null);
  readonly erro = signal<string | null>(null);
  private projeto: number | null = null;
  private readonly fila = new FilaDeSalvamento();

  async carregar(projeto: number | null): Promise<void> {
    this.projeto = projeto;
    this.config.set(null);
    this.erro.set(null);
    if (projeto === null) return;
    try {
      const lida = await this.ipc.navegadorLer(projeto);
      if (this.projeto === projeto) this.config.set(lida);
    } catch (e) {
      if (this.projeto === projeto) this.erro.set(T('erroLerNavegador', { e: String(e) }));
    }
  }

  salvar(mudancas: Partial<ConfigNavegador>): Promise<void> {
    return this.enfileirar(() => mudancas);
  }

  /** A list left empty keeps Chrome DevTools. */
  alternarServidor(servidor: ServidorNavegador, marcado: boolean): Promise<void> {
    return this.enfileirar((atual) => {
      const outros = atual.servidores.filter((s) => s !== servidor);
      const servidores = marcado ? [...outros, servidor] : outros;
      return { servidores: servidores.length > 0 ? servidores : ['devtools'] };
    });
  }

  private enfileirar(mudar: (atual: ConfigNavegador) => Partial<ConfigNavegador>): Promise<void> {
    return this.fila.enfileirar(() => this.aplicar(mudar));
  }

  private async aplicar(mudar: (atual: ConfigNavegador) => Partial<ConfigNavegador>): Promise<void> {
    const projeto = this.projeto;
    const atual = this.config();
    if (projeto === null || !atual) return;
    const nova = { ...atual, ...mudar(atual) };
    if (!URL_VALIDA.test(nova.url)) {
      this.erro.set(T('urlInvalida'));
      this.config.set({ ...atual });
      return;
    }
    try {
      await this.ipc.navegadorSalvar(projeto, nova);
      if (this.projeto !== projeto) return;
      this.config.set(nova);
      this.erro.set(null);
    } catch (e) {
      if (this.projeto === projeto) this.erro.set(T('erroSalvarNavegador', { e: String(e) }));
    }
  }
}

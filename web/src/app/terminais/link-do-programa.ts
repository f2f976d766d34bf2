import { inject, Injectable, signal } from '@angular/core';
import { LINK_ERROR } from '../inicio/tokens';
import { IpcService } from '../ipc/ipc.service';
import { urlAbrivel } from './caminhos';
import { textoTerminal as T } from './textos-terminal';

/** A link a program printed whose text reads otherwise than where it leads. */
export interface LinkEmDuvida { texto: string; alvo: string; }

const endereco = (texto: string): string | null => {
  try {
    return new URL(texto.trim()).href.replace(/\/$/, '');
  } catch {
    return null;
  }
};

/** Whether the text a link shows is not the address it opens, read as addresses: a trailing slash changes nothing. */
export function alvoDifereDoTexto(texto: string, alvo: string): boolean {
  const a = endereco(alvo);
  return a === null || endereco(texto) !== a;
}

/**
 * Opens the links of the terminals. A program chooses both what a link shows
 * and where it leads, so one that shows something else waits for the user to
 * read where it leads.
 */
@Injectable({ providedIn: 'root' })
export class LinkDoPrograma {
  private readonly ipc = inject(IpcService);
  private readonly erroDeLink = inject(LINK_ERROR);
  readonly emDuvida = signal<LinkEmDuvida | null>(null);

  abrir(url: string): void {
    if (!urlAbrivel(url)) return;
    this.ipc.openUrl(url).catch((erro) => this.erroDeLink(T('erroAbrirLink', { erro: String(erro) })));
  }

  /** A link the program marked with its own text (OSC 8). */
  pedir(alvo: string, texto: string): void {
    if (!urlAbrivel(alvo)) return;
    if (alvoDifereDoTexto(texto, alvo)) this.emDuvida.set({ texto, alvo });
    else this.abrir(alvo);
  }

  confirmar(): void {
    const link = this.emDuvida();
    this.emDuvida.set(null);
    if (link) this.abrir(link.alvo);
  }

  cancelar(): void {
    this.emDuvida.set(null);
  }
}

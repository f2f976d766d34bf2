import { inject, Injectable, signal } from '@angular/core';
import { PLATAFORMA, RECURSOS } from '../inicio/tokens';
import { IpcService } from '../ipc/ipc.service';
import type { DitadoProjeto, EstadoModelo, Motor } from '../ipc/tipos';
import { FilaDeSalvamento } from './fila';
import { textoPreferencias as T } from './textos-preferencias';

/** The terms of a vocabulary text: one a line, trimmed, empty lines dropped. */
export function termosDoVocabulario(texto: string): string[] {
  return texto.split(/\r?\n/u).map((l) => l.trim()).filter(Boolean);
}

/**
 * The dictation section: the speech model's state (read on open, then moved
 * by every state the dictation service reports) with its download and delete,
 * and the active project's engine and vocabulary, saved one after the other.
 */
@Injectable()
export class DitadoPrefs {
  private readonly ipc = inject(IpcService);
  private readonly ligado = inject(RECURSOS).ditado;
  /** Linux has neither a native engine nor ⌥: it takes the Windows shortcut and engines. */
  readonly comoWindows = ['windows', 'linux'].includes(inject(PLATAFORMA));
  readonly modelo = signal<EstadoModelo | null>(null);
  readonly erro = signal<string | null>(null);
  readonly projeto = signal<DitadoProjeto | null>(null);
  readonly vocabTexto = signal('');
  private projetoId: number | null = null;
  private readonly fila = new FilaDeSalvamento();

  async lerModelo(): Promise<void> {
    try {
      this.modelo.set(await this.ipc.ditadoModelo());
    } catch (e) {
      this.erro.set(T('erroLerModelo', { e: String(e) }));
    }
  }

  /** A state the dictation service received; null is what it holds before any. */
  recebido(modelo: EstadoModelo | null): void {
    if (modelo) this.modelo.set(modelo);
  }

  async baixar(): Promise<void> {
    this.erro.set(null);
    if (!this.ligado) return;
    try {
      await this.ipc.ditadoModeloBaixar();
    } catch (e) {
      this.erro.set(T('erroBaixarModelo', { e: String(e) }));
    }
  }

  async apagar(): Promise<void> {
    this.erro.set(null);
    try {
      await this.ipc.ditadoModeloApagar();
    } catch (e) {
      this.erro.set(T('erroApagarModelo', { e: String(e) }));
      return;
    }
    await this.lerModelo();
  }

  async carregarProjeto(id: number | null): Promise<void> {
    this.projetoId = id;
    this.projeto.set(null);
    if (id === null) return;
    try {
      const lido = await this.ipc.projetoDitadoLer(id);
      if (this.projetoId !== id) return;
      this.projeto.set(lido);
      this.vocabTexto.set(lido.vocabulario.join('\n'));
    } catch (e) {
      if (this.projetoId === id) this.erro.set(T('erroLerDitadoProjeto', { e: String(e) }));
    }
  }

  /** The empty choice is "Automatic". */
  salvarMotor(escolha: string): Promise<void> {
    const motor = escolha === 'mac' || escolha === 'whisper' ? (escolha as Motor) : null;
    return this.salvar(() => ({ motor }));
  }

  salvarVocabulario(texto: string): Promise<void> {
    return this.salvar(() => ({ vocabulario: termosDoVocabulario(texto) }));
  }

  private salvar(mudar: () => Partial<DitadoProjeto>): Promise<void> {
    // A change is made for the project open now; once another one opens it must not land on that one's record.
    const id = this.projetoId;
    return this.fila.enfileirar(async () => {
      const atual = this.projeto();
      if (id === null || this.projetoId !== id || !atual) return;
      const novo = { ...atual, ...mudar() };
      try {
        await this.ipc.projetoDitadoSalvar(id, novo.vocabulario, novo.motor);
        if (this.projetoId !== id) return;
        this.projeto.set(novo);
        this.erro.set(null);
      } catch (e) {
        if (this.projetoId === id) this.erro.set(T('erroSalvarDitadoProjeto', { e: String(e) }));
      }
    });
  }
}

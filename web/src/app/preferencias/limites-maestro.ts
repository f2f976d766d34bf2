import { inject, Injectable, signal } from '@angular/core';
import { RECURSOS } from '../inicio/tokens';
import { IpcService } from '../ipc/ipc.service';
import { textoDoErro } from '../ipc/ponte';
import type { UsoConfig } from '../ipc/tipos';
import { textoPreferencias as T } from './textos-preferencias';

/** The agents whose usage percentage pauses a mission's tasks, in the order shown. */
export const AGENTES_COM_LIMITE = [
  { id: 'claude', nome: 'Claude Code' },
  { id: 'codex', nome: 'Codex' },
] as const;

/** A whole number from 1 to 100, blanks around it allowed; null otherwise. */
export function limiteDoTexto(texto: string): number | null {
  const limpo = texto.trim();
  if (!/^\d+$/.test(limpo)) return null;
  const n = Number(limpo);
  return n >= 1 && n <= 100 ? n : null;
}

/**
 * The maestro's usage limit per agent: the billing records read once, the text
 * being edited per agent, and the section's message line, which the maestro
 * section shares with its load failure.
 */
@Injectable()
export class LimitesMaestro {
  private readonly ipc = inject(IpcService);
  private readonly recursos = inject(RECURSOS);

  readonly usoConfig = signal<UsoConfig[]>([]);
  readonly limiteEditado = signal<Record<string, string>>({});
  readonly erro = signal<string | null>(null);

  get ligado(): boolean {
    return this.recursos.uso && this.recursos.maestro;
  }

  async carregar(): Promise<void> {
    if (!this.ligado) return;
    try {
      this.usoConfig.set(await this.ipc.usoConfig());
    } catch (e) {
      this.erro.set(T('erroCarregarMaestro', { e: textoDoErro(e) }));
    }
  }

  valor(provedor: string): string {
    const editado = this.limiteEditado()[provedor];
    if (editado !== undefined) return editado;
    const registro = this.usoConfig().find((c) => c.provedor === provedor);
    return registro ? String(registro.limite_maestro) : '';
  }

  editar(provedor: string, texto: string): void {
    this.limiteEditado.update((m) => ({ ...m, [provedor]: texto }));
  }

  async confirmar(provedor: string, texto: string): Promise<void> {
    this.editar(provedor, texto);
    const registro = this.usoConfig().find((c) => c.provedor === provedor);
    if (!registro) {
      this.erro.set(T('erroSalvarLimiteSemConfig', { provedor }));
      return;
    }
    const limite = limiteDoTexto(texto);
    if (limite === null) {
      this.erro.set(T('limiteInvalido', { provedor }));
      return;
    }
    const cfg: UsoConfig = { ...registro, limite_maestro: limite };
    try {
      await this.ipc.usoConfigSalvar(cfg);
    } catch (e) {
      this.erro.set(T('erroSalvarLimite', { provedor, e: textoDoErro(e) }));
      return;
    }
    this.usoConfig.update((lista) => lista.map((c) => (c.provedor === provedor ? cfg : c)));
    this.limiteEditado.update(({ [provedor]: _, ...resto }) => resto);
    this.erro.set(null);
  }
}

import { computed, inject, Injectable, signal } from '@angular/core';
import { IpcService } from '../ipc/ipc.service';
import type { LimitesConfig } from '../ipc/tipos';
import { CONFIG_LIMITES_PADRAO } from '../limites/limites';
import { textoPreferencias as T } from './textos-preferencias';

/**
 * The limits bar's settings. Saves run one after the other, each from the
 * configuration the previous answer left, so fast clicks move step by step.
 */
@Injectable()
export class EstadoLimitesPrefs {
  private readonly ipc = inject(IpcService);
  readonly config = signal<LimitesConfig | null>(null);
  readonly intervaloTexto = signal('');
  readonly erro = signal<string | null>(null);
  readonly falhou = signal(false);
  readonly mostrada = computed(() => this.config() ?? CONFIG_LIMITES_PADRAO);
  private fila: Promise<unknown> = Promise.resolve();

  async carregar(): Promise<void> {
    this.falhou.set(false);
    this.erro.set(null);
    try {
      this.aplicar(await this.ipc.limitesConfigLer());
    } catch {
      this.falhou.set(true);
    }
  }

  /** True when the change was stored. */
  salvar(mudar: (c: LimitesConfig) => LimitesConfig): Promise<boolean> {
    const passo = this.fila.then(async () => {
      const atual = this.config();
      if (!atual) return false;
      try {
        this.aplicar(await this.ipc.limitesConfigSalvar(mudar(atual)));
        this.erro.set(null);
        return true;
      } catch (e) {
        this.erro.set(T('erroSalvarLimites', { e: String(e) }));
        return false;
      }
    });
    this.fila = passo;
    return passo;
  }

  mostrar(provedor: string, naBarra: boolean): Promise<boolean> {
    return this.salvar((c) => {
      const sem = c.ocultos.filter((p) => p !== provedor);
      return { ...c, ocultos: naBarra ? sem : [...sem, provedor] };
    });
  }

  mover(provedor: string, passo: -1 | 1): Promise<boolean> {
    return this.salvar((c) => {
      const i = c.ordem.indexOf(provedor);
      const j = i + passo;
      if (i < 0 || j < 0 || j >= c.ordem.length) return c;
      const ordem = [...c.ordem];
      [ordem[i], ordem[j]] = [ordem[j], ordem[i]];
      return { ...c, ordem };
    });
  }

  async intervalo(texto: string): Promise<boolean> {
    if (!this.config()) return false;
    const t = texto.trim();
    const n = Number(t);
    if (t === '' || !Number.isInteger(n) || n < 1 || n > 30) {
      this.erro.set(T('intervaloInvalido'));
      return false;
    }
    return this.salvar((c) => ({ ...c, intervalo_min: n }));
  }

  private aplicar(c: LimitesConfig): void {
    this.config.set(c);
    this.intervaloTexto.set(String(c.intervalo_min));
  }
}

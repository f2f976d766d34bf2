import { inject, Injectable, signal } from '@angular/core';
import { IdiomaService } from '../i18n/idioma';
import { IpcService } from '../ipc/ipc.service';
import type { Settings } from '../ipc/tipos';
import { monoFontFamily } from '../terminais/fontes';
import { TerminalsService } from '../terminais/terminals.service';

const ESCALAS: Record<string, number> = { small: 0.9, normal: 1, large: 1.15 };

/** Built-in defaults; they carry no language, so a failed read leaves the page in Portuguese. */
export const SETTINGS_PADRAO: Omit<Settings, 'idiomaResolvido'> & { idiomaResolvido?: Settings['idiomaResolvido'] } = {
  terminalFont: 'JetBrains Mono',
  terminalWeight: 500,
  terminalSize: 13,
  uiScale: 'normal',
  idioma: 'sistema',
};

export function escalaDaUi(uiScale: string): number {
  return ESCALAS[uiScale] ?? 1;
}

/** Holds the stored settings and applies what the back end answers: language, terminal font and interface scale. */
@Injectable({ providedIn: 'root' })
export class SettingsService {
  private readonly ipc = inject(IpcService);
  private readonly idioma = inject(IdiomaService);
  private readonly terminais = inject(TerminalsService);
  private readonly atual = signal<Settings | typeof SETTINGS_PADRAO>(SETTINGS_PADRAO);
  readonly settings = this.atual.asReadonly();
  private carregamento: Promise<void> | null = null;

  /** Loads once; later calls wait for the same load. */
  carregar(): Promise<void> {
    return (this.carregamento ??= this.ipc.settingsGet().then(
      (s) => this.aplicar(s),
      () => this.aplicar(SETTINGS_PADRAO),
    ));
  }

  /** Saves a whole record; the stored answer replaces what was sent. */
  async salvar(mudancas: Partial<Settings>): Promise<void> {
    const { idiomaResolvido: _ignorado, ...base } = { ...this.atual(), ...mudancas };
    this.aplicar(await this.ipc.settingsSet({ ...base, idiomaResolvido: this.atual().idiomaResolvido ?? 'pt' } as Settings));
  }

  private aplicar(s: Settings | typeof SETTINGS_PADRAO): void {
    this.atual.set(s);
    if (s.idiomaResolvido) this.idioma.definir(s.idiomaResolvido);
    this.terminais.applySettings(s);
    if (typeof document === 'undefined') return;
    document.documentElement.style.setProperty('--ui-scale', String(escalaDaUi(s.uiScale)));
    // A widget measured before its font arrived keeps a wrong cell size.
    document.fonts?.load(`${s.terminalWeight} ${s.terminalSize}px ${monoFontFamily(s.terminalFont)}`).then(
      () => {
        if (this.atual() === s) this.terminais.remeasure();
      },
      () => undefined,
    );
  }
}

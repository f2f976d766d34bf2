import { AfterViewInit, ChangeDetectionStrategy, Component, computed, ElementRef, inject, output, signal, viewChild } from '@angular/core';
import { criarTradutor } from '../i18n/idioma';
import { textoComum } from '../i18n/textos-comuns';
import type { Settings } from '../ipc/tipos';
import { SETTINGS_PADRAO, SettingsService } from '../shell/settings.service';
import { IconeComponent } from '../widgets/icone.component';

const T = criarTradutor({
  pt: {
    titulo: 'Preferências', aparencia: 'Aparência', fonteTerminal: 'Fonte do terminal', outraFonte: 'Outra…',
    nomeFonte: 'Nome da fonte instalada', exemploFonte: 'Ex.: Fira Code', peso: 'Peso', tamanhoTerminal: 'Tamanho do terminal',
    tamanhoInterface: 'Tamanho da interface', idioma: 'Idioma / Language', restaurarPadrao: 'Restaurar fonte, tamanho e idioma padrão',
    fechar: 'Fechar',
    fonteRecusada: 'Fonte “{pedida}” recusada: use só letras, números, espaço, - _ . (até 64). Voltou para {atual}.',
    erroSalvar: 'Não foi possível salvar: {e}',
  },
  en: {
    titulo: 'Preferences', aparencia: 'Appearance', fonteTerminal: 'Terminal font', outraFonte: 'Other…',
    nomeFonte: 'Installed font name', exemploFonte: 'e.g. Fira Code', peso: 'Weight', tamanhoTerminal: 'Terminal size',
    tamanhoInterface: 'Interface size', idioma: 'Idioma / Language', restaurarPadrao: 'Restore default font, size and language',
    fechar: 'Close',
    fonteRecusada: 'Font “{pedida}” rejected: use only letters, numbers, spaces, - _ . (up to 64). Back to {atual}.',
    erroSalvar: 'Couldn’t save: {e}',
  },
});

const FONTES = ['JetBrains Mono', 'Menlo', 'SF Mono'];
const PESOS = [[400, 'Regular'], [500, 'Medium'], [700, 'Bold']] as const;
const TAMANHOS = Array.from({ length: 11 }, (_, i) => i + 10);
const ESCALAS = [['small', 'escalaPequeno'], ['normal', 'escalaNormal'], ['large', 'escalaGrande']] as const;
const SELECT = 'halo h-7 w-full rounded-md border border-input-quiet bg-background px-1.5 text-xs';

/** Appearance settings; every control saves when its value is committed. */
@Component({
  selector: 'zd-preferences',
  imports: [IconeComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <div class="fixed inset-0 z-[65] overflow-y-auto bg-background/70 px-4 pt-16 pb-8" (click)="dismiss.emit()">
      <div role="dialog" aria-modal="true" [attr.aria-label]="T('titulo')" (click)="$event.stopPropagation()" (keydown.escape)="escape($event)"
           class="mx-auto w-full max-w-[720px] rounded-xl border border-rule-strong bg-popover shadow-[var(--shadow-overlay)]">
        <header class="flex items-center justify-between border-b border-rule px-5 py-3">
          <h2 class="text-md font-medium">{{ T('titulo') }}</h2>
          <button type="button" class="foco flex size-7 items-center justify-center rounded-md text-ink-2 hover:bg-muted"
                  [attr.aria-label]="T('fechar')" (click)="dismiss.emit()"><zd-icone nome="x" [tamanho]="14" /></button>
        </header>
        <section class="flex flex-col gap-2.5 px-5 py-4 text-sm">
          <h3 class="text-xs font-medium tracking-[.1em] text-ink-3 uppercase">{{ T('aparencia') }}</h3>
          <label class="flex items-center justify-between gap-4"><span>{{ T('fonteTerminal') }}</span>
            <select #primeiro [class]="SELECT" class="max-w-[200px]" (change)="escolherFonte($any($event.target).value)">
              @for (f of fontes; track f) { <option [value]="f" [selected]="!outraAberta() && s().terminalFont === f">{{ f }}</option> }
              <option value="" [selected]="outraAberta()">{{ T('outraFonte') }}</option>
            </select>
          </label>
          @if (outraAberta()) {
            <label class="flex items-center justify-between gap-4"><span>{{ T('nomeFonte') }}</span>
              <input [class]="SELECT" class="max-w-[200px]" autocomplete="off" spellcheck="false" [placeholder]="T('exemploFonte')"
                     [value]="listada() ? '' : s().terminalFont" (change)="fonteDigitada($any($event.target).value)" />
            </label>
          }
          <label class="flex items-center justify-between gap-4"><span>{{ T('peso') }}</span>
            <select [class]="SELECT" class="max-w-[200px]" (change)="salvar({ terminalWeight: +$any($event.target).value })">
              @for (p of pesos; track p[0]) { <option [value]="p[0]" [selected]="s().terminalWeight === p[0]">{{ p[1] }} ({{ p[0] }})</option> }
            </select>
          </label>
          <label class="flex items-center justify-between gap-4"><span>{{ T('tamanhoTerminal') }}</span>
            <select [class]="SELECT" class="max-w-[200px]" (change)="salvar({ terminalSize: +$any($event.target).value })">
              @for (t of tamanhos; track t) { <option [value]="t" [selected]="s().terminalSize === t">{{ t }}</option> }
            </select>
          </label>
          <label class="flex items-center justify-between gap-4"><span>{{ T('tamanhoInterface') }}</span>
            <select [class]="SELECT" class="max-w-[200px]" (change)="salvar({ uiScale: $any($event.target).value })">
              @for (e of escalas; track e[0]) { <option [value]="e[0]" [selected]="s().uiScale === e[0]">{{ comum(e[1]) }}</option> }
            </select>
          </label>
          <label class="flex items-center justify-between gap-4"><span>{{ T('idioma') }}</span>
            <select [class]="SELECT" class="max-w-[200px]" data-testid="idioma" (change)="salvar({ idioma: $any($event.target).value })">
              <option value="sistema" [selected]="idiomaEscolhido() === 'sistema'">{{ comum('idiomaSistema') }}</option>
              <option value="pt" [selected]="idiomaEscolhido() === 'pt'">Português</option>
              <option value="en" [selected]="idiomaEscolhido() === 'en'">English</option>
            </select>
          </label>
          <div class="truncate rounded-md bg-term px-3 py-2"
               [style.font-family]="'&quot;' + s().terminalFont + '&quot;, ui-monospace, monospace'"
               [style.font-weight]="s().terminalWeight" [style.font-size.px]="s().terminalSize">claude ▸ 0O 1lI {{ '{' }}[]{{ '}' }} =></div>
          @if (erro()) { <p role="alert" class="text-xs text-destructive">{{ erro() }}</p> }
        </section>
        <footer class="flex items-center justify-between border-t border-rule px-5 py-3">
          <button type="button" class="halo h-8 rounded-md px-3 text-sm text-ink-2 hover:bg-muted" (click)="restaurar()">{{ T('restaurarPadrao') }}</button>
          <button type="button" class="halo h-8 rounded-md bg-muted px-3 text-sm" (click)="dismiss.emit()">{{ T('fechar') }}</button>
        </footer>
      </div>
    </div>
  `,
})
export class PreferencesComponent implements AfterViewInit {
  protected readonly T = T;
  protected readonly comum = textoComum;
  protected readonly SELECT = SELECT;
  protected readonly fontes = FONTES;
  protected readonly pesos = PESOS;
  protected readonly tamanhos = TAMANHOS;
  protected readonly escalas = ESCALAS;
  private readonly servico = inject(SettingsService);
  readonly dismiss = output<void>();

  protected readonly s = this.servico.settings;
  protected readonly erro = signal('');
  protected readonly outraEscolhida = signal(false);
  protected readonly listada = computed(() => FONTES.includes(this.s().terminalFont));
  protected readonly outraAberta = computed(() => this.outraEscolhida() || !this.listada());
  protected readonly idiomaEscolhido = computed(() => this.s().idioma || 'sistema');
  private readonly primeiro = viewChild.required<ElementRef<HTMLSelectElement>>('primeiro');

  ngAfterViewInit(): void {
    this.primeiro().nativeElement.focus();
  }

  protected escape(e: Event): void {
    e.preventDefault();
    e.stopPropagation();
    this.dismiss.emit();
  }

  protected escolherFonte(valor: string): void {
    if (!valor) {
      this.outraEscolhida.set(true);
      return;
    }
    void this.salvar({ terminalFont: valor });
  }

  protected fonteDigitada(texto: string): void {
    const nome = texto.trim();
    if (nome && nome !== this.s().terminalFont) void this.salvar({ terminalFont: nome });
  }

  protected restaurar(): void {
    const { terminalFont, terminalWeight, terminalSize, uiScale } = SETTINGS_PADRAO;
    void this.salvar({ terminalFont, terminalWeight, terminalSize, uiScale });
  }

  protected async salvar(mudancas: Partial<Settings>): Promise<void> {
    try {
      await this.servico.salvar(mudancas);
      const pedida = mudancas.terminalFont?.trim();
      const atual = this.s().terminalFont;
      this.erro.set(pedida && pedida !== atual ? T('fonteRecusada', { pedida, atual }) : '');
      this.outraEscolhida.set(false);
    } catch (e) {
      this.erro.set(T('erroSalvar', { e: String(e) }));
    }
  }
}

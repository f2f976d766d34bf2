import {
  afterEveryRender, AfterViewInit, ChangeDetectionStrategy, Component, computed, effect, ElementRef, inject, input, output, signal, untracked,
  viewChild,
} from '@angular/core';
import { textoComum } from '../i18n/textos-comuns';
import { RECURSOS } from '../inicio/tokens';
import type { ConfigNavegador, Settings } from '../ipc/tipos';
import { SETTINGS_PADRAO, SettingsService } from '../shell/settings.service';
import { IconeComponent } from '../widgets/icone.component';
import { percentualDoModelo } from '../ditado/texto-ditado';
import { DitadoService } from '../ditado/ditado.service';
import { DitadoPrefs } from './ditado-prefs';
import { AGENTES_COM_LIMITE, LimitesMaestro } from './limites-maestro';
import { LimitesPrefsComponent } from './limites-prefs.component';
import { MaestroMenuComponent } from './maestro-menu.component';
import { MedidorPrefs } from './medidor-prefs';
import { NavegadorPrefs, SERVIDORES_NAVEGADOR, type ServidorNavegador } from './navegador-prefs';
import { NavegacaoSecoes } from './secoes';
import { textoPreferencias as T } from './textos-preferencias';

const FONTES = ['JetBrains Mono', 'Menlo', 'SF Mono'];
const PESOS = [[400, 'Regular'], [500, 'Medium'], [700, 'Bold']] as const;
const TAMANHOS = Array.from({ length: 11 }, (_, i) => i + 10);
const ESCALAS = [['small', 'escalaPequeno'], ['normal', 'escalaNormal'], ['large', 'escalaGrande']] as const;
const SELECT = 'halo h-7 w-full rounded-md border border-input-quiet bg-background px-1.5 text-xs';

/** The preferences: appearance and the maestro; every control saves when its value is committed. */
@Component({
  selector: 'zd-preferences',
  imports: [IconeComponent, LimitesPrefsComponent, MaestroMenuComponent],
  providers: [LimitesMaestro, MedidorPrefs, NavegadorPrefs, DitadoPrefs],
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <div class="fixed inset-0 z-[65] bg-background/70 px-4 pt-16 pb-8" (click)="dismiss.emit()">
      <div #painel role="dialog" aria-modal="true" [attr.aria-label]="T('titulo')" (click)="$event.stopPropagation()" (keydown.escape)="escape($event)"
           class="mx-auto flex max-h-full w-full max-w-[720px] flex-col rounded-xl border border-rule-strong bg-popover shadow-[var(--shadow-overlay)]">
        <header class="flex h-9 shrink-0 items-center justify-between border-b border-rule pr-2 pl-5">
          <h2 class="text-md font-medium">{{ T('titulo') }}</h2>
          <div class="flex items-center gap-2">
            <kbd class="rounded border border-rule px-1.5 font-mono text-[11px] text-ink-3">Esc</kbd>
            <button type="button" class="foco flex size-7 items-center justify-center rounded-md text-ink-2 hover:bg-muted"
                    [attr.aria-label]="T('fechar')" (click)="dismiss.emit()"><zd-icone nome="x" [tamanho]="14" /></button>
          </div>
        </header>
        @if (secoes.titulos().length > 1) {
          <nav class="flex shrink-0 flex-wrap gap-1 border-b border-rule px-5 py-2" [attr.aria-label]="T('secoes')">
            @for (t of secoes.titulos(); track $index) {
              <button type="button" class="halo h-6 rounded-md bg-muted px-2 text-xs" (click)="secoes.ir(painel, $index)">{{ t }}</button>
            }
          </nav>
        }
        <!-- Only the sections scroll: the title, the section buttons and the closing ones stay in view. -->
        <div data-corpo class="min-h-0 flex-1 overflow-y-auto">
          <section class="flex flex-col gap-2.5 px-5 py-4 text-sm">
            <h3 data-secao class="text-xs font-medium tracking-[.1em] text-ink-3 uppercase">{{ T('aparencia') }}</h3>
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
            @if (recursos.medidor) {
              <label class="flex items-center justify-between gap-4"><span>{{ T(medidor.comoWindows ? 'medidorBandeja' : 'medidorMenubar') }}</span>
                <input #chaveMedidor type="checkbox" role="switch" data-testid="medidor" [checked]="medidor.ligado()" [disabled]="medidor.desabilitado()"
                       [attr.aria-label]="T(medidor.comoWindows ? 'medidorBandeja' : 'medidorMenubar')"
                       (change)="alternarMedidor(chaveMedidor)" />
              </label>
              @if (medidor.nota(); as nota) {
                <p class="flex items-center gap-2 text-xs text-ink-3">{{ nota }}
                  @if (medidor.estado() === 'requer_aprovacao') {
                    <button type="button" class="halo h-6 rounded-md bg-muted px-2" (click)="medidor.abrirItensDeInicio()">
                      {{ T(medidor.comoWindows ? 'abrirItensInicioWindows' : 'abrirItensInicio') }}</button>
                  }
                </p>
              }
            }
            <div class="truncate rounded-md bg-term px-3 py-2"
                 [style.font-family]="'&quot;' + s().terminalFont + '&quot;, ui-monospace, monospace'"
                 [style.font-weight]="s().terminalWeight" [style.font-size.px]="s().terminalSize">claude ▸ 0O 1lI {{ '{' }}[]{{ '}' }} =></div>
            @if (erro() || medidor.erro()) { <p role="alert" class="text-xs text-destructive">{{ erro() || medidor.erro() }}</p> }
          </section>
          @if (recursos.uso) {
            <section id="prefs-limites" tabindex="-1" class="flex flex-col gap-2.5 border-t border-rule px-5 py-4 text-sm outline-none">
              <h3 data-secao class="text-xs font-medium tracking-[.1em] text-ink-3 uppercase">{{ T('limites') }}</h3>
              <zd-limites-prefs />
            </section>
          }
          @if (recursos.maestro) {
            <section class="flex flex-col gap-2.5 border-t border-rule px-5 py-4 text-sm">
              <h3 data-secao class="text-xs font-medium tracking-[.1em] text-ink-3 uppercase">{{ T('maestro') }}</h3>
              @if (limites.ligado) {
                @for (a of agentesComLimite; track a.id) {
                  <label class="flex items-center justify-between gap-4"><span>{{ T('limiteMaestro', { provedor: a.nome }) }}</span>
                    <input type="number" min="1" max="100" step="1" [class]="SELECT" class="max-w-[200px]" [id]="'limite-' + a.id"
                           [attr.aria-label]="T('limiteMaestroAria', { provedor: a.id })" [value]="limites.valor(a.id)"
                           (input)="limites.editar(a.id, $any($event.target).value)"
                           (change)="limites.confirmar(a.id, $any($event.target).value)" />
                  </label>
                }
              }
              @if (limites.erro()) { <p role="alert" class="text-xs text-destructive">{{ limites.erro() }}</p> }
              <zd-maestro-menu class="mt-1" [projetoAtivo]="projetoAtivo()" />
            </section>
          }
          @if (recursos.ditado) {
            <section class="flex flex-col gap-2.5 border-t border-rule px-5 py-4 text-sm" data-testid="ditado">
              <h3 data-secao class="text-xs font-medium tracking-[.1em] text-ink-3 uppercase">{{ T('ditado') }}</h3>
              <div class="flex items-center justify-between gap-4"><span>{{ T('atalho') }}</span>
                <span class="flex items-center gap-2">
                  <kbd class="rounded border border-rule px-1.5 font-mono text-[11px]" data-testid="atalho-ditado">
                    {{ T(ditado.comoWindows ? 'atalhoTeclaWindows' : 'atalhoTecla') }}</kbd>
                  <span class="text-xs text-ink-3">{{ T('segureDitar') }}</span>
                </span>
              </div>
              @if (ditado.modelo(); as m) {
                <div class="flex items-center justify-between gap-4" data-testid="modelo-ditado"><span>{{ T('modeloWhisper') }}</span>
                  <span class="flex items-center gap-2 text-xs">
                    @let pct = percentualDoModelo(m);
                    @if (pct !== null) {
                      <progress class="h-1.5 w-32" max="100" [value]="pct" [attr.aria-label]="T('baixandoWhisper')"></progress>
                      <span class="w-9 text-right font-mono">{{ pct }}%</span>
                    } @else if (m.pronto) {
                      <span>{{ T('baixado', { mb: megabytes(m.bytes) }) }}</span>
                      <button type="button" class="halo h-6 rounded-md bg-muted px-2" [attr.aria-label]="T('apagarWhisper')"
                              (click)="ditado.apagar()">{{ T('apagar') }}</button>
                    } @else {
                      <span>{{ T('naoBaixado') }}</span>
                      @if (m.erro) { <span class="text-destructive" data-testid="erro-modelo">{{ m.erro }}</span> }
                      <button type="button" class="halo h-6 rounded-md bg-muted px-2" [attr.aria-label]="T('baixarWhisper')"
                              (click)="ditado.baixar()">{{ T('baixar') }}</button>
                    }
                  </span>
                </div>
              }
              @if (ditado.erro(); as e) { <p role="alert" class="text-xs text-destructive">{{ e }}</p> }
            </section>
            @if (projetoAtivo() !== null && ditado.projeto(); as p) {
              <section class="flex flex-col gap-2.5 border-t border-rule px-5 py-4 text-sm" data-testid="ditado-projeto">
                <h3 data-secao class="text-xs font-medium tracking-[.1em] text-ink-3 uppercase">{{ T('ditadoProjeto') }}</h3>
                <label class="flex items-center justify-between gap-4"><span>{{ T('motorDitado') }}</span>
                  <select [class]="SELECT" class="max-w-[200px]" (change)="ditado.salvarMotor($any($event.target).value)">
                    @for (o of motores(); track o[0]) {
                      <option [value]="o[0]" [selected]="motorMostrado(p.motor) === o[0]">{{ T(o[1]) }}</option>
                    }
                  </select>
                </label>
                <label class="flex flex-col gap-1.5"><span>{{ T('vocabulario') }} <span class="text-ink-3">{{ T('umTermoPorLinha') }}</span></span>
                  <textarea rows="4" spellcheck="false" class="halo rounded-md border border-input-quiet bg-background px-2 py-1 font-mono text-xs"
                            [value]="ditado.vocabTexto()" (input)="ditado.vocabTexto.set($any($event.target).value)"
                            (change)="ditado.salvarVocabulario($any($event.target).value)"></textarea>
                </label>
              </section>
            }
          }
          @if (recursos.navegador && projetoAtivo() !== null && (navegador.config() || navegador.erro())) {
            <section class="flex flex-col gap-2.5 border-t border-rule px-5 py-4 text-sm" data-testid="navegador">
              <h3 data-secao class="text-xs font-medium tracking-[.1em] text-ink-3 uppercase">{{ T('navegadorProjeto') }}</h3>
              @if (navegador.config(); as n) {
                <label class="flex items-center justify-between gap-4"><span>{{ T('deixarNavegador') }}</span>
                  <input #chaveNavegador type="checkbox" role="switch" [checked]="n.ligado" [attr.aria-label]="T('navegadorProjeto')"
                         (change)="salvarNavegador(chaveNavegador, { ligado: chaveNavegador.checked }, 'ligado')" />
                </label>
                @if (n.ligado) {
                  <label class="flex items-center justify-between gap-4"><span>{{ T('enderecoSite') }}</span>
                    <input #campoUrl [class]="SELECT" class="max-w-[260px]" autocomplete="off" spellcheck="false"
                           [attr.aria-label]="T('enderecoSiteAria')" [value]="n.url"
                           (change)="salvarNavegador(campoUrl, { url: campoUrl.value.trim() }, 'url')" />
                  </label>
                  <div class="flex items-center justify-between gap-4"><span>{{ T('servidores') }}</span>
                    <div class="flex items-center gap-3">
                      @for (s of servidoresNavegador; track s[0]) {
                        <label class="flex items-center gap-1.5">
                          <input #caixa type="checkbox" [checked]="n.servidores.includes(s[0])"
                                 (change)="alternarServidor(caixa, s[0])" />{{ s[1] }}</label>
                      }
                    </div>
                  </div>
                  <label class="flex items-center justify-between gap-4"><span>{{ T('manterLogin') }}</span>
                    <input #chaveLogin type="checkbox" role="switch" [checked]="n.manterLogin" [attr.aria-label]="T('manterLoginAria')"
                           (change)="salvarNavegador(chaveLogin, { manterLogin: chaveLogin.checked }, 'manterLogin')" />
                  </label>
                }
                <p class="text-xs text-ink-3">{{ T('notaNavegador') }}</p>
              }
              @if (navegador.erro(); as e) { <p role="alert" class="text-xs text-destructive">{{ e }}</p> }
            </section>
          }
        </div>
        <footer class="flex shrink-0 items-center justify-between border-t border-rule px-5 py-3">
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
  protected readonly agentesComLimite = AGENTES_COM_LIMITE;
  protected readonly recursos = inject(RECURSOS);
  protected readonly limites = inject(LimitesMaestro);
  protected readonly medidor = inject(MedidorPrefs);
  protected readonly navegador = inject(NavegadorPrefs);
  protected readonly servidoresNavegador = SERVIDORES_NAVEGADOR;
  protected readonly ditado = inject(DitadoPrefs);
  protected readonly percentualDoModelo = percentualDoModelo;
  /** The engines offered; "mac" only where a native engine exists. */
  protected readonly motores = computed(() => [
    ['', 'motorAuto'], ...(this.ditado.comoWindows ? [] : [['mac', 'motorMac']]), ['whisper', 'motorWhisper'],
  ]);
  protected readonly secoes = new NavegacaoSecoes();
  private readonly servico = inject(SettingsService);
  private readonly host = inject<ElementRef<HTMLElement>>(ElementRef);
  readonly projetoAtivo = input<number | null>(null);
  /** "limites" opens the dialog on the limits section. */
  readonly secao = input<string | null>(null);
  readonly dismiss = output<void>();

  protected readonly s = this.servico.settings;
  protected readonly erro = signal('');
  protected readonly outraEscolhida = signal(false);
  protected readonly listada = computed(() => FONTES.includes(this.s().terminalFont));
  protected readonly outraAberta = computed(() => this.outraEscolhida() || !this.listada());
  protected readonly idiomaEscolhido = computed(() => this.s().idioma || 'sistema');
  private readonly primeiro = viewChild.required<ElementRef<HTMLSelectElement>>('primeiro');

  constructor() {
    void this.limites.carregar();
    if (this.recursos.medidor) void this.medidor.carregar();
    effect(() => {
      const projeto = this.projetoAtivo();
      if (this.recursos.navegador) untracked(() => void this.navegador.carregar(projeto));
    });
    if (this.recursos.ditado) {
      void this.ditado.lerModelo();
      const servico = inject(DitadoService);
      effect(() => {
        const modelo = servico.modelo();
        untracked(() => this.ditado.recebido(modelo));
      });
      effect(() => {
        const projeto = this.projetoAtivo();
        untracked(() => void this.ditado.carregarProjeto(projeto));
      });
    }
    afterEveryRender(() => this.secoes.ler(this.host.nativeElement));
  }

  ngAfterViewInit(): void {
    const limites = this.secao() === 'limites' ? this.host.nativeElement.querySelector<HTMLElement>('#prefs-limites') : null;
    if (limites) {
      limites.scrollIntoView({ block: 'start' });
      limites.focus({ preventScroll: true });
    } else {
      this.primeiro().nativeElement.focus();
    }
  }

  protected megabytes(bytes: number): number {
    return Math.round(bytes / 1024 / 1024);
  }

  /** Where no native engine exists a stored "mac" shows as "Automatic". */
  protected motorMostrado(motor: string | null): string {
    return !motor || (motor === 'mac' && this.ditado.comoWindows) ? '' : motor;
  }

  /** The switch shows what the back end answered, whatever was clicked. */
  protected async alternarMedidor(chave: HTMLInputElement): Promise<void> {
    await this.medidor.alternar(chave.checked);
    chave.checked = this.medidor.ligado();
  }

  /** Each control shows what was saved once its save has run, so a refused value goes away. */
  protected async salvarNavegador(
    controle: HTMLInputElement, mudancas: Partial<ConfigNavegador>, campo: 'ligado' | 'url' | 'manterLogin',
  ): Promise<void> {
    await this.navegador.salvar(mudancas);
    const atual = this.navegador.config();
    if (!atual) return;
    if (campo === 'url') controle.value = atual.url;
    else controle.checked = atual[campo];
  }

  protected async alternarServidor(caixa: HTMLInputElement, servidor: ServidorNavegador): Promise<void> {
    await this.navegador.alternarServidor(servidor, caixa.checked);
    caixa.checked = this.navegador.config()?.servidores.includes(servidor) ?? false;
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

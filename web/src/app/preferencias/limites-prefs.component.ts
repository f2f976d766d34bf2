import { ChangeDetectionStrategy, Component, ElementRef, inject } from '@angular/core';
import { nomeProvedor } from '../limites/limites';
import { EstadoLimitesPrefs } from './estado-limites-prefs';
import { textoPreferencias as T } from './textos-preferencias';

const PEQUENO = 'halo h-6 rounded-md bg-muted px-2 text-xs disabled:opacity-40';

/** Which agents the limits bar shows, in what order, and how often the limits are read. */
@Component({
  selector: 'zd-limites-prefs',
  providers: [EstadoLimitesPrefs],
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { class: 'flex flex-col gap-2.5' },
  template: `
    @if (s.falhou()) {
      <div class="flex items-center gap-2 text-xs">
        <span class="text-destructive">{{ T('erroLerLimites') }}</span>
        <button type="button" class="halo h-6 rounded-md border border-rule-strong px-2" (click)="s.carregar()">{{ T('tentarDeNovo') }}</button>
      </div>
    }
    @let c = s.mostrada();
    @let sem = s.config() === null;
    <ul class="flex flex-col gap-1" [attr.aria-label]="T('ordemClis')">
      @for (p of c.ordem; track p; let primeiro = $first; let ultimo = $last) {
        @let nome = nomeDe(p);
        <li class="flex items-center gap-3" [attr.data-limite-pref]="p">
          <span class="flex-1">{{ nome }}</span>
          <label class="flex items-center gap-1.5 text-xs text-ink-2">
            <input #chave type="checkbox" role="switch" [checked]="!c.ocultos.includes(p)" [disabled]="sem"
                   [attr.aria-label]="T('mostrarNaBarraDe', { nome })" (change)="mostrar(p, chave)" />{{ T('mostrarNaBarra') }}
          </label>
          <button type="button" [class]="PEQUENO" [attr.data-mover]="p + '-subir'" [disabled]="sem || primeiro"
                  [attr.aria-label]="T('subirNome', { nome })" (click)="mover(p, -1)">{{ T('subir') }}</button>
          <button type="button" [class]="PEQUENO" [attr.data-mover]="p + '-descer'" [disabled]="sem || ultimo"
                  [attr.aria-label]="T('descerNome', { nome })" (click)="mover(p, 1)">{{ T('descer') }}</button>
        </li>
      }
    </ul>
    <label class="flex items-center justify-between gap-4"><span>{{ T('intervaloLeitura') }}</span>
      <input type="number" min="1" max="30" step="1" class="halo h-7 w-full max-w-[200px] rounded-md border border-input-quiet bg-background px-1.5 text-xs"
             [disabled]="sem" [attr.aria-label]="T('intervaloLeituraAria')" [value]="s.intervaloTexto()"
             (input)="s.intervaloTexto.set($any($event.target).value)" (change)="s.intervalo($any($event.target).value)" />
    </label>
    <p class="text-xs text-ink-3">{{ T('notaOcultar') }}</p>
    @if (s.erro() && !s.falhou()) { <p role="alert" class="text-xs text-destructive">{{ s.erro() }}</p> }
  `,
})
export class LimitesPrefsComponent {
  protected readonly T = T;
  protected readonly PEQUENO = PEQUENO;
  protected readonly nomeDe = nomeProvedor;
  protected readonly s = inject(EstadoLimitesPrefs);
  private readonly el = inject<ElementRef<HTMLElement>>(ElementRef);

  constructor() {
    void this.s.carregar();
  }

  protected async mostrar(provedor: string, chave: HTMLInputElement): Promise<void> {
    if (!(await this.s.mostrar(provedor, chave.checked))) chave.checked = !this.s.mostrada().ocultos.includes(provedor);
  }

  /** After the move the focus follows the row: the same direction when it can go on, else the other. */
  protected async mover(provedor: string, passo: -1 | 1): Promise<void> {
    await this.s.mover(provedor, passo);
    setTimeout(() => {
      const achar = (d: string) => this.el.nativeElement.querySelector<HTMLButtonElement>(`[data-mover="${CSS.escape(`${provedor}-${d}`)}"]`);
      const mesmo = achar(passo < 0 ? 'subir' : 'descer');
      (mesmo && !mesmo.disabled ? mesmo : achar(passo < 0 ? 'descer' : 'subir'))?.focus();
    });
  }
}

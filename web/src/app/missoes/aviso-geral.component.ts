import { ChangeDetectionStrategy, Component, computed, effect, ElementRef, input, output, signal, untracked, viewChild } from '@angular/core';
import { formatarHora } from '../i18n/formatar';
import type { AvisoGeralView } from '../ipc/tipos';
import { listaDeIds, maisNovos, resumoEntrega } from './aviso-geral';
import { ESTILOS } from './estilos';
import { textoMissao as T } from './textos-missao';

let instancias = 0;
const MAX_LINHAS = 6;

@Component({
  selector: 'zd-aviso-geral',
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { class: 'block' },
  template: `
    @if (!soHistorico() || avisos().length) {
      <section class="flex flex-col gap-1.5 border-t border-rule px-2 py-1.5 text-xs" [attr.aria-labelledby]="uid + '-titulo'" #painel>
        <h3 [id]="uid + '-titulo'" class="sr-only">{{ T('avisoTitulo') }}</h3>
        @if (!soHistorico()) {
          <form class="flex flex-col gap-1" (submit)="$event.preventDefault(); enviar()">
            <textarea #campo rows="2" spellcheck="true" data-ditado [class]="S.area" class="resize-none [field-sizing:content] max-h-[calc(6*1.5*var(--text-xs)+1rem)]"
                      [placeholder]="T('avisoRotulo')" [attr.aria-label]="T('avisoRotulo')" [value]="texto()"
                      (input)="digitou($any($event.target))" (keydown.enter)="enter($any($event))"></textarea>
            <div class="flex items-center gap-2">
              <button type="submit" [class]="S.primario" [disabled]="!podeEnviar()" [attr.aria-busy]="enviando() || ocupado()">{{ T('avisarTodas') }}</button>
              <span role="status" class="text-ink-2" [hidden]="!linha()">{{ linha() }}</span>
            </div>
          </form>
        }
        @if (avisos().length) {
          <ul class="flex flex-col gap-1" [attr.aria-label]="T('avisosEnviados')">
            @for (a of visiveis(); track $index) {
              <li class="grid grid-cols-[auto_1fr] gap-x-2">
                <time class="font-mono text-ink-3" [attr.datetime]="iso(a.em)">{{ hora(a.em) }}</time>
                <div class="min-w-0">
                  <p class="whitespace-pre-wrap break-all">{{ a.texto }}</p>
                  @if (a.entregue.length) { <p class="font-mono text-2xs text-ink-3">{{ T('avisoRecebeu', { lista: lista(a.entregue) }) }}</p> }
                  @if (a.pendentes.length) { <p class="font-mono text-2xs text-ink-3">{{ T('avisoVaiReceber', { lista: lista(a.pendentes) }) }}</p> }
                </div>
              </li>
            }
          </ul>
          @if (avisos().length > 2) {
            <button type="button" class="foco self-start underline" [attr.aria-expanded]="todos()" (click)="todos.set(!todos())">
              {{ todos() ? T('verMenos') : T('verTodos', { n: avisos().length }) }}</button>
          }
        }
      </section>
    }
  `,
})
export class AvisoGeralComponent {
  protected readonly T = T;
  protected readonly S = ESTILOS;
  protected readonly uid = `aviso-${++instancias}`;
  protected readonly lista = listaDeIds;
  readonly avisos = input<AvisoGeralView[]>([]);
  readonly ocupado = input(false);
  readonly missao = input<number | null>(null);
  readonly soHistorico = input(false);
  readonly falhas = input(0);
  readonly avisar = output<string>();

  protected readonly enviando = signal(false);
  protected readonly texto = signal('');
  protected readonly todos = signal(false);
  protected readonly enviou = signal(false);
  private aguardando: { total: number; texto: string; foco: boolean } | null = null;
  private missaoVista: number | null | undefined = undefined;
  private falhasVistas = 0;
  private readonly campo = viewChild<ElementRef<HTMLTextAreaElement>>('campo');
  private readonly painel = viewChild<ElementRef<HTMLElement>>('painel');

  protected readonly podeEnviar = computed(() => !!this.texto().trim() && !this.ocupado() && !this.enviando());
  protected readonly visiveis = computed(() => (this.todos() ? maisNovos(this.avisos()) : maisNovos(this.avisos()).slice(0, 2)));
  protected readonly linha = computed(() => {
    const novo = maisNovos(this.avisos())[0];
    return this.enviou() && novo ? resumoEntrega(novo) : '';
  });

  constructor() {
    effect(() => {
      const missao = this.missao();
      const total = this.avisos().length;
      const falhas = this.falhas();
      untracked(() => this.assentar(missao, total, falhas));
    });
  }

  private assentar(missao: number | null, total: number, falhas: number): void {
    if (missao !== this.missaoVista) {
      this.missaoVista = missao;
      this.falhasVistas = falhas;
      this.aguardando = null;
      this.enviando.set(false);
      this.enviou.set(false);
      this.todos.set(false);
      this.limparCampo();
      return;
    }
    if (falhas !== this.falhasVistas) {
      this.falhasVistas = falhas;
      const a = this.aguardando;
      if (a) {
        this.aguardando = null;
        this.enviando.set(false);
        this.devolverFoco(a.foco);
      }
    }
    const a = this.aguardando;
    if (a && total > a.total) {
      this.aguardando = null;
      this.enviando.set(false);
      this.enviou.set(true);
      if (this.texto().trim() === a.texto) this.limparCampo();
      this.devolverFoco(a.foco);
    }
  }

  protected enviar(): void {
    if (!this.podeEnviar()) return;
    const texto = this.texto().trim();
    this.enviando.set(true);
    this.aguardando = { total: this.avisos().length, texto, foco: this.focoDentro() };
    this.avisar.emit(texto);
  }

  protected enter(e: KeyboardEvent): void {
    if (e.shiftKey || e.isComposing || e.keyCode === 229) return;
    e.preventDefault();
    this.enviar();
  }

  protected digitou(campo: HTMLTextAreaElement): void {
    this.texto.set(campo.value);
    if (typeof CSS !== 'undefined' && CSS.supports?.('field-sizing', 'content')) return;
    const estilo = getComputedStyle(campo);
    const linha = Number.parseFloat(estilo.lineHeight) || 16;
    const extra = Number.parseFloat(estilo.paddingTop) + Number.parseFloat(estilo.paddingBottom) + 4;
    campo.style.height = 'auto';
    campo.style.height = `${Math.min(campo.scrollHeight + 4, MAX_LINHAS * linha + extra)}px`;
  }

  private limparCampo(): void {
    this.texto.set('');
    const campo = this.campo()?.nativeElement;
    if (campo) {
      campo.value = '';
      campo.style.height = '';
    }
  }

  private focoDentro(): boolean {
    return !!this.painel()?.nativeElement.contains(document.activeElement);
  }

  private devolverFoco(estavaDentro: boolean): void {
    const ativo = document.activeElement;
    if (!estavaDentro || !(ativo === null || ativo === document.body || this.focoDentro())) return;
    this.campo()?.nativeElement.focus();
  }

  protected hora(em: number): string {
    return formatarHora(em * 1000);
  }

  protected iso(em: number): string {
    return new Date(em * 1000).toISOString();
  }
}

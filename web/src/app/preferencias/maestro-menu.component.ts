import {
  afterNextRender, ChangeDetectionStrategy, Component, DestroyRef, effect, ElementRef, inject, Injector, input, untracked,
} from '@angular/core';
import { textoComum } from '../i18n/textos-comuns';
import { IpcService } from '../ipc/ipc.service';
import { EsforcoSelComponent } from '../widgets/esforco-sel.component';
import { ModeloSelComponent } from '../widgets/modelo-sel.component';
import { AbaMenu, AGENTES_DO_MENU, EstadoMaestroMenu, nomeDoAgenteNoMenu } from './estado-maestro-menu';
import { textoPreferencias } from './textos-preferencias';

const SELECT = 'halo h-7 w-full rounded-md border border-input-quiet bg-background px-1.5 text-xs';
const ICONE = 'halo flex size-6 items-center justify-center rounded-md text-ink-2 hover:bg-muted disabled:opacity-40 disabled:hover:bg-transparent';

/** The description area grows with its text, never below its two rows. */
function crescer(area: HTMLTextAreaElement): void {
  area.style.height = 'auto';
  area.style.height = `${area.scrollHeight}px`;
}

/** Which agent plans missions and the task types it may assign, globally and for the active project. */
@Component({
  selector: 'zd-maestro-menu',
  imports: [ModeloSelComponent, EsforcoSelComponent],
  providers: [EstadoMaestroMenu],
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { class: 'flex flex-col gap-3' },
  template: `
    @if (m.cfg(); as cfg) {
      @if (m.temAbaProjeto()) {
        <div role="tablist" class="flex gap-4 border-b border-rule text-xs" [attr.aria-label]="T('escopoMenu')">
          @for (a of abas; track a.aba) {
            <button type="button" role="tab" class="halo -mb-px border-b-2 px-1 pb-1.5"
                    [class.border-accent]="m.abaMostrada() === a.aba" [class.border-transparent]="m.abaMostrada() !== a.aba"
                    [class.text-ink-2]="m.abaMostrada() !== a.aba" [attr.aria-selected]="m.abaMostrada() === a.aba"
                    [attr.tabindex]="m.abaMostrada() === a.aba ? 0 : -1" [attr.data-aba]="a.aba"
                    (click)="m.escolherAba(a.aba)" (keydown.arrowleft)="trocarAba($event)" (keydown.arrowright)="trocarAba($event)">
              {{ T(a.chave) }}
            </button>
          }
        </div>
      }
      @if (m.abaMostrada() === 'global') {
        @if (m.rasGlobal(); as g) {
          <div class="grid grid-cols-[1fr_repeat(3,minmax(0,11rem))] items-center gap-2">
            <span>{{ T('agenteMaestro') }}</span>
            <select [class]="SELECT" [attr.aria-label]="T('agenteMaestro')" (change)="m.escolherAgenteMaestro($any($event.target).value)">
              @for (a of agentes; track a.kind) { <option [value]="a.kind" [selected]="g.agente.agente === a.kind">{{ a.label }}</option> }
            </select>
            <zd-modelo-sel [rotulo]="T('modeloMaestro')" [catalogo]="m.catalogo(g.agente.agente)" [valor]="g.agente.modelo"
                           [lidoEm]="cfg.catalogo_lido_em" (mudou)="m.escolherMaestro('modelo', $event)" />
            <zd-esforco-sel [rotulo]="T('esforcoMaestro')" [aceita]="m.aceitaEsforco(g.agente.agente)" [valor]="g.agente.esforco"
                            (mudou)="m.escolherMaestro('esforco', $event)" />
          </div>
        }
      } @else if (m.rasProjeto(); as p) {
        <div class="grid grid-cols-[1fr_repeat(2,minmax(0,11rem))] items-center gap-2">
          <span>{{ T('maestroDoProjeto', { agente: nomeDoAgente(m.agenteDoProjeto()) }) }}</span>
          <zd-modelo-sel [rotulo]="T('modeloMaestroProjeto')" [catalogo]="m.catalogo(m.agenteDoProjeto())" [valor]="p.modelo"
                         [lidoEm]="cfg.catalogo_lido_em" (mudou)="m.escolherMaestroProjeto('modelo', $event)" />
          <zd-esforco-sel [rotulo]="T('esforcoMaestroProjeto')" [aceita]="m.aceitaEsforco(m.agenteDoProjeto())" [valor]="p.esforco"
                          (mudou)="m.escolherMaestroProjeto('esforco', $event)" />
        </div>
      }
      <h3 data-secao class="mt-2 text-xs font-medium tracking-[.1em] text-ink-3 uppercase">
        {{ T(m.abaMostrada() === 'global' ? 'tiposTarefa' : 'tiposTarefaProjeto') }}
      </h3>
      @if (m.abaMostrada() === 'projeto' && cfg.problemas_projeto.length) {
        <div data-problemas-projeto role="note" class="rounded-md border border-state-waiting/40 bg-state-waiting/14 px-2.5 py-2 text-xs">
          <p>{{ T('naoLidosDoProjeto') }}</p>
          <ul class="mt-1 flex flex-col gap-0.5 font-mono text-ink-2">
            @for (p of cfg.problemas_projeto; track $index) { <li class="break-words">{{ p }}</li> }
          </ul>
        </div>
      }
      <ol class="flex flex-col gap-2">
        @for (t of m.tipos(); track $index; let i = $index, primeiro = $first, ultimo = $last) {
          <li class="flex flex-col gap-2 rounded-lg border border-rule p-2.5">
            <div class="flex items-start gap-2">
              <div class="flex min-w-0 flex-1 flex-col">
                <input class="halo h-7 rounded-md border border-input-quiet bg-background px-1.5 text-sm font-semibold"
                       autocomplete="off" spellcheck="false" [placeholder]="T('nome')" [attr.aria-label]="T('nomeDoTipo', { n: i + 1 })"
                       [value]="t.nome" (input)="m.editarTipo(i, { nome: $any($event.target).value })" (change)="m.confirmarCampo()" />
                @if (m.substituiGlobal(t.nome)) { <span class="mt-0.5 text-[11px] text-ink-3">{{ T('substituiGlobal') }}</span> }
              </div>
              <button type="button" [class]="ICONE" [attr.aria-label]="T('subirTipo', { n: i + 1 })" [disabled]="primeiro"
                      (click)="m.mover(i, i - 1)">↑</button>
              <button type="button" [class]="ICONE" [attr.aria-label]="T('descerTipo', { n: i + 1 })" [disabled]="ultimo"
                      (click)="m.mover(i, i + 1)">↓</button>
              <button type="button" [class]="ICONE" [attr.aria-label]="T('removerTipo', { n: i + 1 })" (click)="m.remover(i)">×</button>
            </div>
            <textarea class="halo min-h-[3.25rem] resize-none overflow-hidden rounded-md border border-input-quiet bg-background px-1.5 py-1 text-xs"
                      rows="2" [placeholder]="T('quandoUsa')" [attr.aria-label]="T('descricaoDoTipo', { n: i + 1 })" [value]="t.descricao"
                      (input)="m.editarTipo(i, { descricao: $any($event.target).value }); crescer($any($event.target))"
                      (change)="m.confirmarCampo()"></textarea>
            <div class="grid grid-cols-3 gap-2 text-[11px] text-ink-3">
              <label class="flex flex-col gap-1">{{ T('agente') }}
                <select [class]="SELECT" class="text-ink" [attr.aria-label]="T('agenteDoTipo', { n: i + 1 })"
                        (change)="m.escolherAgenteTipo(i, $any($event.target).value)">
                  @for (a of agentes; track a.kind) { <option [value]="a.kind" [selected]="t.agente === a.kind">{{ a.label }}</option> }
                </select>
              </label>
              <div class="flex flex-col gap-1">{{ T('modelo') }}
                <zd-modelo-sel class="text-ink" [rotulo]="T('modeloDoTipo', { n: i + 1 })" [catalogo]="m.catalogo(t.agente)" [valor]="t.modelo ?? null"
                               [lidoEm]="cfg.catalogo_lido_em" (mudou)="m.escolherModeloTipo(i, $event)" />
              </div>
              <div class="flex flex-col gap-1">{{ T('esforco') }}
                <zd-esforco-sel class="text-ink" [rotulo]="T('esforcoDoTipo', { n: i + 1 })" [aceita]="m.aceitaEsforco(t.agente)"
                                [valor]="t.esforco ?? null" (mudou)="m.escolherEsforcoTipo(i, $event)" />
              </div>
            </div>
          </li>
        }
      </ol>
      <div class="flex items-center justify-between">
        <button type="button" class="halo h-7 rounded-md bg-muted px-2.5 text-xs" [attr.aria-label]="T('acrescentarTipo')"
                (click)="m.acrescentar()">{{ T('maisTipo') }}</button>
        @if (m.abaMostrada() === 'global') {
          <button type="button" class="halo h-7 rounded-md px-2.5 text-xs text-ink-2 hover:bg-muted" (click)="m.restaurar()">{{ T('restaurarTipos') }}</button>
        }
      </div>
    } @else if (!m.erro()) {
      <p class="text-xs text-ink-3">{{ comum('carregando') }}</p>
    }
    @if (m.erro()) { <p role="alert" class="text-xs text-destructive">{{ m.erro() }}</p> }
    <span class="sr-only" aria-live="polite">{{ m.anuncio() }}</span>
  `,
})
export class MaestroMenuComponent {
  protected readonly T = textoPreferencias;
  protected readonly comum = textoComum;
  protected readonly SELECT = SELECT;
  protected readonly ICONE = ICONE;
  protected readonly agentes = AGENTES_DO_MENU;
  protected readonly abas: { aba: AbaMenu; chave: string }[] = [{ aba: 'global', chave: 'global' }, { aba: 'projeto', chave: 'desteProjeto' }];
  protected readonly nomeDoAgente = nomeDoAgenteNoMenu;
  protected readonly crescer = crescer;
  protected readonly m = inject(EstadoMaestroMenu);
  private readonly host = inject<ElementRef<HTMLElement>>(ElementRef);
  private readonly injector = inject(Injector);
  readonly projetoAtivo = input<number | null>(null);

  constructor() {
    effect(() => {
      const projeto = this.projetoAtivo();
      untracked(() => void this.m.definirProjeto(projeto));
    });
    effect(() => {
      const alvo = this.m.focoPendente();
      if (alvo === null) return;
      untracked(() => this.m.focoPendente.set(null));
      afterNextRender(() => {
        this.host.nativeElement.querySelector<HTMLElement>(`[aria-label="${CSS.escape(alvo)}"]`)?.focus();
      }, { injector: this.injector });
    });
    const escuta = inject(IpcService).onCatalogoAtualizado(() => void this.m.catalogoAtualizado());
    escuta.catch((e) => console.warn('catalogo-atualizado: escuta indisponível', e));
    inject(DestroyRef).onDestroy(() => void escuta.then((parar) => parar(), () => undefined));
  }

  /** Arrow keys move between the two tabs and take the focus along. */
  protected trocarAba(e: Event): void {
    e.preventDefault();
    const outra: AbaMenu = this.m.abaMostrada() === 'global' ? 'projeto' : 'global';
    this.m.escolherAba(outra);
    afterNextRender(() => {
      this.host.nativeElement.querySelector<HTMLElement>(`[data-aba="${outra}"]`)?.focus();
    }, { injector: this.injector });
  }
}

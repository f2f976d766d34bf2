import {
  afterNextRender, AfterViewInit, ChangeDetectionStrategy, Component, computed, effect, ElementRef, inject, Injector, input, output, untracked,
  viewChild,
} from '@angular/core';
import { PLATAFORMA } from '../inicio/tokens';
import type { ComandosDoProjeto, PerguntaDeComandos } from '../ipc/tipos';
import { shortcutLabel } from '../shell/atalhos';
import { PilhaDeDialogos } from '../widgets/pilha-de-dialogos';
import { ConfirmacaoDeComandos } from './confirmacao-de-comandos.service';
import { temInvisiveis } from './invisiveis';
import { TextoMarcadoComponent } from './texto-marcado.component';
import { textoComandos as T } from './textos-comandos';

/**
 * Shows which project asks, and what its file asks to run, and asks whether
 * it may; like zd-confirm it never closes itself. It comes unasked, while the
 * user may be typing elsewhere: it takes the keyboard only from nobody, and
 * then onto itself rather than onto a button, so only a click or a key the
 * user sends to a button answers it. The shell's keyboard routing leaves
 * every key where the focus is; its own key brings the focus here, where
 * Escape closes it unanswered.
 */
@Component({
  selector: 'zd-confirmar-comandos',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [TextoMarcadoComponent],
  template: `
    <div class="fixed inset-0 flex justify-center bg-background/70 px-4 pt-16" [style.z-index]="camada()">
      <div #caixa role="alertdialog" aria-modal="true" [attr.aria-label]="T('titulo')" aria-describedby="zd-comandos-projeto"
           data-dialogo="comandos-do-projeto" tabindex="-1"
           class="h-fit max-h-[80vh] w-full max-w-[560px] overflow-auto rounded-xl border border-rule-strong bg-popover p-5 shadow-[var(--shadow-overlay)] outline-none">
        <h2 class="mb-2 text-md font-medium">{{ T('titulo') }}</h2>
        <p id="zd-comandos-projeto" class="mb-2 text-sm" data-projeto>
          <zd-texto-marcado class="font-medium" [texto]="pergunta().nome" />
          <zd-texto-marcado class="ml-1 break-all font-mono text-xs text-ink-3" [texto]="pergunta().pasta" />
        </p>
        <p class="mb-4 text-sm text-ink-2" data-testid="comandos-mensagem">{{ T('mensagem', { origem: T(origem()) }) }}</p>
        <p class="mb-4 text-xs text-ink-3" data-tecla>{{ T('tecla', { tecla: tecla }) }}</p>
        @if (temMarcas()) {
          <p class="mb-4 text-sm text-danger-text" data-aviso-invisiveis>{{ T('invisiveis') }}</p>
        }
        @if (erro(); as e) {
          <p class="mb-4 whitespace-pre-wrap break-words text-sm text-destructive" data-erro><zd-texto-marcado [texto]="T('falhaLer', { e })" [quebras]="true" /></p>
        }
        @if (comandos(); as c) {
          @if (c.preparo !== null) {
            <section class="mb-3" data-parte="preparo">
              <h3 class="mb-1 text-sm font-medium">{{ T('preparo') }}</h3>
              <p class="mb-1 text-xs text-ink-2" data-arquivos-do-repositorio>{{ T('preparoArquivos') }}</p>
              <pre class="whitespace-pre-wrap break-all rounded-md bg-muted p-2 font-mono text-xs"><zd-texto-marcado [texto]="c.preparo" [quebras]="true" /></pre>
            </section>
          }
          @for (lista of listas(); track lista.parte) {
            <section class="mb-3" [attr.data-parte]="lista.parte">
              <h3 class="mb-1 text-sm font-medium">{{ T(lista.parte) }}</h3>
              <ul class="rounded-md bg-muted p-2 font-mono text-xs">
                @for (linha of lista.linhas; track $index) {
                  <li class="break-all"><zd-texto-marcado [texto]="linha" />@if (lista.parte === 'repositorio' && alteradas().includes(linha)) {
                    <span class="ml-2 font-sans text-danger-text" data-alterado>{{ T('alterado') }}</span>
                  }</li>
                }
                @if (lista.parte === 'navegador') {
                  @if (url(); as u) {
                    <li class="break-all" data-url><span class="font-sans text-ink-2">{{ T('url') }} </span><zd-texto-marcado [texto]="u" /></li>
                  }
                  @if (c.manterLogin) { <li class="font-sans" data-manter-login>{{ T('manterLogin') }}</li> }
                }
              </ul>
            </section>
          }
          @if (c.comoOSeu) {
            <section class="mb-3" data-parte="comoOSeu">
              <h3 class="mb-1 text-sm font-medium">{{ T('comoOSeu') }}</h3>
              <p class="text-xs text-ink-2">{{ T('comoOSeuDica') }}</p>
            </section>
          }
        }
        <div class="flex justify-end gap-2">
          <button type="button" class="halo h-8 rounded-md bg-muted px-3 text-sm" (click)="responder.emit(false)">{{ T('naoPermitir') }}</button>
          @if (comandos()) {
            <button type="button" class="halo h-8 rounded-md bg-primary px-3 text-sm font-medium text-primary-foreground hover:bg-accent-hover"
                    (click)="responder.emit(true)">{{ T('permitir') }}</button>
          } @else {
            <button type="button" class="halo h-8 rounded-md bg-primary px-3 text-sm font-medium text-primary-foreground hover:bg-accent-hover"
                    (click)="tentarDeNovo.emit()">{{ T('tentarDeNovo') }}</button>
          }
        </div>
      </div>
    </div>
  `,
})
export class ConfirmarComandosComponent implements AfterViewInit {
  protected readonly T = T;
  protected readonly camada = inject(PilhaDeDialogos).entrar('comandos');
  protected readonly tecla = shortcutLabel('commands-question', inject(PLATAFORMA));
  private readonly servico = inject(ConfirmacaoDeComandos);
  private readonly injector = inject(Injector);
  readonly pergunta = input.required<PerguntaDeComandos>();
  /** None when they could not be read; `erro` says why. */
  readonly comandos = input<ComandosDoProjeto | null>(null);
  readonly erro = input<string | null>(null);
  /** The repository's lines that were not in what the user last allowed: changed since, or new. */
  readonly alteradas = input<readonly string[]>([]);
  /** The address every agent's prompt names, when the browser tools wait for the answer. */
  protected readonly url = computed(() => this.comandos()?.url ?? null);
  protected readonly listas = computed(() => {
    const c = this.comandos();
    if (!c) return [];
    return ([['copiar', c.copiar], ['navegador', c.navegador], ['agentes', c.agentes ?? []], ['tipos', c.tipos ?? []],
      ['repositorio', c.repositorio ?? []]] as const)
      .filter(([parte, linhas]) => linhas.length || (parte === 'navegador' && this.url() !== null))
      .map(([parte, linhas]) => ({ parte, linhas }));
  });
  /** Where what waits comes from: the project's file, the repository's git configuration, or both. */
  protected readonly origem = computed(() => {
    const c = this.comandos();
    const doGit = !!c?.repositorio?.length || !!c?.comoOSeu;
    const doArquivo = !!c && (c.preparo !== null || this.listas().some((l) => l.parte !== 'repositorio') || this.url() !== null);
    if (doGit && !doArquivo) return 'origemGit';
    return doGit ? 'origemAmbos' : 'origemArquivo';
  });
  protected readonly temMarcas = computed(() => {
    const p = this.pergunta();
    const c = this.comandos();
    const erro = this.erro();
    const linhas = [p.nome, p.pasta, ...this.listas().flatMap((l) => l.linhas), this.url() ?? ''];
    return linhas.some((l) => temInvisiveis(l)) || temInvisiveis(c?.preparo ?? '', true) || (erro !== null && temInvisiveis(erro, true));
  });
  readonly responder = output<boolean>();
  readonly tentarDeNovo = output<void>();
  private readonly caixa = viewChild.required<ElementRef<HTMLElement>>('caixa');

  constructor() {
    effect(() => {
      if (this.servico.focoPedido() !== this.pergunta().projeto) return;
      untracked(() => {
        this.servico.focoPedido.set(null);
        afterNextRender(() => this.caixa().nativeElement.focus(), { injector: this.injector });
      });
    });
  }

  ngAfterViewInit(): void {
    // From there Tab reaches its buttons; Enter or Space on the box itself answer nothing.
    const ativo = document.activeElement;
    if (!ativo || ativo === document.body) this.caixa().nativeElement.focus();
  }
}

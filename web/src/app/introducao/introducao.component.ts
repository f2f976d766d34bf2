import {
  afterNextRender, ChangeDetectionStrategy, Component, DestroyRef, effect, ElementRef, inject, Injector, output, untracked,
} from '@angular/core';
import type { Rodada } from '../assistentes/execucao-assistente';
import { explicacaoDaRodada } from '../assistentes/explicacao';
import { TerminalDialogoComponent } from '../assistentes/terminal-dialogo.component';
import { IpcService } from '../ipc/ipc.service';
import { BotoesJanelaComponent } from '../shell/botoes-janela.component';
import { Conclusao, Introducao } from './introducao';
import { textoIntroducao as T } from './textos-introducao';

const PRIMARY = 'halo h-9 rounded-md bg-primary px-4 text-sm font-medium text-primary-foreground hover:bg-accent-hover disabled:opacity-50';
const OUTLINE = 'halo h-8 rounded-md border border-rule-strong px-3 text-sm hover:bg-muted disabled:opacity-50';
const GHOST = 'halo h-8 rounded-md px-3 text-sm text-ink-2 hover:bg-muted disabled:opacity-50';
const RESULTADO = { sim: 'entrouFeito', nao: 'entrouNao', incerto: 'entrouIncerto', api: 'entrouPelaApi' } as const;

/** Enter moves on only from where it has no meaning of its own. */
function enterLivre(alvo: EventTarget | null): boolean {
  return !(alvo instanceof Element && alvo.closest('button, a, input, textarea, select'));
}

/** The first-start introduction: welcome, the assistants, the first project. */
@Component({
  selector: 'zd-introducao',
  imports: [TerminalDialogoComponent, BotoesJanelaComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  providers: [Introducao],
  host: {
    class: 'fixed inset-0 z-[70] flex flex-col overflow-y-auto bg-background outline-none',
    tabindex: '-1',
    role: 'dialog',
    'aria-modal': 'true',
    '[attr.aria-label]': "T('boasVindas')",
    '(keydown)': 'tecla($event)',
  },
  template: `
    <header class="flex h-[var(--topbar-height)] shrink-0 items-stretch" data-morvik-drag-region>
      <span class="self-center pl-6 text-sm text-ink-3" data-passo>{{ T('passo', { n: s.passo() }) }}</span>
      <span class="flex-1"></span>
      <button type="button" [class]="GHOST" class="mr-2 self-center" data-pular (click)="sairDaIntroducao()">{{ T('pular') }}</button>
      <zd-botoes-janela />
    </header>
    <div class="mx-auto flex w-[min(560px,calc(100vw-3rem))] flex-1 flex-col justify-center gap-4 pb-16">
      @switch (s.passo()) {
        @case (1) {
          <h1 class="text-2xl font-semibold tracking-[-.02em]">{{ T('boasVindas') }}</h1>
          <p class="text-ink-2">{{ T('boasVindasTexto') }}</p>
          <div><button type="button" [class]="PRIMARY" data-comecar (click)="s.passo.set(2)">{{ T('comecar') }}</button></div>
        }
        @case (2) {
          <h1 class="text-xl font-semibold">{{ T('seusAssistentes') }}</h1>
          <p class="text-ink-2">{{ T('assistentesTexto') }}</p>
          <ul class="flex flex-col gap-2">
            @for (a of s.assistentes(); track a.id) {
              <li class="flex flex-col gap-1 rounded-md border border-rule px-3 py-2" [attr.data-assistente]="a.id">
                <div class="flex items-center gap-2">
                  <b class="font-medium">{{ a.nome }}</b>
                  @if (a.instalado) { <span class="text-sm text-ink-2" data-situacao>{{ T('instalado') }}</span> }
                  @else { <span class="text-sm text-ink-3" data-situacao>{{ T('naoEncontrado') }}</span> }
                  <span class="flex-1"></span>
                  @if (a.acao === 'entrar') {
                    <button type="button" [class]="OUTLINE" data-acao [disabled]="s.execucao.ocupado()"
                            (click)="s.iniciar(a.id, 'entrar')">{{ T('entrar') }}</button>
                  } @else if (a.acao === 'instalar') {
                    <button type="button" [class]="OUTLINE" data-acao [disabled]="s.execucao.ocupado()"
                            (click)="s.pedirInstalacao(a)">{{ T('instalar') }}</button>
                  } @else {
                    <span class="text-sm text-ink-3" data-acao>{{ T('instalacaoManual') }}</span>
                  }
                </div>
                @let rodada = s.execucao.rodando();
                @if (a.acao === 'entrar' && rodada?.id === a.id && rodada?.acao === 'entrar' && !rodada?.acabou) {
                  <p class="text-sm text-ink-2" data-ja-entrou>{{ T('jaEntrou') }}</p>
                }
                @if (a.acao === 'manual') {
                  <p class="text-sm text-ink-3" data-motivo>{{ a.motivo }} <a class="underline" [href]="a.url_manual"
                     (click)="abrirFora($event, a.url_manual)">{{ T('paginaInstalacao') }}</a></p>
                }
              </li>
            }
          </ul>
          @if (s.confirmando(); as c) {
            <div role="group" class="flex flex-col gap-2 rounded-md border border-rule-strong p-3" data-confirmar
                 [attr.aria-label]="T('confirmarInstalacao')">
              <p class="text-sm">{{ T('rodarEsteComandoPara', { nome: c.nome }) }}</p>
              <code class="font-mono text-xs">{{ c.comando }}</code>
              <div class="flex gap-2">
                <button type="button" [class]="PRIMARY" data-rodar (click)="s.confirmarInstalacao()">{{ T('rodarEsteComando') }}</button>
                <button type="button" [class]="GHOST" (click)="s.confirmando.set(null)">{{ T('cancelar') }}</button>
              </div>
            </div>
          }
          @if (s.execucao.rodando(); as r) {
            <zd-terminal-dialogo [execucao]="s.execucao" [explicacao]="explicacao(r)">
              @if (r.acao === 'entrar' && r.acabou) {
                @if (s.entrou(); as entrou) {
                  <div class="flex items-center gap-2">
                    <p role="status" class="flex-1 text-sm" [class.text-destructive]="entrou === 'nao'" data-resultado>
                      {{ T(RESULTADO[entrou], { nome: s.nomeDe(r.id) }) }}</p>
                    <button type="button" [class]="GHOST" data-fechar-painel (click)="s.fecharRodada()">{{ T('fecharPainel') }}</button>
                  </div>
                } @else {
                  <p role="status" class="text-sm text-ink-3" data-conferindo>{{ T('conferindoEntrada', { nome: s.nomeDe(r.id) }) }}</p>
                }
              } @else if (r.acao === 'instalar' && r.acabou && r.codigo !== 0) {
                <p role="alert" class="text-sm text-destructive" data-nao-deu-certo>{{ T('naoDeuCerto') }}</p>
                <div class="flex items-center gap-2">
                  <button type="button" [class]="OUTLINE" data-tentar (click)="s.tentarDeNovo()">{{ T('tentarDeNovo') }}</button>
                  <button type="button" [class]="GHOST" data-fechar-painel (click)="s.fecharRodada()">{{ T('fecharPainel') }}</button>
                  <a [class]="GHOST + ' inline-flex items-center'" [href]="s.urlManual(r.id)"
                     (click)="abrirFora($event, s.urlManual(r.id))">{{ T('instalacaoManual') }}</a>
                </div>
              } @else if (r.acao === 'instalar' && !r.acabou) {
                <p class="text-sm text-ink-3" data-rodando>{{ T('rodando') }}</p>
              }
            </zd-terminal-dialogo>
          }
          @if (s.naoAchou()) { <p role="alert" class="text-sm text-destructive" data-nao-achou>{{ T('naoAchou') }}</p> }
          @if (s.erro(); as e) { <p role="alert" class="text-sm text-destructive" data-erro>{{ e }}</p> }
          <div class="flex items-center justify-end gap-2">
            <button type="button" [class]="GHOST" data-verificar (click)="s.ler(true)">{{ T('verificarDeNovo') }}</button>
            <button type="button" [class]="PRIMARY" data-continuar [disabled]="!s.podeContinuar()"
                    (click)="s.avancar()">{{ T('continuar') }}</button>
          </div>
          @if (!s.podeContinuar()) { <p class="text-right text-sm text-ink-3" data-instale-um>{{ T('instaleUm') }}</p> }
        }
        @case (3) {
          <h1 class="text-xl font-semibold">{{ T('primeiroProjeto') }}</h1>
          <p class="text-ink-2" data-primeiro>{{ T('primeiroProjetoTexto', { nome: s.nomePrimeiro() }) }}</p>
          <div class="flex gap-3">
            <button type="button" [class]="PRIMARY + ' h-12 flex-1'" data-escolher (click)="escolherPasta()">{{ T('escolherPasta') }}</button>
            <button type="button" [class]="OUTLINE + ' h-12 flex-1'" data-exemplo (click)="criarExemplo()">{{ T('criarExemplo') }}</button>
          </div>
          @if (s.erro(); as e) { <p role="alert" class="text-sm text-destructive" data-erro>{{ e }}</p> }
          <div><button type="button" [class]="GHOST" (click)="s.passo.set(2)">{{ T('voltar') }}</button></div>
        }
      }
    </div>
  `,
})
export class IntroducaoComponent {
  protected readonly T = T;
  protected readonly PRIMARY = PRIMARY;
  protected readonly OUTLINE = OUTLINE;
  protected readonly GHOST = GHOST;
  protected readonly RESULTADO = RESULTADO;
  protected readonly s = inject(Introducao);
  readonly pular = output<void>();
  readonly concluir = output<Conclusao>();
  private readonly ipc = inject(IpcService);
  private readonly host = inject<ElementRef<HTMLElement>>(ElementRef);
  private readonly injector = inject(Injector);

  constructor() {
    void this.s.ler();
    // Enter and Escape work without a click: the keyboard starts inside the screen.
    effect(() => {
      this.s.passo();
      untracked(() => afterNextRender(() => {
        const raiz = this.host.nativeElement;
        if (!raiz.contains(document.activeElement)) raiz.focus();
      }, { injector: this.injector }));
    });
    // The run's terminal sits below the list: brought into view whole, its
    // assistant's question with it, and again when the run's outcome and its
    // ways on appear below it. Its last line comes into view even where the
    // window is too short for all of it.
    effect(() => {
      if (!this.s.execucao.terminalPronto()) return;
      void [this.s.execucao.rodando()?.acabou, this.s.entrou()];
      untracked(() => afterNextRender(() => {
        const dialogo = this.host.nativeElement.querySelector('zd-terminal-dialogo');
        dialogo?.scrollIntoView({ block: 'nearest' });
        dialogo?.firstElementChild?.lastElementChild?.scrollIntoView({ block: 'nearest' });
      }, { injector: this.injector }));
    });
    // An assistant installed outside the app shows up when the user comes back.
    const voltou = () => {
      if (this.s.passo() === 2) void this.s.ler();
    };
    window.addEventListener('focus', voltou);
    inject(DestroyRef).onDestroy(() => {
      window.removeEventListener('focus', voltou);
      this.s.sair();
    });
  }

  protected tecla(e: KeyboardEvent): void {
    if (e.target instanceof Element && e.target.closest('zd-terminal')) return;
    if (e.key === 'Escape') {
      e.preventDefault();
      this.sairDaIntroducao();
    } else if (e.key === 'Enter' && enterLivre(e.target)) {
      this.s.avancar();
    }
  }

  protected async escolherPasta(): Promise<void> {
    const fim = await this.s.escolherPasta();
    if (fim) this.concluir.emit(fim);
  }

  protected async criarExemplo(): Promise<void> {
    const fim = await this.s.criarExemplo();
    if (fim) this.concluir.emit(fim);
  }

  protected explicacao(r: Rodada): string | null {
    return explicacaoDaRodada(r, this.s.nomeDe(r.id));
  }

  protected abrirFora(e: Event, url: string): void {
    e.preventDefault();
    if (url !== '#') this.ipc.openUrl(url).catch(() => undefined);
  }

  protected sairDaIntroducao(): void {
    this.s.sair();
    this.pular.emit();
  }
}

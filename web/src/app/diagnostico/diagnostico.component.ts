import {
  afterNextRender, AfterViewInit, ChangeDetectionStrategy, Component, ElementRef, HostListener, inject, Injector,
  OnDestroy, output, viewChild,
} from '@angular/core';
import type { ProcessoSobrando } from '../ipc/tipos';
import { EstadoDiagnostico, linhaDoProjeto, secaoSobrando } from './estado-diagnostico';
import { textoDiagnostico as T } from './textos-diagnostico';

const GHOST = 'halo h-8 rounded-md px-3 text-sm text-ink-2 hover:bg-muted disabled:opacity-50';
const OUTLINE = 'halo h-8 rounded-md border border-rule-strong px-3 text-sm hover:bg-muted disabled:opacity-50';
const PRIMARY = 'halo h-8 rounded-md bg-destructive px-3 text-sm font-medium text-primary-foreground disabled:opacity-50';

/** What the installation knows of itself and of the processes it left behind. */
@Component({
  selector: 'zd-diagnostico',
  changeDetection: ChangeDetectionStrategy.OnPush,
  providers: [EstadoDiagnostico],
  host: { class: 'fixed inset-0 z-[64]' },
  template: `
    <div class="absolute inset-0 bg-background/70" (click)="fechar.emit()"></div>
    <div role="dialog" aria-modal="true" aria-labelledby="diag-titulo"
         class="fixed inset-y-8 left-1/2 flex w-[min(44rem,calc(100vw-32px))] -translate-x-1/2 flex-col rounded-xl border border-rule-strong bg-popover shadow-[var(--shadow-overlay)]">
      <header class="flex items-center gap-2 border-b border-rule px-4 py-2.5">
        <h2 #titulo id="diag-titulo" tabindex="-1" class="mr-auto text-md font-medium outline-none">{{ T('titulo') }}</h2>
        <button type="button" [class]="GHOST" [disabled]="s.carregando() || s.encerrando()" (click)="s.atualizar()">{{ T('atualizar') }}</button>
        <button type="button" [class]="OUTLINE" (click)="s.copiar()">{{ T('copiar') }}</button>
        <button type="button" [class]="GHOST" (click)="fechar.emit()">{{ T('fechar') }}</button>
      </header>
      <div class="flex flex-col gap-3 overflow-y-auto px-4 py-3 text-sm">
        @if (s.aviso(); as aviso) { <p role="status" class="text-ink-2">{{ aviso }}</p> }
        @if (s.textoManual() !== null) {
          <textarea readonly rows="8" class="w-full rounded-md border border-rule bg-background p-2 font-mono text-xs"
                    [attr.aria-label]="T('paraCopiar')" [value]="s.textoManual()"></textarea>
        }
        @if (s.erro(); as erro) { <p role="alert" class="text-destructive">{{ erro }}</p> }
        @if (s.dados(); as d) {
          <section aria-labelledby="diag-este">
            <h3 id="diag-este" class="mb-2 text-xs font-medium text-ink-3">{{ T('esteMorvik') }}</h3>
            <dl class="grid grid-cols-[max-content_1fr] gap-x-4 gap-y-1">
              <dt class="text-ink-2">{{ T('versao') }}</dt><dd>{{ d.versao }}</dd>
              <dt class="text-ink-2">{{ T('plataforma') }}</dt><dd>{{ d.plataforma }}</dd>
              <dt class="text-ink-2">{{ T('motor') }}</dt><dd>{{ d.motor }}</dd>
              <dt class="text-ink-2">{{ T('barreiraGit') }}</dt><dd data-barreira-git>{{ d.barreira_git }}</dd>
              <dt class="text-ink-2">{{ T('projetoAberto') }}</dt>
              <dd>{{ linhaDoProjeto(d.projeto) }}</dd>
            </dl>
          </section>
          <hr class="border-rule" />
          <section aria-labelledby="diag-assistentes">
            <h3 id="diag-assistentes" class="mb-2 text-xs font-medium text-ink-3">{{ T('assistentes') }}</h3>
            <ul class="flex flex-col gap-1">
              @for (c of d.clis; track c.id) {
                <li data-cli [attr.data-id]="c.id"><b class="font-medium">{{ c.nome }}</b>
                  @if (c.caminho !== null) { <span class="text-ink-2"> {{ T('instalado') }} </span><span class="font-mono text-xs">{{ c.caminho }}</span> }
                  @else { <span class="text-ink-3"> {{ T('naoEncontrado') }}</span> }
                </li>
              }
            </ul>
          </section>
          <hr class="border-rule" />
          <section aria-labelledby="diag-sobrando">
            <h3 id="diag-sobrando" class="mb-2 text-xs font-medium text-ink-3">{{ T('sobrando') }}</h3>
            @if (secaoSobrando(d) === 'erro') {
              <p class="text-destructive">{{ T('erroProcessos', { erro: d.erro_processos }) }}</p>
            } @else if (secaoSobrando(d) === 'vazio') {
              <p class="text-ink-2">{{ T('nadaSobrando') }}</p>
            } @else {
              <ul class="flex flex-col gap-2">
                @for (p of d.sobrando; track p.pid) {
                  <li [attr.data-sobrando]="p.pid" class="flex flex-col gap-1">
                    <div class="flex items-center gap-2">
                      <span class="font-mono text-xs">PID {{ p.pid }} · PPID {{ p.ppid }}</span>
                      <b class="font-medium">{{ p.nome }}</b>
                      <span class="mr-auto text-ink-3">{{ p.motivo }}</span>
                      <button type="button" data-encerrar [class]="OUTLINE" [disabled]="s.encerrando()"
                              [attr.aria-label]="T('encerrarProcesso', { pid: p.pid, nome: p.nome })"
                              (click)="pedirConfirmacao(p)">{{ T('encerrar') }}</button>
                    </div>
                    @if (s.confirmando()?.pid === p.pid) {
                      <div role="group" tabindex="-1" data-confirmacao [attr.aria-label]="T('confirmarEncerramento')"
                           class="flex items-center gap-2 rounded-md border border-rule-strong p-2 outline-none">
                        <span class="mr-auto">{{ T('confirmaTexto', { pid: p.pid, nome: p.nome }) }}</span>
                        <button type="button" [class]="PRIMARY" [disabled]="s.encerrando()" (click)="s.encerrar(p)">{{ T('encerrar') }}</button>
                        <button type="button" [class]="GHOST" (click)="cancelarConfirmacao()">{{ T('cancelar') }}</button>
                      </div>
                    }
                  </li>
                }
              </ul>
            }
            @if (d.nota_windows !== null) { <p class="mt-2 text-ink-3">{{ d.nota_windows }}</p> }
          </section>
          <hr class="border-rule" />
          <section aria-labelledby="diag-divergencias">
            <h3 id="diag-divergencias" class="mb-2 text-xs font-medium text-ink-3">{{ T('divergencias') }}</h3>
            @if (d.divergencia.painel_sem_processo.length === 0 && d.divergencia.processo_sem_painel.length === 0) {
              <p class="text-ink-2">{{ T('nenhumaDivergencia') }}</p>
            } @else {
              <ul class="flex flex-col gap-1">
                @for (id of d.divergencia.painel_sem_processo; track $index) {
                  <li>{{ T('painelSemProcesso') }} <span class="font-mono text-xs">{{ id }}</span></li>
                }
                @for (id of d.divergencia.processo_sem_painel; track $index) {
                  <li>{{ T('processoSemPainel') }} <span class="font-mono text-xs">{{ id }}</span></li>
                }
              </ul>
            }
          </section>
          @if (d.fora.length > 0) {
            <hr class="border-rule" />
            <section aria-labelledby="diag-fora">
              <h3 id="diag-fora" class="mb-2 text-xs font-medium text-ink-3">{{ T('fora') }}</h3>
              <p class="mb-2 text-ink-3">{{ T('foraNota') }}</p>
              <ul class="flex flex-col gap-1">
                @for (a of d.fora; track a.pid) {
                  <li [attr.data-fora]="a.pid"><span class="font-mono text-xs">PID {{ a.pid }} · PPID {{ a.ppid }}</span>
                    <b class="ml-2 font-medium">{{ a.nome }}</b></li>
                }
              </ul>
            </section>
          }
        } @else if (s.carregando()) {
          <p class="text-ink-2">{{ T('lendo') }}</p>
        }
      </div>
    </div>
  `,
})
export class DiagnosticoComponent implements AfterViewInit, OnDestroy {
  protected readonly T = T;
  protected readonly GHOST = GHOST;
  protected readonly OUTLINE = OUTLINE;
  protected readonly PRIMARY = PRIMARY;
  protected readonly linhaDoProjeto = linhaDoProjeto;
  protected readonly secaoSobrando = secaoSobrando;
  protected readonly s = inject(EstadoDiagnostico);
  readonly fechar = output<void>();
  private readonly host = inject<ElementRef<HTMLElement>>(ElementRef);
  private readonly injector = inject(Injector);
  private readonly titulo = viewChild.required<ElementRef<HTMLElement>>('titulo');
  private readonly anterior = document.activeElement as HTMLElement | null;

  constructor() {
    void this.s.atualizar();
  }

  ngAfterViewInit(): void {
    this.titulo().nativeElement.focus();
  }

  ngOnDestroy(): void {
    if (this.anterior?.isConnected) this.anterior.focus();
  }

  protected pedirConfirmacao(p: ProcessoSobrando): void {
    this.s.confirmando.set(p);
    this.depoisDeMostrar(`[data-sobrando="${p.pid}"] [data-confirmacao]`);
  }

  protected cancelarConfirmacao(): void {
    const p = this.s.confirmando();
    this.s.confirmando.set(null);
    if (p) this.depoisDeMostrar(`[data-sobrando="${p.pid}"] [data-encerrar]`);
  }

  @HostListener('document:keydown', ['$event'])
  protected tecla(e: KeyboardEvent): void {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    if (this.s.confirmando()) this.cancelarConfirmacao();
    else this.fechar.emit();
  }

  private depoisDeMostrar(seletor: string): void {
    afterNextRender(() => this.host.nativeElement.querySelector<HTMLElement>(seletor)?.focus(), { injector: this.injector });
  }
}

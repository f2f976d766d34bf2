import {
  AfterViewInit, ChangeDetectionStrategy, Component, ElementRef, HostListener, inject, input, OnInit, output, signal,
} from '@angular/core';
import { IpcService } from '../ipc/ipc.service';
import type { Assistente, JanelaUso, LimiteProvedor, LimitesConfig } from '../ipc/tipos';
import { IconeCliComponent } from '../widgets/icone-cli.component';
import { AtualizacaoLimites } from './estado-limites';
import { horaLeitura } from './limites';
import { textoLimites as T } from './textos-limites';

const PEQUENO = 'halo h-6 rounded-md px-2 text-xs text-ink-2 hover:bg-muted disabled:opacity-50';
const CONTORNO = 'halo h-6 rounded-md border border-rule-strong px-2 text-xs hover:bg-muted disabled:opacity-50';

/** Every agent's usage windows, with a refresh per agent and for all. */
@Component({
  selector: 'zd-limites-popover',
  imports: [IconeCliComponent],
  providers: [AtualizacaoLimites],
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <div class="fixed inset-0 z-[55]" (click)="fechar.emit()"></div>
    <div #painel role="dialog" tabindex="-1" [attr.aria-label]="T('limitesDasContas')"
         class="fixed right-2 bottom-[calc(var(--statusbar-height)+4px)] z-[56] flex max-h-[70vh] w-[min(26rem,calc(100vw-16px))] flex-col overflow-y-auto rounded-xl border border-rule-strong bg-popover p-3 text-xs text-foreground shadow-[var(--shadow-overlay)] outline-none">
      <h2 class="mb-2 text-sm font-medium">{{ T('limitesDasContas') }}</h2>
      <ul class="flex flex-col gap-3">
        @for (l of limites(); track l.provedor) {
          @let falhou = l.estado.tipo === 'falhou';
          <li class="flex flex-col gap-1.5" [attr.data-provedor]="l.provedor">
            <div class="flex items-center gap-1.5">
              <zd-icone-cli [provedor]="l.provedor" />
              <b class="font-medium">{{ l.nome }}</b>
              @if (l.plano) { <span class="rounded-full bg-muted px-1.5 text-2xs">{{ l.plano }}</span> }
              @if (l.estado.tipo === 'sem_medidor') {
                <span class="text-ink-3">· {{ T(l.provedor === 'opencode' ? 'semMedidor' : 'semUsoRecente') }}</span>
              }
              @if (config().ocultos.includes(l.provedor)) { <span class="text-ink-3">{{ T('foraDaBarra') }}</span> }
              @if (l.estado.tipo !== 'sem_medidor' && l.estado.tipo !== 'nao_instalado') {
                <span class="ml-auto text-ink-3">{{ T('lidoAs', { hora: hora(l.lido_em) }) }}</span>
                @let lendo = a.lendo(l.provedor);
                <button type="button" [class]="PEQUENO" [disabled]="lendo" [attr.data-atualizar]="l.provedor"
                        [attr.aria-label]="T(lendo ? 'ariaLendo' : 'ariaAtualizar', { nome: l.nome })"
                        (click)="a.atualizar(l.provedor)">{{ T(lendo ? 'lendo' : 'atualizar') }}</button>
              }
            </div>
            @for (j of l.janelas; track j.id; let primeira = $first) {
              <div class="flex flex-col gap-0.5" [class.text-ink-3]="falhou" [attr.data-janela]="j.id">
                <div class="flex items-baseline gap-2">
                  <span class="min-w-0 flex-1 truncate" [title]="j.rotulo">{{ j.rotulo }}</span>
                  <span class="tabular-nums">{{ valorJanela(j) }}</span>
                </div>
                <div role="progressbar" aria-valuemin="0" aria-valuemax="100" [attr.aria-valuenow]="round(j.usado_pct)"
                     [attr.aria-label]="ariaJanela(j)" class="h-1 overflow-hidden rounded-full bg-surface-2">
                  <div class="h-full bg-ink-2" [class.bg-ink-3]="falhou" [style.width.%]="j.usado_pct"
                       [style.min-width.px]="j.usado_pct > 0 ? 2 : 0"></div>
                </div>
                @if (j.ritmo && primeiraComRitmo(l) === j) { <p class="text-ink-2">{{ j.ritmo }}</p> }
              </div>
            }
            @switch (l.estado.tipo) {
              @case ('deslogada') { <p class="text-ink-2">{{ T('semSessaoAssistente') }}</p> }
              @case ('pasta_nao_confiavel') { <p class="text-ink-2">{{ T('primeiraLeitura') }}</p> }
              @case ('falhou') {
                <div class="flex items-center gap-2">
                  <p class="flex-1 text-ink-2">{{ T(l.estado.tela_desconhecida ? 'falhaTelaMudou' : 'falhaGenerica', { hora: hora(l.lido_em) }) }}</p>
                  <button type="button" [class]="CONTORNO" (click)="a.atualizar(l.provedor)">{{ T('tentarDeNovo') }}</button>
                </div>
              }
              @case ('nao_instalado') {
                @let assistente = assistenteDe(l.provedor);
                <div class="flex items-center gap-2">
                  <p class="flex-1 text-ink-2">{{ T('naoEncontrado') }}</p>
                  @if (assistente?.acao === 'manual') {
                    <a href="" class="text-accent-text underline" (click)="$event.preventDefault(); abrirPagina(assistente!.url_manual)">{{ T('paginaDeInstalacao') }}</a>
                  } @else if (assistente) {
                    <button type="button" [class]="CONTORNO" (click)="a.atualizar(l.provedor)">{{ T('tentarDeNovo') }}</button>
                  }
                </div>
              }
            }
          </li>
        }
      </ul>
      @if (a.erro(); as erro) { <p role="alert" class="mt-2 text-destructive">{{ erro }}</p> }
      <footer class="mt-3 flex items-center gap-1 border-t border-rule pt-2">
        <button type="button" [class]="PEQUENO" [disabled]="a.lendoIds().includes('*')" data-atualizar-tudo
                (click)="a.atualizar(null)">{{ T('atualizarTudo') }}</button>
        <span class="flex-1"></span>
        <button type="button" [class]="PEQUENO" (click)="verUso.emit()">{{ T('verUsoECusto') }}</button>
        <button type="button" [class]="PEQUENO" (click)="preferencias.emit()">{{ T('preferencias') }}</button>
      </footer>
    </div>
  `,
})
export class LimitesPopoverComponent implements OnInit, AfterViewInit {
  protected readonly T = T;
  protected readonly PEQUENO = PEQUENO;
  protected readonly CONTORNO = CONTORNO;
  protected readonly hora = horaLeitura;
  protected readonly round = Math.round;
  protected readonly a = inject(AtualizacaoLimites);
  private readonly ipc = inject(IpcService);
  private readonly el = inject<ElementRef<HTMLElement>>(ElementRef);
  readonly limites = input<LimiteProvedor[]>([]);
  readonly config = input.required<LimitesConfig>();
  readonly fechar = output<void>();
  readonly verUso = output<void>();
  readonly preferencias = output<void>();
  readonly atualizado = output<LimiteProvedor[]>();
  protected readonly assistentes = signal<Assistente[]>([]);

  ngOnInit(): void {
    this.a.aoAtualizar = (lista) => this.atualizado.emit(lista);
    void this.ipc.assistentesListar().then((l) => this.assistentes.set(l), () => undefined);
  }

  ngAfterViewInit(): void {
    const painel = this.el.nativeElement.querySelector<HTMLElement>('[role="dialog"]');
    (painel?.querySelector<HTMLElement>('button') ?? painel)?.focus();
  }

  @HostListener('document:keydown', ['$event'])
  protected tecla(e: KeyboardEvent): void {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    this.fechar.emit();
  }

  protected assistenteDe(id: string): Assistente | undefined {
    return this.assistentes().find((x) => x.id === id);
  }

  protected primeiraComRitmo(l: LimiteProvedor): JanelaUso | undefined {
    return l.janelas.find((j) => j.ritmo);
  }

  protected valorJanela(j: JanelaUso): string {
    if (j.sem_uso_desde_renovacao) return T('renovouSemUso');
    const pct = Math.round(j.usado_pct);
    return j.renova_em ? T('usadoRenova', { pct, tempo: j.renova_em }) : T('usado', { pct });
  }

  protected ariaJanela(j: JanelaUso): string {
    return j.sem_uso_desde_renovacao ? T('ariaJanelaSemUso', { rotulo: j.rotulo }) : T('ariaJanelaUsado', { rotulo: j.rotulo, pct: Math.round(j.usado_pct) });
  }

  protected abrirPagina(url: string): void {
    void this.ipc.openUrl(url).catch(() => undefined);
  }
}

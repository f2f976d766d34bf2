import {
  AfterViewInit, ChangeDetectionStrategy, Component, effect, ElementRef, HostListener, inject, input, OnDestroy, OnInit, output,
  signal, untracked,
} from '@angular/core';
import type { Rodada } from '../assistentes/execucao-assistente';
import { explicacaoDaRodada } from '../assistentes/explicacao';
import { TerminalDialogoComponent } from '../assistentes/terminal-dialogo.component';
import { IpcService } from '../ipc/ipc.service';
import type { Assistente, JanelaUso, LimiteProvedor, LimitesConfig } from '../ipc/tipos';
import { CAMADA_POPOVER_DA_BARRA } from '../widgets/camadas';
import { IconeCliComponent } from '../widgets/icone-cli.component';
import { animarAbertura, FechamentoPopover } from '../widgets/movimento-popover';
import { AtualizacaoLimites } from './estado-limites';
import { RodadasLimites } from './rodadas-limites';
import { horaLeitura, textoFalha } from './limites';
import { textoLimites as T } from './textos-limites';

// What a signed-out agent or one whose meter folder is unconfirmed asks the user to run.
const PASSOS_DO_USUARIO: Readonly<Record<string, { texto: string; botao: string; rodar: 'entrar' | 'confiar' }>> = {
  deslogada: { texto: 'semSessaoAssistente', botao: 'entrar', rodar: 'entrar' },
  pasta_nao_confiavel: { texto: 'primeiraLeitura', botao: 'confirmarAcao', rodar: 'confiar' },
};

const PEQUENO = 'halo h-6 rounded-md px-2 text-xs text-ink-2 hover:bg-muted disabled:opacity-50';
const CONTORNO = 'halo h-6 rounded-md border border-rule-strong px-2 text-xs hover:bg-muted disabled:opacity-50';

/** Every agent's usage windows, with a refresh per agent and for all, and the runs that sign in, confirm or install. */
@Component({
  selector: 'zd-limites-popover',
  imports: [IconeCliComponent, TerminalDialogoComponent],
  providers: [AtualizacaoLimites, RodadasLimites],
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <div class="fixed inset-0" [style.z-index]="CAMADA" (click)="sair(fechar)"></div>
    <div #painel role="dialog" tabindex="-1" [attr.aria-label]="T('limitesDasContas')" [style.z-index]="CAMADA"
         class="fixed right-2 bottom-[calc(var(--statusbar-height)+4px)] flex max-h-[70vh] w-[min(26rem,calc(100vw-16px))] flex-col overflow-y-auto rounded-xl border border-rule-strong bg-popover p-3 text-xs text-foreground shadow-[var(--shadow-overlay)] outline-none">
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
            @if (l.estado.tipo === 'sem_limites') { <p class="text-ink-2" data-sem-limites>{{ T('semLimitesDePlano') }}</p> }
            @if (sessaoOuPasta(l); as passo) {
              <div class="flex items-center gap-2">
                <p class="flex-1 text-ink-2">{{ T(passo.texto) }}</p>
                <button type="button" [class]="CONTORNO" [disabled]="r.execucao.ocupado()" [attr.data-rodar]="l.provedor + '-' + passo.rodar"
                        (click)="r.iniciar(l.provedor, passo.rodar)">{{ T(passo.botao) }}</button>
              </div>
            }
            @switch (l.estado.tipo) {
              @case ('falhou') {
                <div class="flex items-center gap-2">
                  <p class="flex-1 text-ink-2" data-falha>{{ falha(l) }}</p>
                  <button type="button" [class]="CONTORNO" (click)="a.atualizar(l.provedor)">{{ T('tentarDeNovo') }}</button>
                </div>
              }
              @case ('nao_instalado') {
                @let assistente = assistenteDe(l.provedor);
                <div class="flex items-center gap-2">
                  <p class="flex-1 text-ink-2">{{ T('naoEncontrado') }}</p>
                  @if (assistente?.acao === 'instalar') {
                    <button type="button" [class]="CONTORNO" [disabled]="r.execucao.ocupado()" [attr.data-rodar]="l.provedor + '-instalar'"
                            (click)="r.pedirInstalacao(assistente!)">{{ T('instalar') }}</button>
                  } @else if (assistente?.acao === 'manual') {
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
      @if (r.confirmando(); as c) {
        <div role="group" [attr.aria-label]="T('confirmarInstalacao')" class="mt-2 flex flex-col gap-2 rounded-md border border-rule-strong p-2">
          <p>{{ T('rodarParaInstalar', { nome: c.nome }) }}</p>
          <code class="font-mono text-2xs break-all">{{ c.comando }}</code>
          <div class="flex justify-end gap-1">
            <button type="button" [class]="PEQUENO" (click)="r.cancelarInstalacao()">{{ T('cancelar') }}</button>
            <button type="button" [class]="CONTORNO" [disabled]="r.execucao.ocupado()" (click)="r.rodarInstalacao()">{{ T('rodarComando') }}</button>
          </div>
        </div>
      }
      @if (a.erro() ?? r.execucao.erro(); as erro) { <p role="alert" class="mt-2 text-destructive">{{ erro }}</p> }
      <footer class="mt-3 flex items-center gap-1 border-t border-rule pt-2">
        <button type="button" [class]="PEQUENO" [disabled]="a.lendoIds().includes('*')" data-atualizar-tudo
                (click)="a.atualizar(null)">{{ T('atualizarTudo') }}</button>
        <span class="flex-1"></span>
        <button type="button" [class]="PEQUENO" (click)="sair(verUso)">{{ T('verUsoECusto') }}</button>
        <button type="button" [class]="PEQUENO" (click)="sair(preferencias)">{{ T('preferencias') }}</button>
      </footer>
    </div>
    @if (r.execucao.rodando(); as rodada) {
      <zd-terminal-dialogo [execucao]="r.execucao" [janela]="true" [titulo]="tituloDa(rodada)" [explicacao]="explicacao(rodada)"
                           (fechar)="r.fecharJanela()">
        @if (r.aviso(); as aviso) { <p role="status" class="text-sm text-ink-2" data-aviso>{{ aviso }}</p> }
      </zd-terminal-dialogo>
    }
  `,
})
export class LimitesPopoverComponent implements OnInit, AfterViewInit, OnDestroy {
  protected readonly T = T;
  protected readonly CAMADA = CAMADA_POPOVER_DA_BARRA;
  protected readonly PEQUENO = PEQUENO;
  protected readonly CONTORNO = CONTORNO;
  protected readonly hora = horaLeitura;
  protected readonly falha = textoFalha;
  protected readonly round = Math.round;
  protected readonly a = inject(AtualizacaoLimites);
  protected readonly r = inject(RodadasLimites);
  private readonly ipc = inject(IpcService);
  private readonly el = inject<ElementRef<HTMLElement>>(ElementRef);
  readonly limites = input<LimiteProvedor[]>([]);
  readonly config = input.required<LimitesConfig>();
  readonly fechar = output<void>();
  readonly verUso = output<void>();
  readonly preferencias = output<void>();
  readonly atualizado = output<LimiteProvedor[]>();
  protected readonly assistentes = signal<Assistente[]>([]);
  private focoAntesDaJanela: HTMLElement | null = null;
  private readonly fechamento = new FechamentoPopover();

  constructor() {
    // The run's window takes the focus while it is open and gives it back when it goes.
    effect(() => {
      const aberta = this.r.execucao.rodando() !== null;
      untracked(() => setTimeout(() => (aberta ? this.focarJanela() : this.devolverFoco())));
    });
  }

  ngOnInit(): void {
    this.a.aoAtualizar = (lista) => this.atualizado.emit(lista);
    void this.ipc.assistentesListar().then((l) => this.assistentes.set(l), () => undefined);
  }

  ngAfterViewInit(): void {
    const painel = this.dialogo();
    if (painel) animarAbertura(painel, 'baixo');
    (painel?.querySelector<HTMLElement>('button') ?? painel)?.focus();
  }

  /** Every way out closes with the popover's motion, then says which way it was. */
  protected sair(saida: { emit(): void }): void {
    this.fechamento.fechar(this.dialogo(), () => saida.emit());
  }

  private dialogo(): HTMLElement | undefined {
    return this.el.nativeElement.querySelector<HTMLElement>('[role="dialog"]') ?? undefined;
  }

  ngOnDestroy(): void {
    this.r.sair();
  }

  @HostListener('document:keydown', ['$event'])
  protected tecla(e: KeyboardEvent): void {
    if (e.key !== 'Escape') return;
    if (e.target instanceof Element && e.target.closest('[data-terminal-assistente]')) return;
    e.preventDefault();
    e.stopPropagation();
    if (this.r.execucao.rodando()) this.r.fecharJanela();
    else this.sair(this.fechar);
  }

  protected sessaoOuPasta(l: LimiteProvedor) {
    return PASSOS_DO_USUARIO[l.estado.tipo] ?? null;
  }

  private nomeDe(id: string): string {
    return this.limites().find((l) => l.provedor === id)?.nome ?? this.assistenteDe(id)?.nome ?? id;
  }

  protected explicacao(rodada: Rodada): string | null {
    return explicacaoDaRodada(rodada, this.nomeDe(rodada.id));
  }

  protected tituloDa(rodada: Rodada): string {
    const nome = this.nomeDe(rodada.id);
    const chave = rodada.acao === 'entrar' ? 'tituloEntrar' : rodada.acao === 'confiar' ? 'tituloConfiar' : 'tituloInstalar';
    return T(chave, { nome });
  }

  private focarJanela(): void {
    const janela = this.el.nativeElement.querySelector<HTMLElement>('zd-terminal-dialogo');
    if (!janela || this.focoAntesDaJanela) return;
    this.focoAntesDaJanela = document.activeElement as HTMLElement | null;
    janela.querySelector<HTMLElement>('button')?.focus();
  }

  private devolverFoco(): void {
    const antes = this.focoAntesDaJanela;
    if (!antes) return;
    this.focoAntesDaJanela = null;
    (antes.isConnected ? antes : this.dialogo())?.focus();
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

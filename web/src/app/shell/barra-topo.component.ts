import { ChangeDetectionStrategy, Component, computed, DestroyRef, inject, input, OnInit, output, signal, viewChild } from '@angular/core';
import { criarTradutor } from '../i18n/idioma';
import { PLATAFORMA, RECURSOS } from '../inicio/tokens';
import { IpcService } from '../ipc/ipc.service';
import type { Aba, AgentState, MissionView, PodeIniciar, StatusAtualizacao, WorkspaceView } from '../ipc/tipos';
import { IconeComponent } from '../widgets/icone.component';
import { shortcutLabel } from './atalhos';
import { BotoesJanelaComponent } from './botoes-janela.component';
import type { TabOrderEntry } from './estado-abas';
import { novaMissaoBloqueada, porQueNaoInicia } from './pode-iniciar';
import { TabsComponent } from './tabs.component';
import { WindowService } from './window.service';

const T = criarTradutor({
  pt: {
    teste: 'Morvik Teste: dados, atalhos globais e medidor separados da produção', faixaTeste: 'TESTE',
    paleta: 'Paleta de comandos', paletaAtalho: 'Paleta de comandos ({atalho})',
    atualizacaoDisponivel: 'Atualização disponível', atualizando: 'Atualizando…', atualizarReiniciar: 'Atualizar e reiniciar',
    atualizarVersao: 'Versão {versao}: atualizar e reiniciar', atualizacaoRotulo: 'Atualização disponível: atualizar e reiniciar',
    atualizacaoRotuloVersao: 'Atualização disponível, versão {versao}: atualizar e reiniciar',
    abrirPasta: 'Abrir na pasta', pastaFinder: 'Abrir a pasta do projeto no Finder',
    pastaExplorador: 'Abrir a pasta do projeto no Explorador de Arquivos', abrirVscode: 'Abrir no VS Code', novaMissao: 'Nova missão', usoCusto: 'Uso e custo',
  },
  en: {
    teste: 'Morvik Test: data, global shortcuts and meter kept separate from production', faixaTeste: 'TEST',
    paleta: 'Command palette', paletaAtalho: 'Command palette ({atalho})',
    atualizacaoDisponivel: 'Update available', atualizando: 'Updating…', atualizarReiniciar: 'Update and restart',
    atualizarVersao: 'Version {versao}: update and restart', atualizacaoRotulo: 'Update available: update and restart',
    atualizacaoRotuloVersao: 'Update available, version {versao}: update and restart',
    abrirPasta: 'Open in folder', pastaFinder: 'Open the project folder in Finder',
    pastaExplorador: 'Open the project folder in File Explorer', abrirVscode: 'Open in VS Code', novaMissao: 'New mission', usoCusto: 'Usage and cost',
  },
});

const CHIP = 'foco flex h-7 items-center gap-1.5 rounded-md px-2 text-xs text-ink-2 hover:bg-muted hover:text-foreground';

@Component({
  selector: 'zd-barra-topo',
  imports: [TabsComponent, IconeComponent, BotoesJanelaComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: {
    class: 'flex h-[var(--topbar-height)] items-stretch border-b border-rule bg-card arrasto-janela',
    'data-morvik-drag-region': '',
    '[style.padding-left]': 'recuo()',
  },
  template: `
    <zd-tabs [tabs]="tabs()" [active]="active()" [states]="states()" [missions]="missions()" [order]="order()" [semGit]="semGit()"
             (selectTab)="selectTab.emit($event)" (close)="close.emit($event)" (add)="add.emit()"
             (renamed)="renamed.emit($event)" (reorder)="reorder.emit($event)" (editingChange)="editingChange.emit($event)" />
    @if (modoTeste()) {
      <span class="ml-2 self-center rounded bg-state-waiting/15 px-1.5 text-2xs font-semibold tracking-[.1em] text-state-waiting"
            [title]="T('teste')">{{ T('faixaTeste') }}</span>
    }
    <div class="min-w-4 flex-1" data-morvik-drag-region></div>
    <div class="flex items-center gap-1 pr-2" role="status" aria-live="polite">
      @if (atualizacao(); as a) {
        @if (a.situacao !== 'nenhuma') {
          <button type="button" [class]="CHIP" class="text-accent-text" [class.cursor-progress]="ocupado()" [disabled]="ocupado()"
                  [title]="a.versao ? T('atualizarVersao', { versao: a.versao }) : T('atualizarReiniciar')"
                  [attr.aria-label]="ocupado() ? T('atualizando') : a.versao ? T('atualizacaoRotuloVersao', { versao: a.versao }) : T('atualizacaoRotulo')"
                  (click)="atualizar.emit()">
            <zd-icone nome="atualizar" [tamanho]="14" />{{ ocupado() ? T('atualizando') : T('atualizacaoDisponivel') }}
          </button>
          <span class="mx-1 h-4 w-px bg-rule"></span>
        }
      }
      <button type="button" [class]="CHIP" [title]="T('paletaAtalho', { atalho: atalhoPaleta })" [attr.aria-label]="T('paleta')"
              (click)="openPalette.emit()">
        <kbd>{{ atalhoPaleta }}</kbd>
      </button>
      @if (recursos.maestro) {
        <span class="mx-1 h-4 w-px bg-rule"></span>
        <button type="button" [class]="CHIP" class="text-accent-text" data-nova-missao [disabled]="bloqueada(podeMissao())"
                [title]="porQueNao(podeMissao()) ?? T('novaMissao')" [attr.aria-label]="T('novaMissao')"
                (click)="newMission.emit()"><zd-icone nome="plus" /></button>
      }
      <span class="mx-1 h-4 w-px bg-rule"></span>
      <button type="button" [class]="CHIP" [title]="plataforma === 'macos' ? T('pastaFinder') : T('pastaExplorador')"
              [attr.aria-label]="T('abrirPasta')" (click)="openFolder.emit()"><zd-icone nome="pasta" /></button>
      <button type="button" [class]="CHIP" [title]="T('abrirVscode')" [attr.aria-label]="T('abrirVscode')"
              (click)="openVscode.emit()"><zd-icone nome="codigo" /></button>
      @if (recursos.uso) {
        <span class="mx-1 h-4 w-px bg-rule"></span>
        <button type="button" [class]="CHIP" [title]="T('usoCusto')" [attr.aria-label]="T('usoCusto')"
                (click)="openUsage.emit()"><zd-icone nome="grafico" /></button>
      }
    </div>
    <zd-botoes-janela />
  `,
})
export class BarraTopoComponent implements OnInit {
  protected readonly T = T;
  protected readonly bloqueada = novaMissaoBloqueada;
  protected readonly porQueNao = porQueNaoInicia;
  protected readonly CHIP = CHIP;
  private readonly ipc = inject(IpcService);
  private readonly janela = inject(WindowService);
  protected readonly plataforma = inject(PLATAFORMA);
  protected readonly recursos = inject(RECURSOS);
  // Without a native frame (Windows, Linux) only a small fixed inset; macOS keeps room for its own buttons.
  protected readonly ehWindows = this.plataforma !== 'macos';
  protected readonly atalhoPaleta = shortcutLabel('palette', this.plataforma);

  readonly tabs = input<Aba[]>([]);
  readonly active = input<number | null>(null);
  readonly states = input<Record<string, AgentState>>({});
  readonly missions = input<MissionView[]>([]);
  readonly order = input<TabOrderEntry[] | null>(null);
  readonly semGit = input<number[]>([]);
  readonly podeMissao = input<PodeIniciar | null>(null);
  readonly atualizacao = input<StatusAtualizacao | null>(null);
  readonly atualizando = input(false);

  readonly selectTab = output<number>();
  readonly close = output<number>();
  readonly add = output<void>();
  readonly renamed = output<WorkspaceView>();
  readonly reorder = output<TabOrderEntry[]>();
  readonly editingChange = output<boolean>();
  readonly openPalette = output<void>();
  readonly newMission = output<void>();
  readonly openVscode = output<void>();
  readonly openFolder = output<void>();
  readonly openUsage = output<void>();
  readonly atualizar = output<void>();

  protected readonly telaCheia = signal(false);
  protected readonly modoTeste = signal(false);
  protected readonly ocupado = computed(() => this.atualizacao()?.situacao === 'baixando' || this.atualizando());
  protected readonly recuo = computed(() => (this.ehWindows ? '8px' : this.telaCheia() ? '0px' : 'var(--topbar-tlights-inset)'));
  private readonly tabsRef = viewChild.required(TabsComponent);
  private readonly destroyRef = inject(DestroyRef);

  ngOnInit(): void {
    this.ipc.modoTeste().then((v) => this.modoTeste.set(v === true), () => undefined);
    this.janela.seguir(() => this.lerJanela(), this.destroyRef);
  }

  beginRename(projectId: number): void {
    this.tabsRef().beginRename(projectId);
  }

  private lerJanela(): void {
    this.janela.isFullscreen().then((v) => this.telaCheia.set(v === true), () => undefined);
  }
}

import {
  afterNextRender, ChangeDetectionStrategy, Component, computed, DestroyRef, effect, HostListener, inject, Injector, OnInit, untracked,
  viewChild,
} from '@angular/core';
import { AtalhosComponent } from '../atalhos/atalhos.component';
import { ConfirmacaoDeComandos } from '../comandos-projeto/confirmacao-de-comandos.service';
import { ConfirmarComandosComponent } from '../comandos-projeto/confirmar-comandos.component';
import { DiagnosticoComponent } from '../diagnostico/diagnostico.component';
import { IntroducaoComponent } from '../introducao/introducao.component';
import { AttachService } from '../anexos/attach.service';
import { BalaoDitadoComponent } from '../ditado/balao-ditado.component';
import { DitadoService } from '../ditado/ditado.service';
import { IpcService } from '../ipc/ipc.service';
import { PreferencesComponent } from '../preferencias/preferences.component';
import { UsageComponent } from '../uso/usage.component';
import { MissionComponent } from '../missoes/mission.component';
import { LayoutComponent } from '../terminais/layout.component';
import { ConfirmComponent } from '../widgets/confirm.component';
import { ToasterComponent } from '../widgets/toaster.component';
import { AtualizacaoService } from './atualizacao.service';
import { BarraStatusComponent } from './barra-status.component';
import { BarraTopoComponent } from './barra-topo.component';
import { EstadoShell } from './estado-shell';
import { LateralProjetoComponent } from './lateral-projeto.component';
import { OverviewComponent } from './overview.component';
import { PaletteComponent } from './palette.component';
import { rotearTecla } from './teclado-shell';
import { TelaVaziaComponent } from './tela-vazia.component';
import { formatDuration, TempoTerminalService } from './tempo-terminal.service';
import { textoShell as T } from './textos-shell';

@Component({
  selector: 'app-root',
  imports: [
    BarraTopoComponent, BarraStatusComponent, TelaVaziaComponent, LateralProjetoComponent, OverviewComponent, PaletteComponent,
    ConfirmComponent, ToasterComponent, AtalhosComponent, DiagnosticoComponent, PreferencesComponent, UsageComponent, LayoutComponent, MissionComponent,
    IntroducaoComponent, BalaoDitadoComponent, ConfirmarComandosComponent,
  ],
  providers: [EstadoShell],
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { class: 'grid h-full grid-cols-[minmax(0,1fr)] grid-rows-[auto_auto_1fr_var(--statusbar-height)] overflow-hidden' },
  template: `
    @if (s.view(); as v) {
      <zd-barra-topo class="row-start-1" [tabs]="s.workspace()!.tabs" [active]="s.workspace()!.active" [states]="s.states()"
                     [missions]="s.missoes()" [order]="s.ordem()" [podeMissao]="s.podeMissao()" [atualizacao]="atualizacao.estado()"
                     [atualizando]="atualizacao.instalando()"
                     (selectTab)="s.ativar($event)" (close)="s.fechar($event)" (add)="s.pick()" (renamed)="s.mostrar($event)"
                     (reorder)="s.reordenar($event)" (editingChange)="s.tabRenaming.set($event)" (openPalette)="s.abrirPalette()"
                     (openVscode)="s.abrirNoVscode(v.project.id)" (openFolder)="s.abrirNaPasta(v.project.id)"
                     (openUsage)="s.abrirUso()" (atualizar)="atualizacao.abrirConfirmacao()" (newMission)="s.novaMissao()" />
      <div class="row-start-2 row-end-4 flex min-h-0 min-w-0">
        @if (s.recursos.maestro) {
          @defer {
            <zd-lateral-projeto [recolhida]="s.lateralRecolhida()" [estadoTerminais]="s.seloTerminais()" [selosBlocos]="s.selosBlocos()"
                                [blocoAtivo]="s.blocoIdx()" [projetoId]="v.project.id" [tempo]="tempoTexto()"
                                [missoes]="s.missoesDoProjeto()" [ativa]="s.missaoAtivaId()" (nova)="s.novaMissao()"
                                (fechar)="s.fecharMissao($event)" (selecionar)="s.selecionarNaLateral($event)" (selecionarBloco)="s.selecionarBloco($event)"
                                (novoTerminal)="s.novoTerminal()" (alternar)="s.alternarLateral()" />
          }
        }
        <main class="min-w-0 flex-1 bg-background p-1.5" [attr.data-projeto-id]="v.project.id">
          @if (s.missao(); as m) {
            <zd-mission [mission]="m" [selectedTask]="s.selecaoTarefa()[m.id] || null" (selectedTaskChange)="s.selecionarTarefa(m.id, $event)"
                        (changed)="s.upsertMissao($event)" (confirming)="s.missaoConfirmando.set($event)" (failed)="s.falha($event)" />
          } @else {
          <!-- A fresh layout view for each project. -->
          @for (id of [v.project.id]; track id) {
            @if (s.blocoNode(); as no) {
              <zd-layout [node]="no" [focus]="s.focus()" [states]="s.states()" [numbers]="s.numeros()"
                         [espelhados]="s.terminais.espelhados()" (focusChange)="s.focus.set($event)"
                         (ratioChange)="s.onRatio($event.path, $event.ratio)" (agentChange)="s.onAgent($event.pane, $event.agent)"
                         (closePane)="s.fecharPainel($event)" />
            }
          }
          }
        </main>
      </div>
    } @else {
      <zd-tela-vazia class="row-start-1 row-end-4" [erro]="s.error()" (novo)="s.pick()" (abrir)="s.abrirCaminho($event)" />
    }
    <zd-barra-status class="row-start-4" [projeto]="s.projetoEmFoco()" [states]="s.states()" [paineis]="s.paineisBarra()"
                     [abaAtiva]="s.abaChave()" [missao]="s.missaoBarra()" (abrirVisaoGeral)="s.overview.set(true)"
                     (abrirMissao)="s.ativarMissao($event)" (abrirUso)="s.abrirUso()" (abrirPreferencias)="s.abrirPrefs('limites')" />

    @if (s.overview() && s.workspace()) {
      <zd-overview [tabs]="s.workspace()!.tabs" [states]="s.states()" [missions]="s.missoes()"
                   (openMission)="s.onOverviewMission($event.mission, $event.task)" (open)="s.onOverviewOpen($event.projectId, $event.pane)"
                   (openUsage)="s.abrirUso()" (fechar)="fecharOverview()" />
    }
    @if (s.paletteOpen()) {
      <zd-palette [commands]="s.paletteCommands()" (run)="s.runCommand($event)" (dismiss)="s.paletteOpen.set(false)" />
    }
    @if (s.uso() && s.workspace()) {
      @defer { <zd-usage [tabs]="s.workspace()!.tabs" [missions]="s.missoes()" (dismiss)="s.fecharUso()" /> }
    }
    @if (s.prefsOpen()) {
      @defer { <zd-preferences [projetoAtivo]="s.projetoEmFoco()?.id ?? null" [secao]="s.prefsSecao()" (dismiss)="s.fecharPrefs()" /> }
    }
    @if (s.atalhosAberto()) {
      @defer { <zd-atalhos (fechar)="fecharAtalhos()" /> }
    }
    @if (s.introducaoAberta()) {
      @defer {
        <zd-introducao (pular)="s.introducaoPular()" (concluir)="s.introducaoConcluir($event.caminho, $event.agente)" />
      }
    }
    @if (s.diagnosticoAberto()) {
      @defer { <zd-diagnostico (fechar)="s.diagnosticoAberto.set(false)" /> }
    }
    @if (s.trocaPendente(); as t) {
      <zd-confirm [title]="t.titulo" [message]="t.mensagem" [confirmLabel]="T('trocar')"
                  (confirm)="s.confirmarTroca()" (cancel)="s.cancelarTroca()" />
    }
    @if (s.fechamentoPendente(); as f) {
      @let textos = s.textosFechamento(f);
      <zd-confirm [title]="textos.titulo" [message]="textos.mensagem" [confirmLabel]="T('fecharMissaoBotao')" [danger]="true"
                  (confirm)="s.confirmarFechamento()" (cancel)="s.fechamentoPendente.set(null)" />
    }
    @if (s.mergeAoFechar(); as m) {
      @let textos = s.textosMergeAoFechar(m);
      <zd-confirm [title]="textos.titulo" [message]="textos.mensagem" [confirmLabel]="T('mergeAoFecharBotao')" [danger]="true"
                  (confirm)="s.confirmarMergeAoFechar()" (cancel)="s.mergeAoFechar.set(null)" />
    }
    @if (s.mergeAoFecharProjeto() !== null) {
      <zd-confirm [title]="T('mergeAoFecharProjetoTitulo')" [message]="T('mergeAoFecharProjetoMsg')"
                  [confirmLabel]="T('mergeAoFecharBotao')" [danger]="true"
                  (confirm)="s.confirmarMergeAoFecharProjeto()" (cancel)="s.mergeAoFecharProjeto.set(null)" />
    }
    @if (s.projetoPendente() !== null) {
      <zd-confirm [title]="T('fecharProjetoTitulo')" [message]="T('fecharProjetoMsg')" [confirmLabel]="T('fecharProjeto')"
                  (confirm)="s.confirmarFecharProjeto()" (cancel)="s.projetoPendente.set(null)" />
    }
    @if (s.compartilharPendente(); as c) {
      <zd-confirm [title]="T('trocarCompartilhamento', { nome: c.nome })" [message]="T('trocarCompartilhamentoMsg')"
                  [confirmLabel]="T('trocar')" (confirm)="s.confirmarCompartilhar()" (cancel)="s.compartilharPendente.set(null)" />
    }
    @if (atualizacao.confirmando()) {
      @let versao = atualizacao.estado().versao;
      <zd-confirm [title]="T('atualizarTitulo')" [confirmLabel]="T('atualizarBotao')"
                  [message]="versao ? T('atualizacaoInstalarVersao', { versao }) : T('atualizacaoInstalar')"
                  (confirm)="atualizacao.confirmando.set(false); atualizacao.instalar()" (cancel)="atualizacao.confirmando.set(false)" />
    }
    @if (comandos.pedido(); as p) {
      <zd-confirmar-comandos [comandos]="p.pendentes.comandos" (responder)="comandos.responder($event)" />
    }
    @if (s.recursos.ditado) { <zd-balao-ditado /> }
    <zd-toaster />
  `,
})
export class AppComponent implements OnInit {
  protected readonly T = T;
  protected readonly s = inject(EstadoShell);
  protected readonly atualizacao = inject(AtualizacaoService);
  protected readonly comandos = inject(ConfirmacaoDeComandos);
  private readonly ipc = inject(IpcService);
  private readonly anexos = inject(AttachService);
  private readonly ditado = inject(DitadoService);
  private readonly tempo = inject(TempoTerminalService);
  private readonly destroyRef = inject(DestroyRef);
  private readonly injector = inject(Injector);
  private readonly barraTopo = viewChild(BarraTopoComponent);
  private readonly telaMissao = viewChild(MissionComponent);

  protected readonly tempoTexto = computed(() => {
    const t = this.tempo.tempo();
    return t ? { hoje: formatDuration(t[0]), total: formatDuration(t[1]) } : null;
  });

  constructor() {
    this.s.iniciarRenomear = (id) => this.barraTopo()?.beginRename(id);
    // A pane in a block just brought on screen is in the page only after the next render.
    this.s.focarTerminal = (pane) => {
      if (!focarTerminal(pane)) afterNextRender(() => focarTerminal(pane), { injector: this.injector });
    };
    // The capture phase sees every key before any pane or field does.
    const rotear = (e: KeyboardEvent) => void rotearTecla(e, this.s);
    window.addEventListener('keydown', rotear, true);
    this.destroyRef.onDestroy(() => window.removeEventListener('keydown', rotear, true));
    effect(() => {
      const projeto = this.s.projetoAtivoId();
      const naTela = !this.s.overview() && this.s.missaoAtivaId() === null;
      untracked(() => this.tempo.contexto(projeto, naTela));
    });
    effect(() => {
      const tela = this.telaMissao() ?? null;
      untracked(() => {
        this.s.telaMissao = tela;
        if (!tela) this.s.missaoConfirmando.set(false);
      });
    });
    effect(() => {
      this.s.projetoAtivoId();
      untracked(() => void this.s.lerPodeMissao());
    });
    effect(() => {
      const pane = this.s.focus();
      if (pane !== null) untracked(() => this.anexos.focar(pane));
    });
    effect(() => {
      this.s.layoutCompartilhado();
      untracked(() => this.s.enviarLayoutSeMudou());
    });
  }

  ngOnInit(): void {
    void this.ipc.ensureNotifications();
    void this.atualizacao.iniciar().catch(() => undefined);
    this.tempo.iniciar();
    this.escutar(this.ipc.onAgentState((pane, state) => this.s.aoEstadoDoAgente(pane, state)), 'agent-state: escuta indisponível');
    this.escutar(this.ipc.onMissionChanged((m) => this.s.upsertMissao(m)), 'mission-changed: escuta indisponível');
    this.escutar(this.comandos.escutar(), 'comandos-do-projeto: escuta indisponível');
    this.escutar(this.ipc.onCompartilhamentoMudou((p) => this.s.compartilhando.set(p)), 'compartilhar: escuta indisponível');
    this.escutar(this.ipc.onCompartilhamentoEncerrado((l) => this.s.resumoCompartilhar(l)), 'compartilhar: escuta indisponível');
    // The tray menu's preferences entry; the tray exists wherever start-with-the-system does.
    if (this.s.recursos.medidor && this.s.plataforma !== 'macos') {
      this.escutar(this.ipc.onAbrirPreferencias(() => this.s.abrirPrefs()), 'abrir-preferencias: escuta indisponível');
    }
    if (this.s.recursos.anexos) {
      const sair = this.anexos.escutar();
      this.destroyRef.onDestroy(sair);
    }
    if (this.s.recursos.ditado) {
      const sair = this.ditado.escutar();
      this.destroyRef.onDestroy(sair);
    }
    void this.s.iniciar();
  }

  private escutar(inscricao: Promise<() => Promise<void>>, aviso: string): void {
    inscricao.then(
      (sair) => this.destroyRef.onDestroy(() => void sair()),
      () => console.warn(aviso),
    );
  }

  @HostListener('window:resize')
  protected redimensionou(): void {
    this.s.larguraJanela.set(window.innerWidth);
  }

  protected fecharOverview(): void {
    this.s.overview.set(false);
    this.s.devolverFoco();
  }

  protected fecharAtalhos(): void {
    this.s.atalhosAberto.set(false);
    this.s.devolverFoco();
  }
}

/** False when the pane is not in the page. */
function focarTerminal(pane: string): boolean {
  const el = document.querySelector<HTMLElement>(`[data-pane="${CSS.escape(pane)}"]`);
  (el?.querySelector<HTMLElement>('textarea') ?? el)?.focus();
  return !!el;
}

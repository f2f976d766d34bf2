import {
  afterNextRender, ChangeDetectionStrategy, Component, computed, DestroyRef, effect, HostListener, inject, Injector, OnInit, untracked,
  viewChild,
} from '@angular/core';
import { AtalhosComponent } from '../atalhos/atalhos.component';
import { ComandosAdiadosComponent } from '../comandos-projeto/comandos-adiados.component';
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
import { AbrirLinkComponent } from '../terminais/abrir-link.component';
import { LayoutComponent } from '../terminais/layout.component';
import { ConfirmComponent } from '../widgets/confirm.component';
import { ToasterComponent } from '../widgets/toaster.component';
import { AtualizacaoService } from './atualizacao.service';
import { AvisoEncerrandoComponent } from './aviso-encerrando.component';
import { AvisoProjetoComponent } from './aviso-projeto.component';
import { AvisoSumidosComponent } from './aviso-sumidos.component';
import { BarraStatusComponent } from './barra-status.component';
import { BarraTopoComponent } from './barra-topo.component';
import { ESTADO_DA_JANELA, EstadoShell } from './estado-shell';
import { LateralProjetoComponent } from './lateral-projeto.component';
import { OverviewComponent } from './overview.component';
import { cumprirNaTela } from './pedido-a-missao';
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
    IntroducaoComponent, BalaoDitadoComponent, ConfirmarComandosComponent, AbrirLinkComponent, AvisoProjetoComponent,
    AvisoEncerrandoComponent, ComandosAdiadosComponent, AvisoSumidosComponent,
  ],
  providers: [ESTADO_DA_JANELA],
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { class: 'grid h-full grid-cols-[minmax(0,1fr)] grid-rows-[auto_auto_1fr_var(--statusbar-height)] overflow-hidden' },
  template: `
    @if (abas.view(); as v) {
      <zd-barra-topo class="row-start-1" [tabs]="abas.workspace()!.tabs" [active]="abas.workspace()!.active" [states]="paineis.states()"
                     [missions]="missoes.missoes()" [order]="abas.ordem()" [semGit]="abas.semGit()" [podeMissao]="missoes.podeMissao()" [atualizacao]="atualizacao.estado()"
                     [atualizando]="atualizacao.instalando()"
                     (selectTab)="abas.ativar($event)" (close)="s.fechar($event)" (add)="abas.pick()" (renamed)="abas.mostrar($event)"
                     (reorder)="abas.reordenar($event)" (editingChange)="abas.tabRenaming.set($event)" (openPalette)="camadas.abrirPalette()"
                     (openVscode)="abas.abrirNoVscode(v.project.id)" (openFolder)="abas.abrirNaPasta(v.project.id)"
                     (openUsage)="camadas.abrirUso()" (atualizar)="atualizacao.abrirConfirmacao()" (newMission)="missoes.novaMissao()" />
      <div class="row-start-2 row-end-4 flex min-h-0 min-w-0">
        @if (s.recursos.maestro) {
          @defer {
            <zd-lateral-projeto [recolhida]="paineis.lateralRecolhida()" [estadoTerminais]="paineis.seloTerminais()" [selosBlocos]="paineis.selosBlocos()"
                                [blocoAtivo]="paineis.blocoIdx()" [projetoId]="v.project.id" [tempo]="tempoTexto()"
                                [missoes]="missoes.missoesDoProjeto()" [ativa]="missoes.missaoAtivaId()" (nova)="missoes.novaMissao()"
                                [aviso]="missoes.avisoDoProjeto()" (fecharAviso)="missoes.fecharAvisoMissao()"
                                (fechar)="missoes.fecharMissao($event)" (selecionar)="missoes.selecionarNaLateral($event)" (selecionarBloco)="paineis.selecionarBloco($event)"
                                (novoTerminal)="paineis.novoTerminal()" (alternar)="paineis.alternarLateral()" />
          }
        }
        <main class="flex min-w-0 flex-1 flex-col gap-1.5 bg-background p-1.5" [attr.data-projeto-id]="v.project.id">
          @if (abas.sumidos().length) { <zd-aviso-sumidos class="shrink-0" [projetos]="abas.sumidos()" (lido)="abas.sumidosLidos()" /> }
          @if (abas.aviso(); as aviso) {
            <zd-aviso-projeto class="shrink-0" [texto]="aviso" [pergunta]="comandos.aguarda(v.project.id) && missoes.gitEsperaResposta()" (mostrar)="comandos.reabrir(v.project.id)" />
          }
          @if (missoes.missao(); as m) {
            <zd-mission class="flex-1" [mission]="m" [estados]="paineis.states()" [selectedTask]="missoes.selecaoTarefa()[m.id] || null" (selectedTaskChange)="missoes.selecionarTarefa(m.id, $event)"
                        (changed)="missoes.upsertMissao($event)" (confirming)="missoes.missaoConfirmando.set($event)" (failed)="abas.falha($event)" />
          } @else {
          <!-- A fresh layout view for each project. -->
          @for (id of [v.project.id]; track id) {
            @if (paineis.blocoNode(); as no) {
              <zd-layout class="flex-1" [node]="no" [focus]="paineis.focus()" [states]="paineis.states()" [numbers]="paineis.numeros()"
                         [espelhados]="paineis.terminais.espelhados()" (focusChange)="paineis.focus.set($event)"
                         (ratioChange)="paineis.onRatio($event.path, $event.ratio)" (agentChange)="paineis.onAgent($event.pane, $event.agent)"
                         (closePane)="paineis.fecharPainel($event)" />
            }
          }
          }
        </main>
      </div>
    } @else {
      <zd-tela-vazia class="row-start-1 row-end-4" [erro]="abas.error()" (novo)="abas.pick()" (abrir)="abas.abrirCaminho($event)">
        @if (abas.sumidos().length) { <zd-aviso-sumidos class="max-w-[60ch]" [projetos]="abas.sumidos()" (lido)="abas.sumidosLidos()" /> }
      </zd-tela-vazia>
    }
    <zd-barra-status class="row-start-4" [projeto]="abas.projetoEmFoco()" [projetosLidos]="abas.workspace() !== null" [lendoGit]="abas.lendoGit()" [states]="paineis.states()" [paineis]="paineis.paineisBarra()"
                     [abaAtiva]="missoes.abaChave()" [missao]="missoes.missaoBarra()" (abrirVisaoGeral)="camadas.abrirOverview()"
                     (abrirMissao)="missoes.ativarMissao($event)" (abrirUso)="camadas.abrirUso()" (abrirPreferencias)="camadas.abrirPrefs('limites')">
      @if (!comandos.pedido() && comandos.adiadas().length) {
        <zd-comandos-adiados [perguntas]="comandos.adiadas()" (reabrir)="comandos.reabrir($event)" />
      }
    </zd-barra-status>

    @if (camadas.overview() && abas.workspace()) {
      <zd-overview [tabs]="abas.workspace()!.tabs" [states]="paineis.states()" [missions]="missoes.missoes()"
                   (openMission)="s.onOverviewMission($event.mission, $event.task)" (open)="s.onOverviewOpen($event.projectId, $event.pane)"
                   (openUsage)="camadas.abrirUso()" (fechar)="camadas.fecharOverview()" />
    }
    @if (camadas.paletteOpen()) {
      <zd-palette [commands]="s.paletteCommands()" (run)="s.runCommand($event)" (dismiss)="camadas.paletteOpen.set(false)" />
    }
    @if (camadas.uso() && abas.workspace()) {
      @defer { <zd-usage [tabs]="abas.workspace()!.tabs" [missions]="missoes.missoes()" (dismiss)="camadas.fecharUso()" /> }
    }
    @if (camadas.prefsOpen()) {
      @defer { <zd-preferences [projetoAtivo]="abas.projetoEmFoco()?.id ?? null" [secao]="camadas.prefsSecao()" (dismiss)="camadas.fecharPrefs()" /> }
    }
    @if (camadas.atalhosAberto()) {
      @defer { <zd-atalhos (fechar)="camadas.fecharAtalhos()" /> }
    }
    @if (camadas.introducaoAberta()) {
      @defer {
        <zd-introducao (pular)="camadas.introducaoPular()" (concluir)="camadas.introducaoConcluir($event.caminho, $event.agente)" />
      }
    }
    @if (camadas.diagnosticoAberto()) {
      @defer { <zd-diagnostico (fechar)="camadas.diagnosticoAberto.set(false)" /> }
    }
    @if (paineis.trocaPendente(); as t) {
      <zd-confirm [title]="t.titulo" [message]="t.mensagem" [confirmLabel]="T('trocar')"
                  (confirm)="paineis.confirmarTroca()" (cancel)="paineis.cancelarTroca()" />
    }
    @if (missoes.fechamentoPendente(); as f) {
      @let textos = missoes.textosFechamento(f);
      <zd-confirm [title]="textos.titulo" [message]="textos.mensagem" [confirmLabel]="T('fecharMissaoBotao')" [danger]="true"
                  (confirm)="missoes.confirmarFechamento()" (cancel)="missoes.fechamentoPendente.set(null)" />
    }
    @if (missoes.mergeAoFechar(); as m) {
      @let textos = missoes.textosMergeAoFechar(m);
      <zd-confirm [title]="textos.titulo" [message]="textos.mensagem" [confirmLabel]="T('mergeAoFecharBotao')" [danger]="true"
                  (confirm)="missoes.confirmarMergeAoFechar()" (cancel)="missoes.mergeAoFechar.set(null)" />
    }
    @if (abas.mergeAoFecharProjeto() !== null) {
      <zd-confirm [title]="T('mergeAoFecharProjetoTitulo')" [message]="T('mergeAoFecharProjetoMsg')"
                  [confirmLabel]="T('mergeAoFecharBotao')" [danger]="true"
                  (confirm)="s.confirmarMergeAoFecharProjeto()" (cancel)="abas.mergeAoFecharProjeto.set(null)" />
    }
    @if (abas.projetoPendente() !== null) {
      <zd-confirm [title]="T('fecharProjetoTitulo')"
                  [message]="T(missoes.deixaRamos(abas.projetoPendente()!) ? 'fecharProjetoMsgComRamos' : 'fecharProjetoMsg')"
                  [confirmLabel]="T('fecharProjeto')"
                  (confirm)="s.confirmarFecharProjeto()" (cancel)="abas.projetoPendente.set(null)" />
    }
    @if (s.fechamento.pendente(); as n) {
      <zd-confirm [title]="T('fecharJanelaTitulo')" [message]="T('fecharJanelaMsg', { n })" [confirmLabel]="T('fecharJanelaBotao')" [danger]="true"
                  (confirm)="s.fechamento.confirmar()" (cancel)="s.fechamento.pendente.set(null)" />
    }
    @if (compartilhar.compartilharPendente(); as c) {
      <zd-confirm [title]="T('trocarCompartilhamento', { nome: c.nome })" [message]="T('trocarCompartilhamentoMsg')"
                  [confirmLabel]="T('trocar')" (confirm)="compartilhar.confirmarCompartilhar()" (cancel)="compartilhar.compartilharPendente.set(null)" />
    }
    @if (atualizacao.confirmando()) {
      @let versao = atualizacao.estado().versao;
      <zd-confirm [title]="T('atualizarTitulo')" [confirmLabel]="T('atualizarBotao')"
                  [message]="versao ? T('atualizacaoInstalarVersao', { versao }) : T('atualizacaoInstalar')"
                  (confirm)="atualizacao.confirmando.set(false); atualizacao.instalar()" (cancel)="atualizacao.confirmando.set(false)" />
    }
    @if (s.links.emDuvida(); as l) {
      <zd-abrir-link [link]="l" (abrir)="s.links.confirmar()" (cancelar)="s.links.cancelar()" />
    }
    @if (comandos.pedido(); as p) {
      <zd-confirmar-comandos [pergunta]="p.pergunta" [comandos]="p.pendentes?.comandos ?? null" [erro]="p.erro"
                             [alteradas]="p.pendentes?.repositorioAlterado ?? []"
                             (responder)="s.responderComandos($event)" (tentarDeNovo)="comandos.ler()" />
    }
    @if (s.recursos.ditado) { <zd-balao-ditado /> }
    <zd-toaster />
    <zd-aviso-encerrando />
  `,
})
export class AppComponent implements OnInit {
  protected readonly T = T;
  protected readonly s = inject(EstadoShell);
  protected readonly abas = this.s.abas;
  protected readonly missoes = this.s.missoes;
  protected readonly paineis = this.s.paineis;
  protected readonly camadas = this.s.camadas;
  protected readonly compartilhar = this.s.compartilhar;
  protected readonly atualizacao = inject(AtualizacaoService);
  protected readonly comandos = this.s.comandos;
  private readonly ipc = inject(IpcService);
  private readonly anexos = inject(AttachService);
  private readonly ditado = inject(DitadoService);
  private readonly tempo = inject(TempoTerminalService);
  private readonly destroyRef = inject(DestroyRef);
  private readonly injector = inject(Injector);
  private readonly barraTopo = viewChild(BarraTopoComponent);
  private readonly telaDaMissao = viewChild(MissionComponent);

  protected readonly tempoTexto = computed(() => {
    const t = this.tempo.tempo();
    return t ? { hoje: formatDuration(t[0]), total: formatDuration(t[1]) } : null;
  });

  constructor() {
    // The capture phase sees every key before any pane or field does.
    const rotear = (e: KeyboardEvent) => void rotearTecla(e, this.s);
    window.addEventListener('keydown', rotear, true);
    this.destroyRef.onDestroy(() => window.removeEventListener('keydown', rotear, true));
    this.cumprirPedidos();
    effect(() => {
      const projeto = this.abas.projetoAtivoId();
      const naTela = !this.camadas.overview() && this.missoes.missaoAtivaId() === null;
      untracked(() => this.tempo.contexto(projeto, naTela));
    });
    effect(() => {
      if (!this.telaDaMissao()) untracked(() => this.missoes.missaoConfirmando.set(false));
    });
    effect(() => {
      this.abas.projetoAtivoId();
      untracked(() => void this.missoes.lerPodeMissao());
    });
    effect(() => {
      const pane = this.paineis.focus();
      if (pane !== null) untracked(() => this.anexos.focar(pane));
    });
    effect(() => {
      this.compartilhar.layoutCompartilhado();
      untracked(() => this.compartilhar.enviarLayoutSeMudou());
    });
  }

  /** Carries out what the state asks of the views this component holds; each effect tracks only its request. */
  private cumprirPedidos(): void {
    effect(() => {
      const p = this.abas.renomear.ultimo();
      if (p) untracked(() => this.barraTopo()?.beginRename(p.valor));
    });
    effect(() => {
      const p = this.paineis.focoNoTerminal.ultimo();
      if (!p) return;
      // Once the render that asked for it is drawn: a pane in a block just
      // brought on screen, or in a layout just changed, is put in its place then.
      untracked(() => afterNextRender(() => this.paineis.terminais.focar(p.valor), { injector: this.injector }));
    });
    let perguntaNaTela = false;
    effect(() => {
      const agora = this.comandos.pedido() !== null;
      // Answered or closed from inside, the question took the keyboard away with it.
      if (perguntaNaTela && !agora) {
        untracked(() => afterNextRender(() => {
          if (document.activeElement === document.body && !this.s.dialogos.topo()) this.camadas.devolverFoco();
        }, { injector: this.injector }));
      }
      perguntaNaTela = agora;
    });
    effect(() => {
      const p = this.missoes.naTela.ultimo();
      if (!p) return;
      untracked(() => {
        const tela = this.telaDaMissao();
        if (tela) cumprirNaTela(tela, p.valor);
      });
    });
  }

  ngOnInit(): void {
    void this.ipc.ensureNotifications();
    void this.atualizacao.iniciar().catch(() => undefined);
    this.tempo.iniciar();
    this.escutar(this.ipc.onAgentState((pane, state) => this.paineis.aoEstadoDoAgente(pane, state)), 'agent-state: escuta indisponível');
    this.escutar(this.ipc.onMissionChanged((m) => this.missoes.upsertMissao(m)), 'mission-changed: escuta indisponível');
    // Asked for before the workspace is: a reading that ends after that answer is not missed.
    this.escutar(this.ipc.onProjetoLido((ws) => this.abas.aoLer(ws)), 'projeto-lido: escuta indisponível');
    const perguntasLidas = this.comandos.escutar();
    this.escutar(perguntasLidas, 'comandos-do-projeto: escuta indisponível');
    // Alt+F4 or the taskbar's close: the same question as the window's own close button.
    this.escutar(this.ipc.onFecharPedido(() => void this.s.fechamento.pedidoDeFora()), 'janela-fechar-pedido: escuta indisponível');
    this.escutar(this.ipc.onCompartilhamentoMudou((p) => this.compartilhar.compartilhando.set(p)), 'compartilhar: escuta indisponível');
    this.escutar(this.ipc.onCompartilhamentoEncerrado((l) => this.compartilhar.resumoCompartilhar(l)), 'compartilhar: escuta indisponível');
    // The tray menu's preferences entry; the tray exists wherever start-with-the-system does.
    if (this.s.recursos.medidor && this.s.plataforma !== 'macos') {
      this.escutar(this.ipc.onAbrirPreferencias(() => this.camadas.abrirPrefs()), 'abrir-preferencias: escuta indisponível');
    }
    if (this.s.recursos.anexos) {
      const sair = this.anexos.escutar();
      this.destroyRef.onDestroy(sair);
    }
    if (this.s.recursos.ditado) {
      const sair = this.ditado.escutar();
      this.destroyRef.onDestroy(sair);
    }
    // The panes brought back at start take the keyboard nobody holds, as a
    // pane made later does, with what was typed while they came; a project's
    // question already on screen took it.
    void this.paineis.abrirPainel(async () => {
      await Promise.all([this.s.iniciar(), perguntasLidas.catch(() => undefined)]);
      await new Promise<void>((desenhou) => afterNextRender(desenhou, { injector: this.injector }));
      const livre = document.activeElement === document.body || document.activeElement === null;
      const tomado = !!this.comandos.pedido() || !!this.s.dialogos.topo() || this.camadas.introducaoAberta();
      return livre && !tomado ? this.camadas.painelDoTeclado() : null;
    });
  }

  private escutar(inscricao: Promise<() => Promise<void>>, aviso: string): void {
    inscricao.then(
      (sair) => this.destroyRef.onDestroy(() => void sair()),
      () => console.warn(aviso),
    );
  }

  /** Back at the window, the shown project's folder is read again: its projeto.json may have been mended meanwhile. */
  @HostListener('window:focus')
  protected voltouAJanela(): void {
    void this.abas.relerAvisos();
  }

  @HostListener('window:resize')
  protected redimensionou(): void {
    this.paineis.larguraJanela.set(window.innerWidth);
  }
}

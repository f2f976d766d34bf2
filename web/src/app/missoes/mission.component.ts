import {
  afterNextRender, ChangeDetectionStrategy, Component, computed, DestroyRef, effect, ElementRef, inject, Injector, input, model, output,
  untracked, viewChild,
} from '@angular/core';
import { AttachService } from '../anexos/attach.service';
import { formatarDinheiro } from '../i18n/formatar';
import { AVISO_ANEXO, RECURSOS } from '../inicio/tokens';
import { IpcService } from '../ipc/ipc.service';
import type { AgentKind, AgentState, MissionView } from '../ipc/tipos';
import { PaneHistoryComponent } from '../terminais/pane-history.component';
import { TerminalComponent } from '../terminais/terminal.component';
import { TerminalsService } from '../terminais/terminals.service';
import { ConfirmComponent } from '../widgets/confirm.component';
import { PilhaDeDialogos } from '../widgets/pilha-de-dialogos';
import { AvisoGeralComponent } from './aviso-geral.component';
import { ConflictComponent } from './conflict.component';
import { ConsolidacaoComponent } from './consolidacao.component';
import { ESTILOS } from './estilos';
import { EstadoMissao, RELOGIO_RECURSOS_MS } from './estado-missao';
import { MissionBarComponent } from './mission-bar.component';
import type { OperacoesMissao } from './operacoes';
import { PlanEditorComponent } from './plan-editor.component';
import { Planejamento } from './planejamento';
import { RecursosComponent } from './recursos.component';
import { ReviewComponent } from './review.component';
import { AGENTES_MISSAO } from './rotulos';
import { TaskListComponent } from './task-list.component';
import { textoMissao as T } from './textos-missao';

/** One mission in the main area: the request, planning, the plan editor, and the running mission's hub. */
@Component({
  selector: 'zd-mission',
  imports: [
    TerminalComponent, PaneHistoryComponent, ConfirmComponent, PlanEditorComponent, TaskListComponent, MissionBarComponent,
    ReviewComponent, ConsolidacaoComponent, ConflictComponent, RecursosComponent, AvisoGeralComponent,
  ],
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { class: 'flex h-full min-h-0 flex-col', '[attr.data-projeto-id]': 'mission().project_id' },
  template: `
    @let m = mission();
    @if (e.nova()) {
      <form class="mx-auto flex w-full max-w-[720px] flex-col gap-2 p-6 text-sm" (submit)="$event.preventDefault(); p.planejar()">
        <h2 class="text-md font-medium">{{ T('novaMissao', { projeto: m.project_name }) }}</h2>
        <label for="zd-pedido">{{ T('oQueFazer') }}</label>
        <textarea #pedido id="zd-pedido" rows="8" [class]="S.area" class="text-sm" [placeholder]="T('descrevaPedido')" data-ditado
                  data-anexo-alvo="pedido" [attr.data-projeto-id]="m.project_id" [value]="p.pedido()"
                  (input)="p.pedido.set($any($event.target).value)" (paste)="colar($event)"></textarea>
        @if (p.anexosPedido().length) {
          <ul class="flex flex-wrap gap-1" [attr.aria-label]="T('anexosDoPedido')">
            @for (a of p.anexosPedido(); track a.caminho; let i = $index) {
              <li class="flex items-center gap-1 rounded border border-rule px-1 text-xs">
                <span class="inline-flex size-5 items-center justify-center text-ink-3" aria-hidden="true">{{ a.imagem ? '▣' : '▤' }}</span>
                <span class="max-w-40 truncate">{{ a.nome }}</span>
                <button type="button" class="foco min-h-6 min-w-6" [attr.aria-label]="T('removerAnexo', { nome: a.nome })" (click)="p.tirarAnexo(i)">×</button>
              </li>
            }
          </ul>
        }
        <div class="flex items-center justify-end gap-2">
          <label for="zd-maestro">{{ T('maestro') }}</label>
          <select id="zd-maestro" [class]="S.campo" [attr.aria-label]="T('maestro')" (change)="p.agente.set($any($event.target).value)">
            @for (a of agentes; track a.kind) { <option [value]="a.kind" [selected]="a.kind === p.agente()">{{ a.label }}</option> }
          </select>
          <button type="submit" [class]="S.primario" [disabled]="!p.pedido().trim() || p.enviando()" [attr.aria-busy]="p.enviando()">{{ e.planoFalhou() ? T('tentarDeNovo') : T('planejar') }}</button>
        </div>
        @if (p.erro() ?? m.erro; as erro) { <p role="alert" tabindex="0" [class]="S.nota" class="text-destructive">{{ erro }}</p> }
      </form>
    } @else {
      <header class="flex h-8 shrink-0 items-center gap-2 border-b border-rule px-3 text-sm">
        <span class="shrink-0 font-mono text-xs" [class]="e.pedeVoce() ? 'text-state-waiting' : 'text-state-working'">#{{ m.id }} · {{ e.estado() }}</span>
        <span class="min-w-0 flex-1 truncate" [title]="m.pedido">{{ e.resumo() }}</span>
      </header>
      <!-- git's errors run to several lines, a hook's to any number: their first lines show, the rest scrolls. -->
      @if (m.aviso) {
        <p role="status" tabindex="0" [class]="S.nota"
           class="foco shrink-0 border-b border-rule px-3 py-1 text-xs text-state-waiting">{{ m.aviso }}</p>
      }
      @if (m.estado !== 'plano_pronto' && m.erro) {
        <p role="alert" tabindex="0" [class]="S.nota"
           class="foco shrink-0 border-b border-rule px-3 py-1 text-xs text-destructive">{{ m.erro }}</p>
      }
      @if (painelQuePergunta()) {
        <p role="status" data-responder-no-terminal
           class="shrink-0 border-b border-rule px-3 py-1 text-xs text-state-waiting">{{ T('responderNoTerminal') }}</p>
      }
      @if (m.estado === 'planejando' && m.painel_maestro) {
        <div class="min-h-0 flex-1 bg-term"><zd-terminal [pane]="m.painel_maestro" /></div>
      } @else if (m.estado === 'plano_pronto') {
        @if (p.erroConfig(); as nota) { <p role="status" class="px-3 pt-2 text-xs text-ink-3">{{ nota }}</p> }
        <zd-plan-editor class="min-h-0 flex-1" (focusout)="saiu($event)" [tasks]="p.tarefasDoEditor()" [error]="p.erroPlano() ?? m.erro"
                        [busy]="p.enviando()" [anexosMissao]="m.anexos" [config]="p.configMaestro()"
                        [aceiteFinal]="p.rascunhoAceite() ?? m.aceite_final" [recursos]="p.recursosEditaveis()"
                        (save)="p.editar($event)" (saveAceiteFinal)="p.editarAceite($event)" (saveRecursos)="p.editarRecursos($event)"
                        (replan)="p.pedirOutro($event)" (execute)="p.executar(false)" />
        @if (p.sujo()) {
          <zd-confirm [title]="T('sujoTitulo')" [message]="T('sujoMensagem')" [confirmLabel]="T('sujoConfirmar')"
                      (confirm)="p.confirmarSujo()" (cancel)="p.fecharSujo()" />
        }
      } @else if (e.comBarra()) {
        @defer {
          <zd-mission-bar #barra [mission]="m" [conjunto]="e.conjunto()" (toggleConjunto)="e.conjunto.set(!e.conjunto())"
                          (changed)="changed.emit($event)" (failed)="failed.emit($event)" (confirming)="confirming.emit($event)" />
        }
      }
      @if (e.comConflito()) {
        @defer { <zd-conflict #conflito class="min-h-0 flex-1" [mission]="m" (changed)="changed.emit($event)" (failed)="failed.emit($event)" /> }
      } @else if (e.execucao()) {
        <div class="flex min-h-0 flex-1">
          <aside class="flex w-80 shrink-0 flex-col border-r border-rule bg-card">
            <zd-task-list class="min-h-0 flex-1" [tasks]="m.tarefas" [selected]="e.selecionada()?.id ?? null" [custos]="e.custoPorTarefa()"
                          [recursos]="m.recursos" [missao]="m.id" [agora]="e.agora()"
                          (select)="e.escolherTarefa($event)" (retry)="tentar($event)" (retryWith)="tentar($event.task, $event.agente)"
                          (markReady)="marcarPronta($event)" (openVscode)="abrirVscode($event)" (runAcceptance)="rodarAceite($event)"
                          (seguirUso)="e.seguirUso($event)" (trocarAgente)="e.trocarAgente($event.task, $event.agente)" />
            @if (m.estado === 'executando' || m.estado === 'consolidando') {
              @defer { <zd-recursos [recursos]="m.recursos" [missao]="m.id" [agora]="e.agora()" /> }
            }
            @if (m.estado === 'executando' || m.avisos_gerais.length) {
              @defer {
                <zd-aviso-geral [avisos]="m.avisos_gerais" [ocupado]="e.avisando()" [missao]="m.id" [falhas]="e.falhasAviso()"
                                [soHistorico]="m.estado !== 'executando'" (avisar)="e.avisar($event)" />
              }
            }
            @if (e.custoTotal() !== null) {
              <p class="border-t border-rule px-2 py-1 font-mono text-xs">
                {{ T('custoMissao', { valor: usd(e.custoTotal()!), parcial: e.custoParcial() ? T('parcial') : '' }) }}</p>
            }
            @if (m.estado === 'concluida' && e.comBranch().length) {
              <section class="max-h-[50%] overflow-auto border-t border-rule px-2 py-1 text-xs" [attr.aria-label]="T('branchesDasTarefas')">
                <h3 class="font-medium">{{ T('branches') }}</h3>
                @for (t of e.comBranch(); track t.id) {
                  <code class="font-mono">{{ t.branch }}</code>
                  @for (c of t.commits; track $index) { <p class="truncate font-mono text-ink-2">{{ c }}</p> }
                  @empty { <p class="font-mono text-ink-3">{{ T('semCommits') }}</p> }
                }
              </section>
            }
          </aside>
          <div class="min-w-0 flex-1 bg-term">
            @if (e.mostraConsolidacao()) {
              @defer {
                <zd-consolidacao #consolidacao [mission]="m" (changed)="changed.emit($event)" (failed)="failed.emit($event)"
                                 (confirming)="confirming.emit($event)" />
              }
            } @else if (e.selecionada(); as t) {
              @if (t.estado === 'em_revisao' || t.estado === 'aprovada') {
                @defer {
                  <zd-review #revisao [mission]="m" [task]="t" (changed)="changed.emit($event)" (failed)="failed.emit($event)"
                             (confirming)="confirming.emit($event)" />
                }
              } @else if (t.painel && t.vivo) {
                <zd-terminal [pane]="t.painel" />
              } @else if (t.painel) {
                <zd-pane-history [pane]="t.painel" />
              } @else {
                <p class="flex h-full items-center justify-center text-sm text-ink-3">{{ T('tarefaNaoComecou', { id: t.id }) }}</p>
              }
            }
          </div>
        </div>
      } @else if (m.estado !== 'plano_pronto' && !(m.estado === 'planejando' && m.painel_maestro)) {
        <p class="flex flex-1 items-center justify-center text-sm text-ink-3">{{ e.estado() }}.</p>
      }
    }
  `,
})
export class MissionComponent implements OperacoesMissao {
  protected readonly T = T;
  protected readonly S = ESTILOS;
  protected readonly agentes = AGENTES_MISSAO;
  protected readonly usd = formatarDinheiro;
  private readonly ipc = inject(IpcService);
  private readonly terminais = inject(TerminalsService);
  private readonly recursos = inject(RECURSOS);
  private readonly avisoAnexo = inject(AVISO_ANEXO);
  private readonly attach = inject(AttachService);
  private readonly el = inject<ElementRef<HTMLElement>>(ElementRef);
  private readonly injector = inject(Injector);

  readonly mission = input.required<MissionView>();
  /** The agents' states by pane, as the shell keeps them. */
  readonly estados = input<Readonly<Record<string, AgentState>>>({});
  readonly selectedTask = model<number | null>(null);
  readonly changed = output<MissionView>();
  readonly confirming = output<boolean>();
  readonly failed = output<string>();

  // By their template names: a query naming these classes would need their code at once, and they load on first display.
  private readonly barra = viewChild<MissionBarComponent>('barra');
  private readonly revisao = viewChild<ReviewComponent>('revisao');
  private readonly consolidacao = viewChild<ConsolidacaoComponent>('consolidacao');
  private readonly conflito = viewChild<ConflictComponent>('conflito');
  private readonly campoPedido = viewChild<ElementRef<HTMLTextAreaElement>>('pedido');

  readonly e = new EstadoMissao(this.ipc, this.mission, this.selectedTask, {
    changed: (m) => this.changed.emit(m), failed: (t) => this.failed.emit(t), reiniciarPainel: (p) => this.terminais.restart(p),
  });
  readonly p = new Planejamento(this.ipc, {
    missao: () => this.mission(),
    changed: (m) => this.changed.emit(m),
    confirming: (b) => this.confirming.emit(b),
    focoNoEditor: () => !!this.el.nativeElement.querySelector('zd-plan-editor')?.contains(document.activeElement),
    avisarAnexo: (t) => this.avisoAnexo(t),
  });
  /** The terminal on screen, the maestro's while it plans or the selected task's, while its agent waits on the user. */
  protected readonly painelQuePergunta = computed(() => {
    const m = this.mission();
    const t = this.e.execucao() && !this.e.comConflito() && !this.e.mostraConsolidacao() ? this.e.selecionada() : null;
    const naTela = m.estado === 'planejando' ? m.painel_maestro
      : t && t.estado !== 'em_revisao' && t.estado !== 'aprovada' && t.vivo ? t.painel : null;
    return naTela && this.estados()[naTela] === 'waiting' ? naTela : null;
  });
  private readonly projetoDoPlano = computed(() => (this.mission().estado === 'plano_pronto' ? this.mission().project_id : null));

  constructor() {
    const destroy = inject(DestroyRef);
    effect(() => {
      // Files dropped on the request field come in through the attachments service.
      const soltos = this.attach.pedidoAnexo();
      if (!soltos || soltos.projetoId !== this.mission().project_id) return;
      untracked(() => {
        this.attach.pedidoAnexo.set(null);
        this.p.acrescentarAnexos(soltos.anexos);
      });
    });
    effect(() => {
      const m = this.mission();
      untracked(() => {
        this.p.aoTrocarMissao(m);
        this.p.aoMudarMissao(m);
        this.e.aoMudarConsolidacao();
        this.e.anunciarSelecao();
        this.e.aoMudarCustos();
      });
    });
    effect(() => {
      const projeto = this.projetoDoPlano();
      if (projeto !== null) untracked(() => void this.p.lerConfig(projeto));
    });
    effect((aoLimpar) => {
      if (!this.e.recursoEmUso()) return;
      const tique = () => this.e.agora.set(Math.floor(Date.now() / 1000));
      tique();
      const relogio = setInterval(tique, RELOGIO_RECURSOS_MS);
      aoLimpar(() => clearInterval(relogio));
    });
    // An agent's question (trust this folder, sign in) waits for keys: its
    // terminal takes the keyboard as the question comes, unless a dialog, or
    // a field the user types in, holds it.
    const dialogos = inject(PilhaDeDialogos);
    effect(() => {
      const pane = this.painelQuePergunta();
      if (!pane) return;
      untracked(() => afterNextRender(() => {
        const ativo = document.activeElement;
        const escrevendo = !!ativo?.matches('input, textarea, select, [contenteditable]') && !ativo.closest('.xterm');
        if (!dialogos.topo() && !escrevendo) this.terminais.focar(pane);
      }, { injector: this.injector }));
    });
    // The request field takes the focus when the form shows.
    effect(() => {
      const campo = this.campoPedido();
      if (campo) afterNextRender(() => campo.nativeElement.focus(), { injector: this.injector });
    });
    this.ipc.onCatalogoAtualizado(() => {
      const projeto = this.projetoDoPlano();
      if (projeto !== null) void this.p.lerConfig(projeto);
    }).then((sair) => destroy.onDestroy(() => void sair()), () => undefined);
    destroy.onDestroy(() => this.p.cancelarTimer());
  }

  protected saiu(ev: FocusEvent): void {
    const para = ev.relatedTarget as Node | null;
    this.p.saiuDoEditor(!!para && !!this.el.nativeElement.querySelector('zd-plan-editor')?.contains(para));
  }

  protected colar(ev: ClipboardEvent): void {
    if (!this.recursos.anexos) return;
    const texto = ev.clipboardData?.getData('text/plain') ?? '';
    ev.preventDefault();
    void this.p.colarPedido(ev.target as HTMLTextAreaElement, texto);
  }

  // ---- operations for the shell ----

  tentar(tarefa: number, agente: AgentKind | null = null): void { void this.e.tentar(tarefa, agente); }
  marcarPronta(tarefa: number): void { void this.e.marcarPronta(tarefa); }
  abrirVscode(tarefa: number): void { this.e.abrirVscode(tarefa); }
  rodarAceite(tarefa: number): void { void this.e.rodarAceite(tarefa); }
  aprovar(): void { void this.revisao()?.r.aprovar(); }
  pedirAjuste(): void { this.revisao()?.r.abrirAjuste(); }
  verDiff(): void { this.revisao()?.r.vista.set('diff'); }
  verConjunto(): void { this.e.conjunto.set(true); }
  consolidar(): void { void this.barra()?.b.consolidar(); }
  limpar(): void { this.barra()?.b.pedirLimpeza(); }
  continuarMerge(): void { this.conflito()?.continuar(); }
  abortarMerge(): void { this.conflito()?.abortar(); }

  levar(): void {
    const tela = this.consolidacao();
    if (tela) {
      tela.c.levar();
      return;
    }
    this.e.conjunto.set(true);
    // The consolidation view is loaded on its first display; poll a few renders for it.
    let tentativas = 20;
    const esperar = () => afterNextRender(() => {
      const agora = this.consolidacao();
      if (agora) agora.c.levar();
      else if (--tentativas > 0) setTimeout(esperar, 50);
    }, { injector: this.injector });
    esperar();
  }

  fecharConfirmacoes(): void {
    this.revisao()?.r.fecharPergunta();
    this.barra()?.b.fecharLimpeza();
    this.barra()?.b.fecharPedido();
    this.consolidacao()?.c.fecharPergunta();
    this.p.fecharSujo();
  }
}

import {
  AfterViewInit, ChangeDetectionStrategy, Component, computed, effect, ElementRef, inject, input, OnDestroy, output, signal,
  untracked, viewChild,
} from '@angular/core';
import { criarTradutor } from '../i18n/idioma';
import { DitadoService } from '../ditado/ditado.service';
import { nomeDoMotor } from '../ditado/textos-ditado';
import { AREA_TRANSFERENCIA } from '../inicio/tokens';
import { IpcService } from '../ipc/ipc.service';
import { ConfirmacaoDeComandos } from '../comandos-projeto/confirmacao-de-comandos.service';
import type { AgentState, GitNaBarra, MissionView, Projeto } from '../ipc/tipos';
import { armazenamentoLocal } from '../ajudantes/armazenamento';
import { RECURSOS } from '../inicio/tokens';
import { AvisosPopoverComponent } from '../limites/avisos-popover.component';
import { LeitorMedidor } from '../limites/estado-limites';
import { alertasNovos, lerVistoAte, marcarVistos } from '../limites/limites';
import { LimitesBarraComponent } from '../limites/limites-barra.component';
import { rotuloEstadoMissao } from '../missoes/rotulos';
import { IconeComponent } from '../widgets/icone.component';
import { ToastService } from '../widgets/toast.service';
import { LeitorGit } from './leitor-git';

export const INTERVALO_GIT_MS = 10_000;
export const INTERVALO_MEDIDOR_MS = 60_000;
const LARGURA_SEM_PROJETO = 900;
const LARGURA_SEM_MISSAO = 700;

const T = criarTradutor({
  pt: {
    barraStatus: 'Barra de status', cabecaDestacada: 'HEAD destacado', ariaBranch: 'Branch {branch}',
    ariaBranchSujo: 'Branch {branch}, com alterações não salvas', tituloBranchSujo: '{branch} (alterações não salvas)',
    ariaSync: '{atras} commits atrás e {frente} à frente do upstream', tituloSync: '↓{atras} atrás · ↑{frente} à frente do upstream',
    ariaProjeto: 'Projeto {nome}, clique para copiar o caminho {caminho}', nenhumProjetoAberto: 'Nenhum projeto aberto',
    nenhumProjeto: 'Nenhum projeto', ariaAgentes: 'Agentes: {texto}. Abre o painel geral.', nenhumAgente: 'nenhum agente',
    trabalhando: '{n} trabalhando', esperando: '{n} esperando você',
    prontos: { um: '{n} pronto', outros: '{n} prontos' }, iniciando: '{n} iniciando',
    srEsperando: { um: '{n} agente esperando você', outros: '{n} agentes esperando você' },
    caminhoCopiado: 'Caminho copiado', falhaCopiarCaminho: 'Não foi possível copiar o caminho',
    ariaMissao: '{rotulo}, clique para ir até a missão', missaoExecutando: 'Missão #{id} · {feitas}/{total} prontas',
    missaoConsolidando: 'Consolidando…', missaoConsolidada: 'Consolidada', missaoEstado: 'Missão #{id} · {estado}',
    alertas: { um: '{n} alerta de uso nas últimas 24h', outros: '{n} alertas de uso nas últimas 24h' },
    semAlertas: 'Sem alertas de uso', ariaSino: '{texto}. Abre a lista.',
    ditado: 'Ditado', ditadoGravando: 'Ditado: gravando ({motor})',
    gitRecusado: 'git recusado', ariaGitRecusado: 'git recusado: {motivo}',
    ariaGitPergunta: 'git recusado: {motivo}. Mostra a pergunta do projeto.',
    lendoGit: 'lendo o git…',
  },
  en: {
    barraStatus: 'Status bar', cabecaDestacada: 'detached HEAD', ariaBranch: 'Branch {branch}',
    ariaBranchSujo: 'Branch {branch}, with uncommitted changes', tituloBranchSujo: '{branch} (uncommitted changes)',
    ariaSync: '{atras} behind and {frente} ahead of upstream', tituloSync: '↓{atras} behind · ↑{frente} ahead of upstream',
    ariaProjeto: 'Project {nome}, click to copy the path {caminho}', nenhumProjetoAberto: 'No project open',
    nenhumProjeto: 'No project', ariaAgentes: 'Agents: {texto}. Opens the overview.', nenhumAgente: 'no agents',
    trabalhando: '{n} working', esperando: '{n} waiting for you', prontos: '{n} ready', iniciando: '{n} starting',
    srEsperando: { um: '{n} agent waiting for you', outros: '{n} agents waiting for you' },
    caminhoCopiado: 'Path copied', falhaCopiarCaminho: 'Couldn’t copy the path',
    ariaMissao: '{rotulo}, click to go to the mission', missaoExecutando: 'Mission #{id} · {feitas}/{total} done',
    missaoConsolidando: 'Consolidating…', missaoConsolidada: 'Consolidated', missaoEstado: 'Mission #{id} · {estado}',
    alertas: { um: '{n} usage alert in the last 24h', outros: '{n} usage alerts in the last 24h' },
    semAlertas: 'No usage alerts', ariaSino: '{texto}. Opens the list.',
    ditado: 'Dictation', ditadoGravando: 'Dictation: recording ({motor})',
    gitRecusado: 'git refused', ariaGitRecusado: 'git refused: {motivo}',
    ariaGitPergunta: 'git refused: {motivo}. Shows the project’s question.',
    lendoGit: 'reading git…',
  },
});

export function rotuloMissaoBarra(m: MissionView): string {
  switch (m.estado) {
    case 'executando': {
      const feitas = m.tarefas.filter((t) => t.estado === 'aprovada' || t.estado === 'integrada').length;
      return T('missaoExecutando', { id: m.id, feitas, total: m.tarefas.length });
    }
    case 'consolidando': return T('missaoConsolidando');
    case 'consolidada': return T('missaoConsolidada');
    default: return T('missaoEstado', { id: m.id, estado: rotuloEstadoMissao(m.estado) });
  }
}

type ContagemAgentes = Record<'working' | 'waiting' | 'idle' | 'starting', number>;

/** How many of the panes' agents are in each live state; a shell or an exited agent counts in none. */
function contarAgentes(paineis: readonly string[], states: Readonly<Record<string, AgentState>>): ContagemAgentes {
  const c: ContagemAgentes = { working: 0, waiting: 0, idle: 0, starting: 0 };
  for (const p of paineis) {
    const e = states[p];
    if (e && e !== 'exited') c[e]++;
  }
  return c;
}

/** The ready and starting parts, which follow the working and waiting ones. */
function partesOciosas(c: ContagemAgentes): string[] {
  return [c.idle > 0 ? T('prontos', { n: c.idle }) : '', c.starting > 0 ? T('iniciando', { n: c.starting }) : ''].filter(Boolean);
}

/** "nenhum agente" only while no agent runs in the panes. */
function textoDosAgentes(c: ContagemAgentes): string {
  const partes = [
    c.working > 0 ? T('trabalhando', { n: c.working }) : '',
    c.waiting > 0 ? T('esperando', { n: c.waiting }) : '',
    ...partesOciosas(c),
  ].filter(Boolean);
  return partes.length ? partes.join(' · ') : T('nenhumAgente');
}

/** "…/" and the last two parts when the path has more than two. */
export function abreviarCaminho(caminho: string): string {
  const partes = caminho.split('/').filter(Boolean);
  return partes.length <= 2 ? caminho : `…/${partes.slice(-2).join('/')}`;
}

@Component({
  selector: 'zd-barra-status',
  imports: [IconeComponent, LimitesBarraComponent, AvisosPopoverComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { class: 'flex h-[var(--statusbar-height)] items-center gap-3 border-t border-rule bg-card px-3 text-xs text-ink-2',
          role: 'group', '[attr.aria-label]': 'T("barraStatus")' },
  template: `
    @if (git()?.recusa; as motivo) {
      <!-- The reason is long (it names the setting or the folder): whole on hover. Only a refusal the
           project's question lifts is a button that brings the question. -->
      @if (git()?.pergunta) {
        <button type="button" class="foco shrink-0 rounded px-1 text-state-waiting hover:bg-muted" data-testid="git-recusado"
                [title]="motivo" [attr.aria-label]="T('ariaGitPergunta', { motivo })" (click)="perguntar()">{{ T('gitRecusado') }}</button>
      } @else {
        <span class="shrink-0 px-1 text-state-waiting" data-testid="git-recusado" role="status"
              [title]="motivo" [attr.aria-label]="T('ariaGitRecusado', { motivo })">{{ T('gitRecusado') }}</span>
      }
    }
    @if (lendo()) {
      <span class="shrink-0 px-1" data-testid="git-lendo" role="status">{{ T('lendoGit') }}</span>
    }
    @if (git()?.resumo; as g) {
      @let nome = g.branch ?? T('cabecaDestacada');
      <span class="font-mono" [title]="g.alteracoes ? T('tituloBranchSujo', { branch: nome }) : nome"
            [attr.aria-label]="g.alteracoes ? T('ariaBranchSujo', { branch: nome }) : T('ariaBranch', { branch: nome })">
        {{ nome }}{{ g.alteracoes ? '*' : '' }}</span>
      @if (g.a_frente !== null || g.atras !== null) {
        @let sync = { atras: g.atras ?? 0, frente: g.a_frente ?? 0 };
        <span class="font-mono" [title]="T('tituloSync', sync)" [attr.aria-label]="T('ariaSync', sync)">↓{{ sync.atras }} ↑{{ sync.frente }}</span>
      }
    }
    @if (projeto(); as p) {
      @if (largura() >= LARGURA_SEM_PROJETO) {
        <button type="button" class="foco min-w-0 truncate rounded px-1 font-mono hover:bg-muted hover:text-foreground" [title]="p.path"
                [attr.aria-label]="T('ariaProjeto', { nome: p.name, caminho: p.path })" (click)="copiar(p.path)">{{ abreviar(p.path) }}</button>
      }
      <button type="button" class="foco rounded px-1 hover:bg-muted hover:text-foreground" data-testid="agentes"
              [title]="textoAgentes()" [attr.aria-label]="T('ariaAgentes', { texto: textoAgentes() })" (click)="abrirVisaoGeral.emit()">
        @if (esperando() > 0) {
          @if (trabalhando() > 0) { {{ T('trabalhando', { n: trabalhando() }) }} · }<span class="text-state-waiting">{{ T('esperando', { n: esperando() }) }}</span>
          @for (parte of ociosas(); track parte) { · {{ parte }} }
        } @else { {{ textoAgentes() }} }
      </button>
    } @else if (projetosLidos()) {
      <span [title]="T('nenhumProjetoAberto')" [attr.aria-label]="T('nenhumProjetoAberto')">{{ T('nenhumProjeto') }}</span>
    }
    <span class="flex-1"></span>
    <!-- What waits for an answer from the window, placed by the shell. -->
    <ng-content />
    @if (missao(); as m) {
      @if (largura() >= LARGURA_SEM_MISSAO) {
        @let rotulo = rotuloMissao(m);
        <button type="button" class="foco rounded px-1 hover:bg-muted hover:text-foreground" data-testid="missao-barra"
                [attr.aria-label]="T('ariaMissao', { rotulo })" (click)="abrirMissao.emit(m.id)">{{ rotulo }}</button>
      }
    }
    @if (projeto() && recursos.ditado) {
      <span class="flex size-6 items-center justify-center" data-testid="indicador-ditado" role="img"
            [class.text-state-working]="ditado.gravando()" [attr.data-gravando]="ditado.gravando()"
            [title]="textoDitado()" [attr.aria-label]="textoDitado()"><zd-icone nome="microfone" [tamanho]="14" /></span>
    }
    @if (recursos.uso) {
      @defer { <zd-limites-barra [largura]="largura()" (verUso)="abrirUso.emit()" (preferencias)="abrirPreferencias.emit()" /> }
    }
    @let textoSino = medidor().alertas > 0 ? T('alertas', { n: medidor().alertas }) : T('semAlertas');
    <button #sino type="button" class="foco relative flex size-6 items-center justify-center rounded hover:bg-muted hover:text-foreground"
            data-testid="sino" aria-haspopup="dialog" [attr.aria-expanded]="avisosAbertos()" [attr.title]="avisosAbertos() ? null : textoSino"
            [attr.aria-label]="T('ariaSino', { texto: textoSino })" (click)="abrirAvisos()">
      <zd-icone nome="sino" [tamanho]="14" />
      @if (novos() > 0) {
        <span class="absolute -top-0.5 -right-0.5 flex h-3.5 min-w-3.5 items-center justify-center rounded-full bg-primary px-0.5 text-[9px] leading-none text-primary-foreground"
              data-testid="sino-contador">{{ novos() }}</span>
      }
    </button>
    @if (avisosAbertos()) {
      @defer { <zd-avisos-popover [avisos]="medidor().avisos" (fechar)="fecharAvisos()" /> }
    }
    <span class="sr-only" aria-live="polite">{{ esperando() > 0 ? T('srEsperando', { n: esperando() }) : '' }}</span>
  `,
})
export class BarraStatusComponent implements AfterViewInit, OnDestroy {
  protected readonly T = T;
  protected readonly LARGURA_SEM_PROJETO = LARGURA_SEM_PROJETO;
  protected readonly LARGURA_SEM_MISSAO = LARGURA_SEM_MISSAO;
  protected readonly rotuloMissao = rotuloMissaoBarra;
  protected readonly abreviar = abreviarCaminho;
  private readonly ipc = inject(IpcService);
  private readonly toasts = inject(ToastService);
  private readonly copiarTexto = inject(AREA_TRANSFERENCIA);
  private readonly el = inject<ElementRef<HTMLElement>>(ElementRef);
  private readonly confirmacao = inject(ConfirmacaoDeComandos);

  readonly projeto = input<Projeto | null>(null);
  /** Until the open projects are read (and the language with them), "no project" would not be true. */
  readonly projetosLidos = input(true);
  /** git has not read the project's folder yet. */
  readonly lendoGit = input(false);
  readonly states = input<Record<string, AgentState>>({});
  readonly paineis = input<string[]>([]);
  readonly abaAtiva = input<string | null>(null);
  readonly missao = input<MissionView | null>(null);
  readonly abrirVisaoGeral = output<void>();
  readonly abrirMissao = output<number>();
  readonly abrirUso = output<void>();
  readonly abrirPreferencias = output<void>();
  protected readonly recursos = inject(RECURSOS);
  protected readonly ditado = inject(DitadoService);
  protected readonly textoDitado = computed(() => {
    if (!this.ditado.gravando()) return T('ditado');
    const m = this.ditado.motor();
    return T('ditadoGravando', { motor: nomeDoMotor(m) ?? m ?? '…' });
  });

  private readonly leitorMedidor = new LeitorMedidor(() => this.ipc.medidorResumo());
  protected readonly medidor = this.leitorMedidor.medidor;
  protected readonly avisosAbertos = signal(false);
  private readonly vistoAte = signal(lerVistoAte(armazenamentoLocal()));
  protected readonly novos = computed(() => alertasNovos(this.medidor().avisos, this.vistoAte()));
  private readonly sino = viewChild.required<ElementRef<HTMLButtonElement>>('sino');

  /** Undefined until the shown project's summary is in. */
  protected readonly git = signal<GitNaBarra | null | undefined>(undefined);
  /** Until git has read the folder, and its summary is in, the bar says it reads. */
  protected readonly lendo = computed(() => {
    const g = this.git();
    return !!this.projeto() && !g?.recusa && !g?.resumo && (this.lendoGit() || g === undefined);
  });
  protected readonly largura = signal(Infinity);
  private readonly contagem = computed(() => contarAgentes(this.paineis(), this.states()));
  protected readonly trabalhando = computed(() => this.contagem().working);
  protected readonly esperando = computed(() => this.contagem().waiting);
  protected readonly ociosas = computed(() => partesOciosas(this.contagem()));
  protected readonly textoAgentes = computed(() => textoDosAgentes(this.contagem()));

  private readonly leitor = new LeitorGit(
    (dir) => this.ipc.gitResumo(dir),
    () => this.projeto()?.path ?? null,
    (g) => this.git.set(g),
  );
  private caminhoAnterior: string | null = null;
  private readonly encerrar: (() => void)[] = [];

  constructor() {
    // Read again for another project or tab, and once git's reading of the folder ended.
    effect(() => {
      const caminho = this.projeto()?.path ?? null;
      this.abaAtiva();
      this.lendoGit();
      untracked(() => {
        if (caminho !== this.caminhoAnterior) this.git.set(undefined);
        this.caminhoAnterior = caminho;
        void this.leitor.lerAgora(caminho);
      });
    });
    const aoFocar = () => {
      void this.leitor.lerAgora(this.projeto()?.path ?? null);
      void this.leitorMedidor.lerAgora();
    };
    window.addEventListener('focus', aoFocar);
    const visivel = () => document.visibilityState === 'visible';
    const timer = setInterval(() => {
      if (visivel()) void this.leitor.lerAgora(this.projeto()?.path ?? null);
    }, INTERVALO_GIT_MS);
    const timerMedidor = setInterval(() => {
      if (visivel()) void this.leitorMedidor.lerAgora();
    }, INTERVALO_MEDIDOR_MS);
    this.encerrar.push(() => window.removeEventListener('focus', aoFocar), () => clearInterval(timer), () => clearInterval(timerMedidor),
      () => this.leitor.encerrar());
  }

  ngAfterViewInit(): void {
    void this.leitorMedidor.lerAgora();
    const observador = new ResizeObserver(([e]) => {
      if (e.contentRect.width > 0) this.largura.set(e.contentRect.width);
    });
    observador.observe(this.el.nativeElement);
    this.encerrar.push(() => observador.disconnect());
  }

  ngOnDestroy(): void {
    this.encerrar.splice(0).forEach((f) => f());
  }

  protected abrirAvisos(): void {
    this.avisosAbertos.set(true);
    this.vistoAte.set(marcarVistos(this.medidor().avisos, this.vistoAte(), armazenamentoLocal()));
  }

  protected fecharAvisos(): void {
    this.avisosAbertos.set(false);
    this.sino().nativeElement.focus();
  }

  /** A refusal the project's commands lift brings their question back, as its notice does. */
  protected perguntar(): void {
    const p = this.projeto();
    if (p) void this.confirmacao.reabrir(p.id);
  }

  protected async copiar(caminho: string): Promise<void> {
    try {
      await this.copiarTexto(caminho);
      this.toasts.sucesso(T('caminhoCopiado'), { duracao: 2000 });
    } catch {
      this.toasts.erro(T('falhaCopiarCaminho'));
    }
  }
}

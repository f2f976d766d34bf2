import {
  AfterViewInit, ChangeDetectionStrategy, Component, ElementRef, inject, input, OnInit, output, signal,
} from '@angular/core';
import { nomeDoAgente, rotuloEstadoAgente } from '../ajudantes/agentes';
import { formatarDinheiro } from '../i18n/formatar';
import { criarTradutor } from '../i18n/idioma';
import { RECURSOS } from '../inicio/tokens';
import { IpcService } from '../ipc/ipc.service';
import type { Aba, AgentState, MissionView } from '../ipc/tipos';
import { rotuloEstadoMissao, rotuloTarefa } from '../missoes/rotulos';
import { IconeEstadoComponent } from '../widgets/icone-estado.component';
import { missionStateAsksForYou, taskAsksForYou } from './atencao';
import { paineisDe } from './arvore';

const T = criarTradutor({
  pt: { missao: 'Missão #{id}', painelGeral: 'Painel geral', usoSemana: 'Uso da semana: {valor} (equivalente){parcial}', parcial: ' (parcial)', painel: 'Painel {n} · {agente}' },
  en: { missao: 'Mission #{id}', painelGeral: 'Overview', usoSemana: 'Usage this week: {valor} (equivalent){parcial}', parcial: ' (partial)', painel: 'Pane {n} · {agente}' },
});

const SEMANA_MS = 7 * 86_400_000;

/** The panes numbered in layout order, the waiting ones moved first. */
export function paineisDaVisao(aba: Aba, states: Record<string, AgentState>) {
  const numerados = paineisDe(aba.layout).map((p, i) => ({ ...p, n: i + 1, estado: states[p.id] as AgentState | undefined }));
  return [...numerados.filter((p) => p.estado === 'waiting'), ...numerados.filter((p) => p.estado !== 'waiting')];
}

@Component({
  selector: 'zd-overview',
  imports: [IconeEstadoComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <div class="fixed inset-0 z-50 flex justify-center bg-background/60 px-4 pt-16" (click)="fechar.emit()">
      <div role="dialog" aria-modal="true" [attr.aria-label]="T('painelGeral')" (click)="$event.stopPropagation()" (keydown)="tecla($event)"
           class="flex h-fit max-h-[80vh] w-full max-w-[640px] flex-col overflow-y-auto rounded-xl border border-rule-strong bg-popover p-3 shadow-[var(--shadow-overlay)]">
        <div class="mb-2 flex items-center justify-between px-1">
          <h2 class="text-md font-medium">{{ T('painelGeral') }}</h2><kbd class="text-2xs">Esc</kbd>
        </div>
        @if (custoSemana() !== null) {
          <button type="button" data-item class="foco mb-2 rounded-md bg-muted px-3 py-2 text-left text-sm" (click)="openUsage.emit()">
            {{ T('usoSemana', { valor: usd(custoSemana()!), parcial: parcial() ? T('parcial') : '' }) }}
          </button>
        }
        @for (aba of tabs(); track aba.project.id) {
          <section class="mb-2">
            <button type="button" data-item class="foco flex w-full items-baseline gap-2 rounded-md px-2 py-1.5 text-left hover:bg-muted"
                    (click)="open.emit({ projectId: aba.project.id })">
              <span class="text-sm font-medium">{{ aba.project.name }}</span>
              <span class="min-w-0 truncate font-mono text-xs text-ink-3">{{ aba.project.path }}</span>
            </button>
            @for (p of paineis(aba); track p.id) {
              <button type="button" data-item class="foco ml-3 flex w-[calc(100%-0.75rem)] items-center justify-between rounded-md px-2 py-1 text-left text-sm hover:bg-muted"
                      [class.bg-waiting-soft]="p.estado === 'waiting'" (click)="open.emit({ projectId: aba.project.id, pane: p.id })">
                <span>{{ T('painel', { n: p.n, agente: nome(p.agent) }) }}</span>
                @if (p.estado) {
                  <span class="rounded px-1.5 text-2xs" [class]="'text-state-' + p.estado">{{ rotulo(p.estado) }}</span>
                }
              </button>
            }
            @for (m of missoesDe(aba.project.id); track m.id) {
              <button type="button" data-item class="foco ml-3 flex w-[calc(100%-0.75rem)] items-center justify-between rounded-md px-2 py-1 text-left text-sm hover:bg-muted"
                      [class.bg-waiting-soft]="pede(m)" (click)="openMission.emit({ mission: m.id })">
                <span>{{ T('missao', { id: m.id }) }}</span>
                <span class="text-2xs" [class.text-state-waiting]="pede(m)">{{ estadoMissao(m.estado) }}</span>
              </button>
              @for (t of m.tarefas; track t.id) {
                <button type="button" data-item class="foco ml-6 flex w-[calc(100%-1.5rem)] items-center gap-1.5 rounded-md px-2 py-0.5 text-left text-xs hover:bg-muted"
                        [class.bg-waiting-soft]="tarefaPede(t)" [class.text-state-waiting]="tarefaPede(t)"
                        (click)="openMission.emit({ mission: m.id, task: t.id })">
                  <zd-icone-estado [estado]="t.estado" /><span class="min-w-0 flex-1 truncate"> #{{ t.id }} {{ t.titulo }}</span>
                  <span class="text-2xs">{{ rotuloTarefa(t, m.tarefas) }}</span>
                </button>
              }
            }
          </section>
        }
      </div>
    </div>
  `,
})
export class OverviewComponent implements OnInit, AfterViewInit {
  protected readonly T = T;
  protected readonly usd = formatarDinheiro;
  protected readonly nome = nomeDoAgente;
  protected readonly rotulo = rotuloEstadoAgente;
  protected readonly estadoMissao = rotuloEstadoMissao;
  protected readonly rotuloTarefa = rotuloTarefa;
  protected readonly pede = missionStateAsksForYou;
  protected readonly tarefaPede = taskAsksForYou;
  protected missoesDe(projeto: number): MissionView[] {
    return this.missions().filter((m) => m.project_id === projeto);
  }
  private readonly ipc = inject(IpcService);
  private readonly recursos = inject(RECURSOS);
  private readonly el = inject<ElementRef<HTMLElement>>(ElementRef);

  readonly tabs = input<Aba[]>([]);
  readonly states = input<Record<string, AgentState>>({});
  readonly missions = input<MissionView[]>([]);
  readonly openMission = output<{ mission: number; task?: number }>();
  readonly open = output<{ projectId: number; pane?: string }>();
  readonly openUsage = output<void>();
  readonly fechar = output<void>();

  protected readonly custoSemana = signal<number | null>(null);
  protected readonly parcial = signal(false);
  private custoSeq = 0;
  protected readonly paineis = (aba: Aba) => paineisDaVisao(aba, this.states());

  ngOnInit(): void {
    if (!this.recursos.uso) return;
    const seq = ++this.custoSeq;
    const agora = Date.now();
    this.ipc
      .usoRelatorio({ de: agora - SEMANA_MS, ate: agora, projeto: null, missao: null, provedor: null, agrupar: 'projeto' })
      .then(
        (r) => {
          if (seq !== this.custoSeq) return;
          this.custoSemana.set(r.total.equivalente_usd);
          this.parcial.set(r.total.sem_preco);
        },
        () => {
          if (seq !== this.custoSeq) return;
          console.warn('uso: falha ao carregar o custo da semana');
          this.custoSemana.set(null);
          this.parcial.set(false);
        },
      );
  }

  ngAfterViewInit(): void {
    this.itens()[0]?.focus();
  }

  private itens(): HTMLElement[] {
    return [...this.el.nativeElement.querySelectorAll<HTMLElement>('[data-item]')];
  }

  protected tecla(e: KeyboardEvent): void {
    if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
    e.preventDefault();
    const itens = this.itens();
    if (!itens.length) return;
    const i = itens.indexOf(document.activeElement as HTMLElement);
    const j = e.key === 'ArrowDown' ? (i + 1) % itens.length : i <= 0 ? itens.length - 1 : i - 1;
    itens[j].focus();
  }
}

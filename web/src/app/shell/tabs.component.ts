import {
  AfterViewChecked, ChangeDetectionStrategy, Component, computed, ElementRef, inject, input, output, signal, viewChild,
} from '@angular/core';
import { criarTradutor } from '../i18n/idioma';
import { PLATAFORMA } from '../inicio/tokens';
import { IpcService } from '../ipc/ipc.service';
import type { Aba, AgentState, MissionView, WorkspaceView } from '../ipc/tipos';
import { IconeComponent } from '../widgets/icone.component';
import { shortcutLabel } from './atalhos';
import { missionBadge, paneBadge, somarBadges } from './atencao';
import type { TabOrderEntry } from './estado-abas';
import { Alvo, alvoDoArrasto, BORDA_ROLAGEM_PX, LIMIAR_ARRASTO_PX, mover, novoIndice, PASSO_ROLAGEM_PX } from './tabs-arrasto';

const T = criarTradutor({
  pt: {
    projetos: 'Projetos', renomear: 'Renomear projeto', agenteEsperando: 'Agente esperando você',
    trabalhando: '{n} trabalhando', fechar: 'Fechar projeto', abrir: 'Abrir projeto', abrirAtalho: 'Abrir projeto ({atalho})',
    semGit: 'sem git', semGitDica: 'Esta pasta não é um repositório git: os terminais funcionam, as missões precisam de um repositório.',
  },
  en: {
    projetos: 'Projects', renomear: 'Rename project', agenteEsperando: 'Agent waiting for you',
    trabalhando: '{n} working', fechar: 'Close project', abrir: 'Open project', abrirAtalho: 'Open project ({atalho})',
    semGit: 'no git', semGitDica: 'This folder is not a git repository: the terminals work, missions need a repository.',
  },
});

@Component({
  selector: 'zd-tabs',
  imports: [IconeComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { class: 'flex min-w-0 shrink items-end self-stretch' },
  template: `
    <div #faixa role="tablist" [attr.aria-label]="T('projetos')" data-testid="abas"
         class="relative flex min-w-0 items-end gap-0.5 overflow-x-auto [scrollbar-width:none]"
         [style.box-shadow]="sombra()" (mousedown)="$event.stopPropagation()" (scroll)="medir(true)" (wheel)="rolar($event)">
      @for (aba of desenhadas(); track aba.project.id; let i = $index) {
        @let sel = aba.project.id === active();
        @let selo = selos()[i];
        <div role="tab" class="foco-dentro group relative flex h-[calc(var(--topbar-height)-8px)] max-w-56 shrink-0 cursor-default select-none items-center gap-1.5 rounded-t-lg px-2.5 text-xs"
             [class]="sel ? 'bg-background text-foreground' : 'text-ink-2 hover:bg-muted'"
             [class.text-state-waiting]="selo.waiting" [class.opacity-50]="arrasto()?.i === i"
             [style.box-shadow]="linhaAlvo(i)"
             [attr.aria-selected]="sel" [attr.tabindex]="indiceFocavel() === i ? 0 : -1" [title]="aba.project.path"
             [attr.data-projeto-id]="aba.project.id"
             (click)="clicar(aba.project.id)" (keydown)="teclaNaAba($event, i, aba.project.id)"
             (pointerdown)="apertar($event, i)" (pointermove)="moverPonteiro($event)"
             (pointerup)="soltar($event)" (pointercancel)="cancelar($event)">
          @if (i < 9) { <span class="font-mono text-ink-3">{{ i + 1 }}</span> }
          <span class="truncate" [class.invisible]="editingId() === aba.project.id" (dblclick)="beginRename(aba.project.id)">{{ aba.project.name }}</span>
          @if (editingId() === aba.project.id) {
            <input #campo class="halo absolute left-7 h-6 w-[max(12ch,min(24ch,100%))] rounded border border-input bg-background px-1 text-xs"
                   [value]="editValue()" [attr.aria-label]="T('renomear')"
                   (input)="editValue.set($any($event.target).value)" (click)="$event.stopPropagation()"
                   (dblclick)="$event.stopPropagation()" (pointerdown)="$event.stopPropagation()"
                   (keydown)="teclaNoCampo($event, aba.project.id)" (blur)="cancelarEdicao()" />
          }
          @if (semGit().includes(aba.project.id)) {
            <span class="shrink-0 rounded border border-rule px-1 text-2xs text-ink-3" data-testid="sem-git"
                  [title]="T('semGitDica')" [attr.aria-label]="T('semGitDica')">{{ T('semGit') }}</span>
          }
          @if (selo.waiting) {
            <span class="size-2 rounded-full bg-state-waiting" role="img" [title]="T('agenteEsperando')" [attr.aria-label]="T('agenteEsperando')"></span>
          } @else if (selo.working > 0) {
            <span class="flex h-4 min-w-4 items-center justify-center rounded-full bg-state-working/20 px-1 font-mono text-2xs text-state-working"
                  [title]="T('trabalhando', { n: selo.working })">{{ selo.working }}</span>
          }
          <button type="button" class="foco flex size-5 items-center justify-center rounded text-ink-3 hover:bg-muted hover:text-foreground"
                  [class]="sel ? 'visible' : 'invisible group-hover:visible group-focus-within:visible'"
                  [attr.aria-label]="T('fechar')" [title]="T('fechar')"
                  (click)="$event.stopPropagation(); close.emit(aba.project.id)" (pointerdown)="$event.stopPropagation()">
            <zd-icone nome="x" [tamanho]="12" />
          </button>
        </div>
      }
    </div>
    <button type="button" class="foco mb-1 ml-1 flex size-7 shrink-0 items-center justify-center self-end rounded-md text-ink-2 hover:bg-muted"
            [attr.aria-label]="T('abrir')" [title]="T('abrirAtalho', { atalho: atalhoAbrir })" (click)="add.emit()">
      <zd-icone nome="plus" [tamanho]="14" />
    </button>
  `,
})
export class TabsComponent implements AfterViewChecked {
  protected readonly T = T;
  private readonly ipc = inject(IpcService);
  protected readonly atalhoAbrir = shortcutLabel('open-project', inject(PLATAFORMA));

  readonly tabs = input<Aba[]>([]);
  readonly active = input<number | null>(null);
  readonly states = input<Record<string, AgentState>>({});
  readonly missions = input<MissionView[]>([]);
  readonly order = input<TabOrderEntry[] | null>(null);
  /** The projects whose folder is not a git repository, marked on their tab. */
  readonly semGit = input<number[]>([]);
  readonly selectTab = output<number>();
  readonly close = output<number>();
  readonly add = output<void>();
  readonly renamed = output<WorkspaceView>();
  readonly reorder = output<TabOrderEntry[]>();
  readonly editingChange = output<boolean>();

  protected readonly editingId = signal<number | null>(null);
  protected readonly editValue = signal('');
  protected readonly arrasto = signal<{ i: number; x: number } | null>(null);
  protected readonly alvo = signal<Alvo | null>(null);
  private readonly sombraInicio = signal(false);
  private readonly sombraFim = signal(false);
  private focarNoProximoCheck = false;
  private engolirClique = false;
  private ultimaLargura = -1;
  private readonly faixa = viewChild.required<ElementRef<HTMLElement>>('faixa');
  private readonly campo = viewChild<ElementRef<HTMLInputElement>>('campo');

  protected readonly desenhadas = computed(() => {
    const ordem = this.order();
    if (!ordem) return this.tabs();
    return ordem.map((o) => this.tabs().find((t) => t.project.id === o.id)).filter((t): t is Aba => !!t);
  });
  protected readonly selos = computed(() =>
    this.desenhadas().map((aba) =>
      somarBadges(paneBadge(aba.layout, this.states()),
        ...this.missions().filter((m) => m.project_id === aba.project.id).map(missionBadge))),
  );
  protected readonly indiceFocavel = computed(() => Math.max(0, this.desenhadas().findIndex((t) => t.project.id === this.active())));
  protected readonly sombra = computed(() => {
    const cor = 'var(--shadow-rolagem-cor)';
    const partes = [this.sombraInicio() ? `inset 12px 0 10px -10px ${cor}` : '', this.sombraFim() ? `inset -12px 0 10px -10px ${cor}` : ''];
    return partes.filter(Boolean).join(', ') || null;
  });

  ngAfterViewChecked(): void {
    if (this.focarNoProximoCheck && this.campo()) {
      this.focarNoProximoCheck = false;
      this.campo()!.nativeElement.focus();
      this.campo()!.nativeElement.select();
    }
    this.medir(false);
  }

  /** Shows the scroll shadows; skipped when the overflow is unchanged and nothing to scroll. */
  protected medir(forcar: boolean): void {
    const el = this.faixa().nativeElement;
    const sobra = el.scrollWidth - el.clientWidth;
    if (!forcar && sobra === this.ultimaLargura && sobra <= 0) return;
    this.ultimaLargura = sobra;
    this.sombraInicio.set(el.scrollLeft > 0);
    this.sombraFim.set(sobra - el.scrollLeft > 1);
  }

  protected rolar(e: WheelEvent): void {
    const el = this.faixa().nativeElement;
    if (Math.abs(e.deltaY) <= Math.abs(e.deltaX) || el.scrollWidth <= el.clientWidth) return;
    el.scrollLeft += e.deltaY;
    e.preventDefault();
  }

  protected linhaAlvo(i: number): string | null {
    const a = this.alvo();
    if (!a || a.i !== i) return null;
    return a.antes ? 'inset 2px 0 0 var(--primary)' : 'inset -2px 0 0 var(--primary)';
  }

  protected clicar(id: number): void {
    if (this.engolirClique) {
      this.engolirClique = false;
      return;
    }
    this.selectTab.emit(id);
  }

  protected teclaNaAba(e: KeyboardEvent, i: number, id: number): void {
    if (e.target !== e.currentTarget || e.metaKey || e.ctrlKey || e.altKey) return;
    const abas = [...this.faixa().nativeElement.querySelectorAll<HTMLElement>('[role=tab]')];
    const ir = (j: number) => abas[Math.max(0, Math.min(j, abas.length - 1))]?.focus();
    const acoes: Record<string, () => void> = {
      Enter: () => this.selectTab.emit(id), ' ': () => this.selectTab.emit(id),
      ArrowRight: () => ir(i + 1), ArrowLeft: () => ir(i - 1), Home: () => ir(0), End: () => ir(abas.length - 1),
    };
    if (acoes[e.key]) {
      e.preventDefault();
      acoes[e.key]();
    }
  }

  beginRename(id: number): void {
    const aba = this.tabs().find((t) => t.project.id === id);
    if (!aba) return;
    this.editingId.set(id);
    this.editValue.set(aba.project.name);
    this.editingChange.emit(true);
    this.focarNoProximoCheck = true;
  }

  protected teclaNoCampo(e: KeyboardEvent, id: number): void {
    e.stopPropagation();
    if (e.key === 'Enter') void this.salvarNome(id);
    else if (e.key === 'Escape') this.cancelarEdicao();
  }

  protected cancelarEdicao(): void {
    if (this.editingId() === null) return;
    this.editingId.set(null);
    this.editingChange.emit(false);
  }

  private async salvarNome(id: number): Promise<void> {
    const nome = this.editValue().trim();
    this.editingId.set(null);
    this.editingChange.emit(false);
    try {
      this.renamed.emit(await this.ipc.projectRename(id, nome));
    } catch {
      // A refused rename keeps the old name, which is still shown.
    }
  }

  protected apertar(e: PointerEvent, i: number): void {
    if (e.button !== 0 || this.editingId() !== null) return;
    if ((e.target as Element).closest('button, input')) return;
    this.arrasto.set({ i, x: e.clientX });
    this.alvo.set(null);
    this.engolirClique = false;
  }

  protected moverPonteiro(e: PointerEvent): void {
    const a = this.arrasto();
    if (!a) return;
    if (!this.alvo() && Math.abs(e.clientX - a.x) < LIMIAR_ARRASTO_PX) return;
    if (!this.alvo()) {
      try {
        (e.currentTarget as Element).setPointerCapture(e.pointerId);
      } catch {
        // Without capture the drag still follows the pointer over the strip.
      }
    }
    const faixa = this.faixa().nativeElement;
    const caixas = [...faixa.querySelectorAll('[role=tab]')].map((el) => el.getBoundingClientRect());
    this.alvo.set(alvoDoArrasto(e.clientX, caixas));
    const borda = faixa.getBoundingClientRect();
    if (e.clientX > borda.right - BORDA_ROLAGEM_PX) faixa.scrollLeft += PASSO_ROLAGEM_PX;
    else if (e.clientX < borda.left + BORDA_ROLAGEM_PX) faixa.scrollLeft = Math.max(0, faixa.scrollLeft - PASSO_ROLAGEM_PX);
  }

  protected soltar(e: PointerEvent): void {
    const a = this.arrasto();
    const alvo = this.alvo();
    this.liberar(e);
    if (!a || !alvo) return;
    this.engolirClique = true;
    const destino = novoIndice(a.i, alvo);
    if (destino === null) return;
    const ids = mover(this.desenhadas().map((t) => t.project.id), a.i, destino);
    this.reorder.emit(ids.map((id) => ({ kind: 'project', id })));
  }

  protected cancelar(e: PointerEvent): void {
    this.liberar(e);
  }

  private liberar(e: PointerEvent): void {
    try {
      (e.currentTarget as Element).releasePointerCapture(e.pointerId);
    } catch {
      // Nothing was captured.
    }
    this.arrasto.set(null);
    this.alvo.set(null);
  }
}

import { ChangeDetectionStrategy, Component, computed, DestroyRef, effect, inject, OnInit, signal, untracked } from '@angular/core';
import { criarTradutor } from '../i18n/idioma';
import { IpcService } from '../ipc/ipc.service';
import type { AgentState, Node, Projeto } from '../ipc/tipos';
import { blocosDe, paineisDe } from '../shell/arvore';
import { LayoutComponent } from '../terminais/layout.component';
import { TerminalsService } from '../terminais/terminals.service';
import { SettingsService } from '../shell/settings.service';
import { ConfirmComponent } from '../widgets/confirm.component';

const T = criarTradutor({
  pt: {
    sair: 'Sair', compartilhando: 'Compartilhando: {nome}', projetoEncerrado: 'Projeto encerrado',
    sairDoCompartilhamento: 'Sair do compartilhamento?', outroLadoDeixaDeVer: 'O outro lado deixa de ver este projeto.',
  },
  en: {
    sair: 'Leave', compartilhando: 'Sharing: {nome}', projetoEncerrado: 'Project closed',
    sairDoCompartilhamento: 'Stop sharing?', outroLadoDeixaDeVer: 'The other side will no longer see this project.',
  },
});

/**
 * The sharing window's root: its title strip, the shared project's state kept
 * in step with the main window, and leaving the share. The panes themselves
 * are drawn by the pane layout view.
 */
@Component({
  selector: 'app-root',
  imports: [ConfirmComponent, LayoutComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { class: 'flex h-full flex-col' },
  template: `
    <div class="flex h-9 shrink-0 items-center gap-2 border-b border-rule bg-card pr-2 pl-[78px] text-xs arrasto-janela" data-morvik-drag-region>
      <span class="min-w-0 truncate">{{ titulo() }}</span>
      <span class="flex-1"></span>
      <button type="button" class="halo h-6 rounded-md bg-muted px-2.5" (click)="confirmando.set(true)">{{ T('sair') }}</button>
    </div>
    @if (encerrado(); as texto) {
      <p role="alert" class="m-auto text-sm text-ink-2">{{ texto }}</p>
    } @else {
      <main class="min-h-0 flex-1 p-1.5" [attr.data-projeto-id]="projeto()?.id">
        @if (bloco(); as no) {
          <zd-layout [node]="no" [focus]="foco()" [states]="estados()" (focusChange)="foco.set($event)" />
        }
      </main>
    }
    @if (confirmando()) {
      <zd-confirm [title]="T('sairDoCompartilhamento')" [message]="T('outroLadoDeixaDeVer')" [confirmLabel]="T('sair')"
                  (confirm)="sair()" (cancel)="confirmando.set(false)" />
    }
  `,
})
export class CompartilharAppComponent implements OnInit {
  protected readonly T = T;
  private readonly ipc = inject(IpcService);
  private readonly settings = inject(SettingsService);
  private readonly destroyRef = inject(DestroyRef);

  readonly projeto = signal<Projeto | null>(null);
  readonly layout = signal<Node | null>(null);
  readonly encerrado = signal<string | null>(null);
  readonly estados = signal<Record<string, AgentState>>({});
  readonly foco = signal<string | null>(null);
  protected readonly confirmando = signal(false);
  protected readonly titulo = computed(() => (this.projeto() ? T('compartilhando', { nome: this.projeto()!.name }) : ''));
  /** Only the first terminal block is shared. */
  protected readonly bloco = computed(() => {
    const l = this.layout();
    return l ? (blocosDe(l)[0] ?? null) : null;
  });
  readonly paineis = computed(() => new Set(this.layout() ? paineisDe(this.layout()!).map((p) => p.id) : []));
  private readonly terminais = inject(TerminalsService);

  constructor() {
    // A pane closed in the main window leaves this one too; its process is the main window's business.
    let antes = new Set<string>();
    effect(() => {
      const agora = this.paineis();
      untracked(() => {
        for (const pane of antes) if (!agora.has(pane)) this.terminais.dispose(pane);
      });
      antes = agora;
    });
  }

  ngOnInit(): void {
    this.escutar(this.ipc.onAgentState((pane, state) => {
      if (!this.paineis().has(pane)) return;
      this.estados.update((e) => {
        const r = { ...e };
        if (state === null) delete r[pane];
        else r[pane] = state;
        return r;
      });
    }), 'compartilhar: escuta de estado indisponível');
    this.escutar(this.ipc.onLayoutCompartilhado((l) => this.layout.set(l)), 'compartilhar: escuta de layout indisponível');
    this.escutar(this.ipc.onProjetoEncerrado(() => this.encerrado.set(T('projetoEncerrado'))),
      'compartilhar: escuta de encerramento indisponível');
    // The user's language, when the back end lets this window read the settings.
    void this.settings.carregar();
    void this.carregar();
  }

  private async carregar(): Promise<void> {
    try {
      const { projeto, layout } = await this.ipc.compartilharPaineis();
      this.projeto.set(projeto);
      this.layout.set(layout);
      const todos = await this.ipc.agentStates();
      this.estados.set(Object.fromEntries(Object.entries(todos).filter(([pane]) => this.paineis().has(pane))));
    } catch (erro) {
      this.encerrado.set(String(erro));
    }
  }

  private escutar(inscricao: Promise<() => Promise<void>>, aviso: string): void {
    inscricao.then((sair) => this.destroyRef.onDestroy(() => void sair()), () => console.warn(aviso));
  }

  protected sair(): void {
    this.confirmando.set(false);
    this.ipc.compartilharFechar().catch(() => console.error('compartilhar: falha ao sair'));
  }
}

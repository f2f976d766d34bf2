import { ChangeDetectionStrategy, Component, computed, DestroyRef, effect, inject, OnInit, untracked } from '@angular/core';
import { criarTradutor } from '../i18n/idioma';
import { LayoutComponent } from '../terminais/layout.component';
import { TerminalsService } from '../terminais/terminals.service';
import { ConfirmComponent } from '../widgets/confirm.component';
import { EstadoCompartilhar } from './estado-compartilhar';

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
 * The sharing window's root: its title strip, the shared project's panes drawn
 * by the pane layout view, and the leave confirmation.
 */
@Component({
  selector: 'app-root',
  imports: [ConfirmComponent, LayoutComponent],
  providers: [EstadoCompartilhar],
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { class: 'flex h-full flex-col' },
  template: `
    <div class="flex h-9 shrink-0 items-center gap-2 border-b border-rule bg-card pr-2 pl-[78px] text-xs arrasto-janela" data-morvik-drag-region>
      <span class="min-w-0 truncate">{{ titulo() }}</span>
      <span class="flex-1"></span>
      <button type="button" class="halo h-6 rounded-md bg-muted px-2.5" (click)="s.confirmando.set(true)">{{ T('sair') }}</button>
    </div>
    @if (s.encerrado(); as texto) {
      <p role="alert" class="m-auto text-sm text-ink-2">{{ texto }}</p>
    } @else {
      <main class="min-h-0 min-w-0 flex-1 p-1.5" [attr.data-projeto-id]="s.projeto()?.id">
        @if (s.bloco(); as no) {
          <zd-layout [node]="no" [focus]="s.foco()" [states]="s.estados()" (focusChange)="s.foco.set($event)" />
        }
      </main>
    }
    @if (s.confirmando()) {
      <zd-confirm [title]="T('sairDoCompartilhamento')" [message]="T('outroLadoDeixaDeVer')" [confirmLabel]="T('sair')"
                  (confirm)="s.sair()" (cancel)="s.confirmando.set(false)" />
    }
  `,
})
export class CompartilharAppComponent implements OnInit {
  protected readonly T = T;
  protected readonly s = inject(EstadoCompartilhar);
  private readonly terminais = inject(TerminalsService);
  private readonly destroyRef = inject(DestroyRef);
  protected readonly titulo = computed(() => {
    const p = this.s.projeto();
    return p ? T('compartilhando', { nome: p.name }) : '';
  });

  constructor() {
    // A pane closed in the main window leaves this one too; its process is the main window's business.
    let antes = new Set<string>();
    effect(() => {
      const agora = this.s.paineis();
      untracked(() => {
        for (const pane of antes) if (!agora.has(pane)) this.terminais.dispose(pane);
      });
      antes = agora;
    });
  }

  ngOnInit(): void {
    let destruido = false;
    let sairs: (() => void)[] = [];
    this.destroyRef.onDestroy(() => {
      destruido = true;
      for (const sair of sairs) sair();
    });
    void this.s.iniciar(() => T('projetoEncerrado')).then((l) => {
      if (destruido) for (const sair of l) sair();
      else sairs = l;
    });
  }
}

import { ChangeDetectionStrategy, Component, inject, input, OnInit, output, signal } from '@angular/core';
import { criarTradutor } from '../i18n/idioma';
import { IpcService } from '../ipc/ipc.service';
import type { ProjetoRecente } from '../ipc/tipos';
import { BotoesJanelaComponent } from './botoes-janela.component';

const T = criarTradutor({
  pt: {
    novoProjeto: 'Abrir projeto…', projetosRecentes: 'Projetos recentes',
    guia: 'Escolha a pasta de um projeto. Ela vira uma aba com terminais e agentes, e quem estiver esperando você aparece em âmbar.',
  },
  en: {
    novoProjeto: 'Open project…', projetosRecentes: 'Recent projects',
    guia: 'Pick a project folder. It becomes a tab with terminals and agents, and whoever is waiting for you shows up in amber.',
  },
});

@Component({
  selector: 'zd-tela-vazia',
  imports: [BotoesJanelaComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  // The whole screen moves the window, as the top bar does once a project is open.
  host: { class: 'flex flex-col', 'data-morvik-drag-region': '' },
  template: `
    <div class="flex h-[var(--topbar-height)] shrink-0 justify-end"><zd-botoes-janela /></div>
    <div class="flex flex-1 flex-col items-center justify-center gap-5 p-8 pt-0 text-center">
      <h1 class="text-2xl font-semibold tracking-[-.02em]">Morvik</h1>
      <p class="max-w-[44ch] text-ink-2 [text-wrap:balance]">{{ T('guia') }}</p>
      <ng-content />
      <button type="button" class="halo h-9 rounded-md bg-primary px-4 text-sm font-medium text-primary-foreground hover:bg-accent-hover"
              data-testid="abrir-projeto" (click)="novo.emit()">{{ T('novoProjeto') }}</button>
      @if (erro()) { <p role="alert" class="max-w-[60ch] text-sm text-destructive">{{ erro() }}</p> }
      @if (recentes().length) {
        <ul class="flex w-72 flex-col gap-0.5" [attr.aria-label]="T('projetosRecentes')">
          @for (r of recentes(); track r.id) {
            <li><button type="button" class="foco w-full truncate rounded-md px-3 py-1.5 text-left text-sm text-ink-2 hover:bg-muted hover:text-foreground"
                        [title]="r.path" (click)="abrir.emit(r.path)">{{ r.name }}</button></li>
          }
        </ul>
      }
    </div>
  `,
})
export class TelaVaziaComponent implements OnInit {
  protected readonly T = T;
  private readonly ipc = inject(IpcService);
  readonly erro = input<string | null>(null);
  readonly novo = output<void>();
  readonly abrir = output<string>();
  protected readonly recentes = signal<ProjetoRecente[]>([]);

  ngOnInit(): void {
    this.ipc.projetosRecentes().then((l) => this.recentes.set(l), () => undefined);
  }
}

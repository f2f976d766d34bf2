import { AfterViewInit, ChangeDetectionStrategy, Component, computed, ElementRef, input, output, signal, viewChild } from '@angular/core';
import { criarTradutor } from '../i18n/idioma';
import { filtrarComandos, linhasDaPaleta, PaletteCommand } from './paleta-busca';

const T = criarTradutor({
  pt: { paleta: 'Paleta de comandos', buscarComando: 'Buscar comando', buscarComandoPlaceholder: 'Buscar comando…', nenhum: 'Nenhum comando encontrado' },
  en: { paleta: 'Command palette', buscarComando: 'Search commands', buscarComandoPlaceholder: 'Search commands…', nenhum: 'No commands found' },
});

@Component({
  selector: 'zd-palette',
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <div class="fixed inset-0 z-[60] flex justify-center bg-background/60 px-4 pt-16" (click)="dismiss.emit()">
      <div role="dialog" aria-modal="true" [attr.aria-label]="T('paleta')" (click)="$event.stopPropagation()"
           class="flex h-fit max-h-[70vh] w-full max-w-[560px] flex-col overflow-hidden rounded-xl border border-rule-strong bg-popover shadow-[var(--shadow-overlay)]">
        <input #busca role="combobox" aria-expanded="true" aria-controls="zd-paleta-lista" data-testid="paleta-busca"
               [attr.aria-activedescendant]="filtrados().length ? 'zd-paleta-' + selected() : null"
               [attr.aria-label]="T('buscarComando')" [placeholder]="T('buscarComandoPlaceholder')" [value]="query()"
               class="h-11 border-b border-rule bg-transparent px-4 text-md outline-none" spellcheck="false" autocomplete="off"
               (input)="mudarBusca($any($event.target).value)" (keydown)="tecla($event)" />
        <div id="zd-paleta-lista" role="listbox" [attr.aria-label]="T('paleta')" class="overflow-y-auto p-1.5">
          @for (l of linhas(); track $index) {
            @if (l.tipo === 'grupo') {
              <div class="px-2 pt-2 pb-1 text-2xs font-medium tracking-[.1em] text-ink-3 uppercase" role="presentation">{{ l.texto }}</div>
            } @else {
              <div role="option" [id]="'zd-paleta-' + l.indice" [attr.aria-selected]="l.indice === selected()"
                   class="flex h-8 cursor-default items-center justify-between rounded-md px-2 text-sm"
                   [class.bg-accent]="l.indice === selected()"
                   (mousemove)="selected.set(l.indice)" (click)="selected.set(l.indice); executar()">
                <span class="truncate">{{ l.comando.label }}</span>
                @if (l.indice === selected()) { <span class="text-ink-3">↵</span> }
                @else if (l.comando.hint) { <kbd class="text-2xs">{{ l.comando.hint }}</kbd> }
              </div>
            }
          } @empty {
            <div class="px-2 py-3 text-sm text-ink-3" role="option" aria-selected="false" aria-disabled="true">{{ T('nenhum') }}</div>
          }
        </div>
      </div>
    </div>
  `,
})
export class PaletteComponent implements AfterViewInit {
  protected readonly T = T;
  readonly commands = input<PaletteCommand[]>([]);
  readonly run = output<string>();
  readonly dismiss = output<void>();
  protected readonly query = signal('');
  protected readonly selected = signal(0);
  protected readonly filtrados = computed(() => filtrarComandos(this.commands(), this.query()));
  protected readonly linhas = computed(() => linhasDaPaleta(this.filtrados()));
  private readonly busca = viewChild.required<ElementRef<HTMLInputElement>>('busca');

  ngAfterViewInit(): void {
    this.busca().nativeElement.focus();
  }

  protected mudarBusca(texto: string): void {
    this.query.set(texto);
    this.selected.set(0);
  }

  protected tecla(e: KeyboardEvent): void {
    const n = this.filtrados().length;
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      if (n) this.selected.update((i) => (i + (e.key === 'ArrowDown' ? 1 : n - 1)) % n);
    } else if (e.key === 'Enter') {
      e.preventDefault();
      this.executar();
    } else if (e.key === 'Escape') {
      this.dismiss.emit();
    }
  }

  protected executar(): void {
    const c = this.filtrados()[this.selected()];
    if (c) this.run.emit(c.id);
  }
}

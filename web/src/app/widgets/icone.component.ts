import { ChangeDetectionStrategy, Component, computed, input } from '@angular/core';

// Line icons on a 16 x 16 grid, drawn in the current text colour.
const DESENHOS: Record<string, string[]> = {
  'check-circulo': ['M8 1.75a6.25 6.25 0 1 0 0 12.5 6.25 6.25 0 0 0 0-12.5z', 'M5.25 8.25l1.9 1.9 3.6-4.1'],
  info: ['M8 1.75a6.25 6.25 0 1 0 0 12.5 6.25 6.25 0 0 0 0-12.5z', 'M8 7.25v4', 'M8 4.9v.1'],
  triangulo: ['M8 2.25l6.25 11H1.75z', 'M8 6.5v3.25', 'M8 11.5v.1'],
  octogono: ['M5.4 1.75h5.2l3.65 3.65v5.2l-3.65 3.65H5.4l-3.65-3.65V5.4z', 'M6 6l4 4M10 6l-4 4'],
  carregando: ['M8 1.75a6.25 6.25 0 1 0 6.25 6.25'],
  x: ['M4 4l8 8M12 4l-8 8'],
  plus: ['M8 3v10M3 8h10'],
  pasta: ['M1.75 4.25c0-.55.45-1 1-1h3.5l1.5 1.5h5.5c.55 0 1 .45 1 1v6.5c0 .55-.45 1-1 1H2.75c-.55 0-1-.45-1-1z'],
  codigo: ['M5.5 4.5L2 8l3.5 3.5', 'M10.5 4.5L14 8l-3.5 3.5'],
  grafico: ['M2.5 13.5h11', 'M4.5 11V8', 'M8 11V4.5', 'M11.5 11V6.5'],
  comando: ['M5.5 2.5a2 2 0 1 0 0 4h5a2 2 0 1 0-2-2v7a2 2 0 1 0 2-2h-5a2 2 0 1 0 2 2v-7a2 2 0 0 0-2-2z'],
  relogio: ['M8 1.75a6.25 6.25 0 1 0 0 12.5 6.25 6.25 0 0 0 0-12.5z', 'M8 4.5V8l2.25 1.5'],
  terminal: ['M2.25 2.75h11.5v10.5H2.25z', 'M4.75 6l2 2-2 2', 'M8.5 10.25h2.75'],
  minimizar: ['M3.5 8h9'],
  maximizar: ['M3.5 3.5h9v9h-9z'],
  restaurar: ['M3.5 5.5h7v7h-7z', 'M5.5 5.5v-2h7v7h-2'],
  'fechar-janela': ['M3.5 3.5l9 9M12.5 3.5l-9 9'],
  microfone: ['M8 1.75a2.25 2.25 0 0 0-2.25 2.25v4a2.25 2.25 0 0 0 4.5 0V4A2.25 2.25 0 0 0 8 1.75z', 'M3.75 7.5a4.25 4.25 0 0 0 8.5 0', 'M8 11.75v2.5'],
  sino: ['M4 11V7a4 4 0 1 1 8 0v4l1.25 1.25H2.75z', 'M6.5 13.75a1.5 1.5 0 0 0 3 0'],
  'lateral-abrir': ['M2.25 2.75h11.5v10.5H2.25z', 'M6 2.75v10.5', 'M8.75 6.5L10.25 8l-1.5 1.5'],
  'lateral-recolher': ['M2.25 2.75h11.5v10.5H2.25z', 'M6 2.75v10.5', 'M10.25 6.5L8.75 8l1.5 1.5'],
  quadrado: ['M4.5 4.5h7v7h-7z'],
  atualizar: ['M8 2v8.5', 'M4.75 7.25L8 10.5l3.25-3.25', 'M2.75 13.5h10.5'],
};

@Component({
  selector: 'zd-icone',
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { class: 'inline-flex', 'aria-hidden': 'true' },
  template: `
    <svg [attr.width]="tamanho()" [attr.height]="tamanho()" viewBox="0 0 16 16" fill="none" stroke="currentColor"
         stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round" [class.animate-spin]="nome() === 'carregando'">
      @for (d of caminhos(); track $index) { <path [attr.d]="d" /> }
    </svg>
  `,
})
export class IconeComponent {
  readonly nome = input.required<string>();
  readonly tamanho = input(16);
  protected readonly caminhos = computed(() => DESENHOS[this.nome()] ?? []);
}

import { ChangeDetectionStrategy, Component, computed, input } from '@angular/core';

interface Desenho { nome: string; paths?: string[]; preenchidos?: string[]; circulo?: number; ponto?: boolean; quadrado?: boolean }

const POR_ESTADO: Record<string, Desenho> = {};
const definir = (estados: string[], d: Desenho) => estados.forEach((e) => (POR_ESTADO[e] = d));
definir(['pronta', 'aprovada', 'integrada'], { nome: 'feito', paths: ['M3.5 8.5l3 3 6-7'] });
definir(['trabalhando'], { nome: 'trabalhando', ponto: true });
definir(['esperando_voce', 'conflito_nas_dependencias'], { nome: 'pede-voce', circulo: 5.5, paths: ['M8 5v3.5M8 10.9v.1'] });
definir(['aguardando', 'na_fila'], { nome: 'fila', circulo: 4.5 });
definir(['preparando', 'testando'], { nome: 'meio', circulo: 4.5, preenchidos: ['M8 3.5a4.5 4.5 0 0 1 0 9z'] });
definir(['falhou', 'preparo_falhou'], { nome: 'falha', paths: ['M4.5 4.5l7 7M11.5 4.5l-7 7'] });
definir(['bloqueada'], { nome: 'bloqueio', quadrado: true });
definir(['em_revisao'], { nome: 'revisao', paths: ['M8 2.5l5.5 5.5L8 13.5 2.5 8z'] });
definir(['descartada'], { nome: 'fora', paths: ['M4 8h8'] });
definir(['pausada_por_uso'], { nome: 'pausa', paths: ['M6 4.5v7M10 4.5v7'] });

/** One icon per task state; it takes the container's text colour. */
@Component({
  selector: 'zd-icone-estado',
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { class: 'inline-block shrink-0 relative top-[2px]', 'aria-hidden': 'true', '[attr.data-icone]': 'desenho()?.nome ?? ""' },
  template: `
    <svg width="14" height="14" viewBox="0 0 16 16" fill="none" stroke="currentColor" stroke-width="1.5"
         stroke-linecap="round" stroke-linejoin="round">
      @if (desenho(); as d) {
        @if (d.circulo) { <circle cx="8" cy="8" [attr.r]="d.circulo" /> }
        @if (d.ponto) { <circle cx="8" cy="8" r="3.5" fill="currentColor" stroke="none" /> }
        @if (d.quadrado) { <rect x="4" y="4" width="8" height="8" rx="1.5" fill="currentColor" stroke="none" /> }
        @for (p of d.paths ?? []; track $index) { <path [attr.d]="p" /> }
        @for (p of d.preenchidos ?? []; track $index) { <path [attr.d]="p" fill="currentColor" /> }
      }
    </svg>
  `,
})
export class IconeEstadoComponent {
  readonly estado = input.required<string>();
  protected readonly desenho = computed(() => POR_ESTADO[this.estado()] ?? null);
}

import { ChangeDetectionStrategy, Component, computed, effect, ElementRef, input, OnDestroy, viewChild } from '@angular/core';
import { BarController, BarElement, CategoryScale, Chart, Legend, LinearScale, Tooltip } from 'chart.js';
import type { RelatorioUso } from '../ipc/tipos';
import { criarPintor, resolveCssColor } from '../terminais/tema';
import { configurarGrafico, CORES_DO_TEMA, CoresGrafico, resumoGrafico, VistaGrafico } from './grafico';
import type { Moeda } from '../i18n/formatar';

// Only what a bar chart needs, so the rest of the library stays out of the bundle.
Chart.register(BarController, BarElement, CategoryScale, LinearScale, Tooltip, Legend);

function coresResolvidas(): CoresGrafico {
  const pintor = criarPintor();
  const cores = {} as CoresGrafico;
  for (const [chave, expressao] of Object.entries(CORES_DO_TEMA)) cores[chave as keyof CoresGrafico] = resolveCssColor(expressao, pintor);
  return cores;
}

/** The report drawn as bars; rebuilt whenever the report, view, grouping or currency changes. */
@Component({
  selector: 'zd-grafico-uso',
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { class: 'relative block' },
  template: `<canvas #tela role="img" data-grafico-uso [attr.aria-label]="resumo()"></canvas>`,
})
export class GraficoUsoComponent implements OnDestroy {
  readonly rel = input.required<RelatorioUso>();
  readonly vista = input<VistaGrafico>('custo');
  readonly agrupar = input('projeto');
  /** The grouping's words, as the summary reads them ("por projeto"). */
  readonly agrupamento = input('');
  readonly moeda = input<Moeda>('usd');

  private readonly tela = viewChild.required<ElementRef<HTMLCanvasElement>>('tela');
  private grafico: Chart<'bar', number[], string> | null = null;
  private cores: CoresGrafico | null = null;
  protected readonly resumo = computed(() => resumoGrafico(this.rel(), this.vista(), this.agrupamento(), this.moeda()));

  constructor() {
    effect(() => {
      const config = configurarGrafico(this.rel(), this.vista(), this.agrupar(), this.moeda(), (this.cores ??= coresResolvidas()));
      this.grafico?.destroy();
      this.grafico = new Chart(this.tela().nativeElement, config);
    });
  }

  ngOnDestroy(): void {
    this.grafico?.destroy();
  }
}

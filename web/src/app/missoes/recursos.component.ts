import { ChangeDetectionStrategy, Component, input } from '@angular/core';
import type { RecursoView } from '../ipc/tipos';
import { filaDoRecurso, usoLongo } from './aviso-geral';
import { duracaoTexto, quemUsa } from './rotulos';
import { textoMissao as T } from './textos-missao';

let instancias = 0;

@Component({
  selector: 'zd-recursos',
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { class: 'block' },
  template: `
    @if (recursos().length) {
      <section class="border-t border-rule px-2 py-1.5 text-xs" [attr.aria-labelledby]="uid">
        <h3 [id]="uid" class="mb-1 font-medium">{{ T('recursos') }}</h3>
        <ul class="grid grid-cols-[auto_1fr] gap-x-2 gap-y-0.5">
          @for (r of recursos(); track r.nome) {
            @let longo = usoLongo(r, agora());
            <li class="contents" [attr.data-longo]="longo ? 'true' : null">
              <span class="font-mono">{{ r.nome }}</span>
              @if (r.usando; as u) {
                <span class="flex items-center gap-1" [class.text-state-waiting]="longo" [title]="u.comando">
                  <svg width="12" height="12" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" aria-hidden="true">
                    <circle cx="12" cy="12" r="9" /><path d="M12 7v5l3 2" /></svg>
                  {{ T('recursoUso', { quem: quemUsa(u.missao, u.tarefa, missao()), tempo: duracaoTexto(agora() - u.desde) }) }}
                  @if (longo) { <span class="sr-only">{{ T('usoLongo') }}</span> }
                </span>
              } @else {
                <span class="text-ink-3">{{ T('recursoLivre') }}</span>
              }
              @if (r.fila.length) { <span></span><span class="text-ink-2">{{ T('recursoFila', { lista: filaDoRecurso(r, missao()) }) }}</span> }
            </li>
          }
        </ul>
      </section>
    }
  `,
})
export class RecursosComponent {
  protected readonly T = T;
  protected readonly uid = `recursos-${++instancias}`;
  protected readonly usoLongo = usoLongo;
  protected readonly quemUsa = quemUsa;
  protected readonly duracaoTexto = duracaoTexto;
  protected readonly filaDoRecurso = filaDoRecurso;
  readonly recursos = input<RecursoView[]>([]);
  readonly agora = input(Math.floor(Date.now() / 1000));
  readonly missao = input<number | null>(null);
}

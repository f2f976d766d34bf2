import { afterNextRender, ChangeDetectionStrategy, Component, computed, ElementRef, inject, Injector, input, output, signal } from '@angular/core';
import { mesmoNome, tipoPersonalizado } from '../ajudantes/tipos-tarefa';
import type { MaestroConfigView, Recurso, TaskView } from '../ipc/tipos';
import { EsforcoSelComponent } from '../widgets/esforco-sel.component';
import { ModeloSelComponent } from '../widgets/modelo-sel.component';
import { ToastService } from '../widgets/toast.service';
import { ESTILOS } from './estilos';
import {
  acrescentarRecurso, devolver, escolherTipo, mover, mudarRecurso, MudancaRecurso, nomeAnexo, novaTarefa, numerar, opcoesTipo, remover,
  removerRecurso, resumoExecucao, tiposDoPlano, validarPlano,
} from './plano';
import { AGENTES_MISSAO } from './rotulos';
import { textoMissao as T } from './textos-missao';

let instancias = 0;

@Component({
  selector: 'zd-plan-editor',
  imports: [ModeloSelComponent, EsforcoSelComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { class: 'flex h-full min-h-0 flex-col gap-2 p-3 text-xs' },
  template: `
    <section class="flex shrink-0 flex-col gap-1">
      <h3 class="font-medium">{{ T('recursos') }}</h3>
      <p class="text-ink-3">{{ T('recursosAjuda') }}</p>
      @for (r of recursos(); track $index; let i = $index) {
        <div class="flex flex-wrap items-center gap-1.5">
          <input [class]="S.campo" class="w-40 font-mono" maxlength="40" pattern="[a-z0-9-]+" spellcheck="false" [attr.aria-label]="T('recursoNome')"
                 [class.border-destructive]="errosRecurso()[i]" [attr.aria-invalid]="!!errosRecurso()[i]"
                 [attr.aria-describedby]="errosRecurso()[i] ? uid + '-erro-nome-' + i : null" [value]="r.nome"
                 (input)="mudarRecurso(i, { nome: $any($event.target).value })" (blur)="restaurar($any($event.target), i, 'nome')" />
          <input [class]="S.campo" class="min-w-40 flex-1" data-ditado [placeholder]="T('recursoDescricao')" [attr.aria-label]="T('recursoDescricao')"
                 [value]="r.descricao" (input)="mudarRecurso(i, { descricao: $any($event.target).value })" />
          <input [class]="S.campo" class="w-20" type="number" min="1" step="1" [title]="T('recursoSimultaneas')" [attr.aria-label]="T('recursoSimultaneas')"
                 [class.border-destructive]="errosSim()[i]" [attr.aria-invalid]="!!errosSim()[i]"
                 [attr.aria-describedby]="errosSim()[i] ? uid + '-erro-simultaneas-' + i : null" [value]="r.simultaneas"
                 (input)="mudarRecurso(i, { simultaneas: $any($event.target).value })" (blur)="restaurar($any($event.target), i, 'simultaneas')" />
          <button type="button" [class]="S.fantasma" [attr.aria-label]="T('removerRecurso', { nome: r.nome })" (click)="tirarRecurso(i)">×</button>
          @if (errosRecurso()[i]; as e) { <p role="alert" class="w-full text-destructive" [id]="uid + '-erro-nome-' + i">{{ e }}</p> }
          @if (errosSim()[i]; as e) { <p role="alert" class="w-full text-destructive" [id]="uid + '-erro-simultaneas-' + i">{{ e }}</p> }
        </div>
      }
      <button type="button" [class]="S.fantasma" class="self-start" data-adicionar-recurso (click)="novoRecurso()">{{ T('adicionarRecurso') }}</button>
    </section>

    <ol class="flex min-h-0 flex-1 flex-col gap-1.5 overflow-auto">
      @for (t of tasks(); track t.id; let i = $index, primeiro = $first, ultimo = $last) {
        @let aberta = abertas().has(t.id);
        <li class="rounded-md border bg-card p-1.5" [class]="alvo() === i ? 'border-ring' : 'border-rule'"
            (dragover)="$event.preventDefault(); alvo.set(i)" (dragleave)="alvo.set(null)" (drop)="$event.preventDefault(); soltar(i)">
          <div class="flex flex-wrap items-center gap-1.5">
            <span class="cursor-grab select-none text-ink-3" aria-hidden="true" draggable="true" [title]="T('arrasteReordenar')"
                  (dragstart)="pegar($event, i, t.id)" (dragend)="arrastando = null; alvo.set(null)">⋮⋮</span>
            <button type="button" class="foco w-4" [attr.aria-expanded]="aberta"
                    [attr.aria-label]="aberta ? T('recolherTarefa', { id: t.id }) : T('expandirTarefa', { id: t.id })"
                    (click)="alternar(t.id)">{{ aberta ? '▾' : '▸' }}</button>
            <span class="min-w-[2ch] text-right font-mono text-ink-3">{{ t.id }}</span>
            <input [class]="S.campo" class="min-w-32 flex-1" data-ditado [placeholder]="T('tituloDaTarefa')"
                   [attr.aria-label]="T('tituloDaTarefaId', { id: t.id })" [value]="t.titulo" (input)="mudar(i, { titulo: $any($event.target).value })" />
            <select [class]="S.campo" class="w-36" [attr.aria-label]="T('agenteDaTarefa', { id: t.id })"
                    (change)="mudar(i, { agente: $any($event.target).value, modelo: null, esforco: null })">
              @for (a of agentes; track a.kind) { <option [value]="a.kind" [selected]="a.kind === t.agente">{{ a.label }}</option> }
            </select>
            @for (d of t.depende_de; track d) {
              <span class="inline-flex items-center gap-0.5 rounded bg-muted px-1 font-mono">#{{ d }}
                <button type="button" class="foco text-ink-3" [attr.aria-label]="T('tirarDependencia', { dep: d, id: t.id })"
                        (click)="mudar(i, { depende_de: semDep(t, d) })">×</button></span>
            }
            @if (candidatas(t).length) {
              <select [class]="S.campo" class="w-20" [attr.aria-label]="T('acrescentarDependencia', { id: t.id })" (change)="acrescentarDep(i, $any($event.target))">
                <option value="" selected>{{ T('maisDep') }}</option>
                @for (c of candidatas(t); track c) { <option [value]="c">#{{ c }}</option> }
              </select>
            }
            <button type="button" [class]="S.fantasma" [disabled]="primeiro" [attr.aria-label]="T('moverCima', { id: t.id })"
                    [attr.data-mover]="'cima-' + t.id" (click)="moverPara(i, i - 1)">↑</button>
            <button type="button" [class]="S.fantasma" [disabled]="ultimo" [attr.aria-label]="T('moverBaixo', { id: t.id })"
                    [attr.data-mover]="'baixo-' + t.id" (click)="moverPara(i, i + 1)">↓</button>
            <button type="button" [class]="S.fantasma" [attr.aria-label]="T('removerTarefa', { id: t.id })" (click)="tirar(i)">×</button>
          </div>
          <div class="ml-14 mt-1 grid grid-cols-3 gap-1.5 [&>*]:max-w-44">
            <select [class]="S.campo" [attr.aria-label]="T('tipoDaTarefa', { id: t.id })" (change)="mudarTipo(i, $any($event.target).value)">
              <option value="" [selected]="!t.tipo">{{ T('semTipo') }}</option>
              @for (nome of opcoesTipo(t, tipos()); track nome) {
                @let proprio = !!t.tipo && mesmoNome(nome, t.tipo);
                <option [value]="nome" [selected]="proprio">{{ nome }}{{ proprio && personalizado(t) ? T('personalizado') : '' }}</option>
              }
            </select>
            <zd-modelo-sel [rotulo]="T('modeloDaTarefa', { id: t.id })" [catalogo]="config()?.catalogo?.[t.agente] ?? []" [valor]="t.modelo ?? null"
                           [lidoEm]="config()?.catalogo_lido_em ?? null" (mudou)="mudar(i, { modelo: $event })" />
            <zd-esforco-sel [rotulo]="T('esforcoDaTarefa', { id: t.id })" [aceita]="config()?.aceita_esforco?.[t.agente] ?? true"
                            [valor]="t.esforco ?? null" (mudou)="mudar(i, { esforco: $event })" />
          </div>
          @if (recursos().length) {
            <div role="group" class="ml-14 mt-1 flex flex-wrap gap-1" [attr.aria-label]="T('recursosDaTarefa', { id: t.id })">
              @for (r of recursos(); track r.nome) {
                @let usa = !!t.recursos?.includes(r.nome);
                <button type="button" class="foco rounded border px-1 font-mono text-2xs" [class]="usa ? 'border-solid border-ring bg-accent' : 'border-dashed border-rule'"
                        [attr.aria-pressed]="usa" [attr.aria-label]="T('usaRecurso', { nome: r.nome })" (click)="alternarRecurso(i, r.nome)">{{ r.nome }}</button>
              }
            </div>
          }
          @if (aberta) {
            <div class="ml-14 mt-1 flex flex-col gap-1">
              <label class="flex flex-col gap-0.5">{{ T('descricao') }}
                <textarea rows="4" [class]="S.area" data-ditado [value]="t.descricao" (input)="mudar(i, { descricao: $any($event.target).value })"></textarea></label>
              <label class="flex flex-col gap-0.5">{{ T('areaLabel') }}
                <textarea rows="2" [class]="S.area" class="font-mono" [value]="t.area.join('\\n')"
                          (input)="mudar(i, { area: $any($event.target).value.split('\\n') })"></textarea></label>
              <label class="flex flex-col gap-0.5">{{ T('comandoAceite') }}
                <input [class]="S.campo" class="font-mono" [placeholder]="T('exemploNpmTest')" [value]="t.aceite ?? ''"
                       (input)="mudar(i, { aceite: $any($event.target).value || null })" /></label>
              @if (anexosMissao().length) {
                <fieldset class="rounded border border-rule p-1.5"><legend>{{ T('anexos') }}</legend>
                  @for (c of anexosMissao(); track c) {
                    <label class="flex items-center gap-1">
                      <input type="checkbox" [checked]="!!t.anexos?.includes(c)" [attr.aria-label]="T('anexoNaTarefa', { nome: nomeAnexo(c), id: t.id })"
                             (change)="alternarAnexo(i, c, $any($event.target).checked)" />{{ nomeAnexo(c) }}</label>
                  }
                </fieldset>
              }
            </div>
          }
        </li>
      }
    </ol>
    <p class="sr-only" aria-live="polite">{{ anuncio() }}</p>
    <button type="button" [class]="S.fantasma" class="self-start" (click)="acrescentar()">{{ T('maisTarefa') }}</button>
    <label class="flex shrink-0 items-center gap-2">{{ T('aceiteFinal') }}
      <input [class]="S.campo" class="flex-1 font-mono" spellcheck="false" [placeholder]="T('phAceiteFinalPlano')" [attr.aria-label]="T('aceiteFinal')"
             [value]="aceiteFinal() ?? ''" (input)="saveAceiteFinal.emit($any($event.target).value)" /></label>
    <footer class="flex shrink-0 flex-wrap items-center gap-2 border-t border-rule pt-2">
      @if (motivo(); as m) { <p role="alert" class="min-w-0 flex-1 truncate text-destructive" [title]="m">{{ m }}</p> }
      @else { <p class="min-w-0 flex-1 truncate text-ink-2">{{ resumo() }}</p> }
      <input [class]="S.campo" class="w-64" data-ditado [placeholder]="T('phComentarioMaestro')" [attr.aria-label]="T('comentarioMaestro')"
             [value]="comentario()" (input)="comentario.set($any($event.target).value)" />
      <button type="button" [class]="S.contorno" [disabled]="busy()" [attr.aria-busy]="busy()" (click)="replan.emit(comentario().trim())">
        {{ T('pedirOutroPlano') }}</button>
      <button type="button" [class]="S.primario" [disabled]="!!motivo() || busy()" [attr.aria-busy]="busy()" (click)="execute.emit()">
        {{ T('executarPlano') }}</button>
    </footer>
  `,
})
export class PlanEditorComponent {
  protected readonly T = T;
  protected readonly S = ESTILOS;
  protected readonly agentes = AGENTES_MISSAO;
  protected readonly opcoesTipo = opcoesTipo;
  protected readonly mesmoNome = mesmoNome;
  protected readonly nomeAnexo = nomeAnexo;
  protected readonly uid = `pe${++instancias}`;
  private readonly toasts = inject(ToastService);
  private readonly el = inject<ElementRef<HTMLElement>>(ElementRef);
  private readonly injector = inject(Injector);

  readonly tasks = input.required<TaskView[]>();
  readonly error = input<string | null>(null);
  readonly anexosMissao = input<string[]>([]);
  readonly busy = input(false);
  readonly aceiteFinal = input<string | null>(null);
  readonly config = input<MaestroConfigView | null>(null);
  readonly recursos = input<Recurso[]>([]);
  readonly save = output<TaskView[]>();
  readonly saveRecursos = output<Recurso[]>();
  readonly saveAceiteFinal = output<string>();
  readonly replan = output<string>();
  readonly execute = output<void>();

  protected readonly comentario = signal('');
  protected readonly alvo = signal<number | null>(null);
  protected arrastando: number | null = null;
  protected readonly anuncio = signal('');
  protected readonly abertas = signal(new Set<number>());
  protected readonly errosRecurso = signal<Record<number, string>>({});
  protected readonly errosSim = signal<Record<number, string>>({});

  protected readonly tipos = computed(() => tiposDoPlano(this.config()));
  protected readonly motivo = computed(() => this.error() ?? validarPlano(this.tasks()));
  protected readonly resumo = computed(() => resumoExecucao(this.tasks()));

  private emitir(lista: TaskView[]): void {
    this.save.emit(numerar(lista));
  }

  protected mudar(i: number, campos: Partial<TaskView>): void {
    this.emitir(this.tasks().map((t, j) => (j === i ? { ...t, ...campos } : t)));
  }

  protected mudarTipo(i: number, nome: string): void {
    this.emitir(this.tasks().map((t, j) => (j === i ? escolherTipo(t, nome, this.tipos()) : t)));
  }

  protected personalizado(t: TaskView): boolean {
    return tipoPersonalizado(t, this.tipos());
  }

  protected semDep(t: TaskView, d: number): number[] {
    return t.depende_de.filter((x) => x !== d);
  }

  protected candidatas(t: TaskView): number[] {
    return this.tasks().map((x) => x.id).filter((id) => id !== t.id && !t.depende_de.includes(id));
  }

  protected acrescentarDep(i: number, select: HTMLSelectElement): void {
    const id = Number(select.value);
    select.value = '';
    if (id) this.mudar(i, { depende_de: [...this.tasks()[i].depende_de, id] });
  }

  protected alternar(id: number): void {
    this.abertas.update((s) => {
      const n = new Set(s);
      if (!n.delete(id)) n.add(id);
      return n;
    });
  }

  protected alternarRecurso(i: number, nome: string): void {
    const atuais = this.tasks()[i].recursos ?? [];
    this.mudar(i, { recursos: atuais.includes(nome) ? atuais.filter((n) => n !== nome) : [...atuais, nome] });
  }

  protected alternarAnexo(i: number, caminho: string, marcado: boolean): void {
    const atuais = this.tasks()[i].anexos ?? [];
    this.mudar(i, { anexos: marcado ? [...atuais, caminho] : atuais.filter((c) => c !== caminho) });
  }

  protected acrescentar(): void {
    this.emitir([...this.tasks(), novaTarefa(this.tasks())]);
  }

  protected tirar(i: number): void {
    const { lista, removida } = remover(this.tasks(), i);
    this.emitir(lista);
    this.toasts.mostrar(T('tarefaRemovida', { id: removida.tarefa.id }), {
      acao: {
        rotulo: T('desfazer'),
        executar: () => {
          const volta = devolver(this.tasks(), removida);
          if (volta) this.emitir(volta);
        },
      },
    });
  }

  /** Repeated presses keep moving the same task: the focus follows it to its arrow. */
  protected moverPara(de: number, para: number): void {
    const lista = mover(this.tasks(), de, para);
    if (!lista) return;
    const id = lista[para].id;
    this.anuncio.set(T('anuncioPosicao', { id, pos: para + 1, total: lista.length }));
    this.emitir(lista);
    const mesmo = para < de ? 'cima' : 'baixo';
    const outro = para < de ? 'baixo' : 'cima';
    afterNextRender(() => {
      const achar = (dir: string) => this.el.nativeElement.querySelector<HTMLButtonElement>(`[data-mover="${dir}-${id}"]`);
      const botao = achar(mesmo);
      (botao && !botao.disabled ? botao : achar(outro))?.focus();
    }, { injector: this.injector });
  }

  protected pegar(e: DragEvent, i: number, id: number): void {
    this.arrastando = i;
    e.dataTransfer?.setData('text/plain', String(id));
    if (e.dataTransfer) e.dataTransfer.effectAllowed = 'move';
  }

  protected soltar(i: number): void {
    this.alvo.set(null);
    if (this.arrastando !== null) this.moverPara(this.arrastando, i);
  }

  // ---- resources ----

  protected mudarRecurso(i: number, mudanca: MudancaRecurso): void {
    const r = mudarRecurso(this.recursos(), this.tasks(), i, mudanca);
    if ('erroNome' in r) {
      this.errosRecurso.update((m) => ({ ...m, [i]: r.erroNome }));
      return;
    }
    if ('erroSim' in r) {
      this.errosSim.update((m) => ({ ...m, [i]: r.erroSim }));
      return;
    }
    this.errosRecurso.update(({ [i]: _, ...resto }) => resto);
    if ('simultaneas' in mudanca) this.errosSim.update(({ [i]: _, ...resto }) => resto);
    this.saveRecursos.emit(r.recursos);
    if (r.tarefas) this.emitir(r.tarefas);
  }

  /** A field left with a refused value shows the stored one again. */
  protected restaurar(campo: HTMLInputElement, i: number, qual: 'nome' | 'simultaneas'): void {
    const erros = qual === 'nome' ? this.errosRecurso : this.errosSim;
    if (!erros()[i]) return;
    campo.value = String(this.recursos()[i]?.[qual] ?? '');
    erros.update(({ [i]: _, ...resto }) => resto);
  }

  protected novoRecurso(): void {
    this.errosRecurso.set({});
    this.errosSim.set({});
    this.saveRecursos.emit(acrescentarRecurso(this.recursos()));
  }

  protected tirarRecurso(i: number): void {
    this.errosRecurso.set({});
    this.errosSim.set({});
    const r = removerRecurso(this.recursos(), this.tasks(), i);
    this.saveRecursos.emit(r.recursos);
    this.emitir(r.tarefas);
    afterNextRender(() => this.el.nativeElement.querySelector<HTMLElement>('[data-adicionar-recurso]')?.focus(), { injector: this.injector });
  }
}

import { ChangeDetectionStrategy, Component, input, output, signal } from '@angular/core';
import { OPCOES_AGENTE } from '../ajudantes/agentes';
import { formatarDinheiro } from '../i18n/formatar';
import type { AgentKind, RecursoView, TaskView } from '../ipc/tipos';
import { ConfirmComponent } from '../widgets/confirm.component';
import { IconeEstadoComponent } from '../widgets/icone-estado.component';
import { COR_RESULTADO, ESTILOS } from './estilos';
import { acoes, horaReinicio, outros, rotuloAgente, rotuloTarefa, seloAceite, textoPausa } from './rotulos';
import { textoMissao as T } from './textos-missao';

const COR_ICONE: Record<string, string> = {
  trabalhando: 'text-state-working', testando: 'text-state-working', preparando: 'text-state-working',
  esperando_voce: 'text-state-waiting', conflito_nas_dependencias: 'text-state-waiting', em_revisao: 'text-state-waiting',
  pausada_por_uso: 'text-state-waiting', pronta: 'text-state-idle', aprovada: 'text-state-idle', integrada: 'text-state-idle',
  falhou: 'text-destructive', preparo_falhou: 'text-destructive', bloqueada: 'text-destructive',
};
const COR_TEXTO: Record<string, string> = {
  trabalhando: 'text-state-working', testando: 'text-state-working', esperando_voce: 'text-state-waiting',
  conflito_nas_dependencias: 'text-state-waiting', em_revisao: 'text-state-waiting', pausada_por_uso: 'text-state-waiting',
  falhou: 'text-destructive', preparo_falhou: 'text-destructive',
};
const AGENTE_RODANDO = new Set(['trabalhando', 'esperando_voce']);

@Component({
  selector: 'zd-task-list',
  imports: [IconeEstadoComponent, ConfirmComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { class: 'block min-h-0 overflow-auto' },
  template: `
    <ul [attr.aria-label]="T('tarefas')" class="flex flex-col">
      @for (t of tasks(); track t.id) {
        @let atual = t.id === selected();
        <li [attr.data-estado]="t.estado" [attr.aria-current]="atual ? 'true' : null" [class.bg-surface-2]="atual">
          <button type="button" class="foco grid w-full grid-cols-[calc(var(--spacing)*4)_1fr_auto_auto] items-baseline gap-x-1.5 px-2 py-1 text-left text-xs"
                  (click)="select.emit(t.id)">
            <span [class]="COR_ICONE[t.estado] || 'text-ink-3'"><zd-icone-estado [estado]="t.estado" /></span>
            <span class="truncate" [class.line-through]="t.estado === 'descartada'" [class.text-ink-3]="t.estado === 'descartada'">
              <span class="font-mono text-ink-3">#{{ t.id }}</span> {{ t.titulo }}</span>
            <span class="whitespace-nowrap text-ink-3">{{ agente(t.agente) }}</span>
            <span class="font-mono text-2xs text-ink-3">{{ custos()[t.id] !== undefined ? usd(custos()[t.id]) : '' }}</span>
            @let estado = rotulo(t);
            <span class="col-span-3 col-start-2 truncate" [class]="COR_TEXTO[t.estado] || 'text-ink-2'" [title]="estado">{{ estado }}</span>
            @if (selo(t); as s) {
              <span class="col-span-3 col-start-2 font-mono text-2xs" [class]="COR_RESULTADO[t.aceite_resultado ?? ''] || 'text-ink-3'"
                    [attr.data-resultado]="t.aceite_resultado">{{ s }}</span>
            }
          </button>
          @if (atual) {
            <div class="flex flex-col gap-1.5 pb-2 pl-8 pr-2 text-xs">
              @if (t.nota) {
                <div role="group" [attr.aria-label]="T('notaDoAgente')">
                  @if (t.nota_em) { <time class="font-mono text-2xs text-ink-3" [attr.datetime]="iso(t.nota_em)">{{ hora(t.nota_em) }}</time> }
                  {{ t.nota }}
                </div>
              }
              @if (t.resumo) { <p tabindex="0" [class]="S.nota" class="foco">{{ t.resumo }}</p> }
              @if (t.estado === 'pausada_por_uso' && t.pausa_uso; as p) {
                <p class="text-state-waiting">{{ pausa(p) }}</p>
                <div class="flex flex-wrap items-center gap-1">
                  <button type="button" [class]="S.contorno" (click)="seguirUso.emit(t.id)">{{ T('seguirAssimMesmo') }}</button>
                  @if (p.sugestao) {
                    <button type="button" [class]="S.contorno" (click)="trocarAgente.emit({ task: t.id, agente: p.sugestao })">
                      {{ T('trocarPara', { agente: agente(p.sugestao) }) }}</button>
                  }
                  @if (p.reinicia_em !== null) { <span class="text-ink-3">{{ T('esperarReinicio', { hora: reinicio(p.reinicia_em) }) }}</span> }
                </div>
              }
              @let a = acoes(t);
              @if (a.tentar || a.pronta || a.aceite || a.vscode) {
                <div class="flex flex-wrap items-center gap-1">
                  @if (a.tentar) {
                    <button type="button" [class]="S.contorno" (click)="pedir(t, null)">{{ T('tentarDeNovo') }}</button>
                    <select [class]="S.campo" [attr.aria-label]="T('tentarOutroAgente')" (change)="escolherOutro(t, $any($event.target))">
                      <option value="" selected>{{ T('outroAgente') }}</option>
                      @for (o of outros(t.agente); track o.kind) { <option [value]="o.kind">{{ o.label }}</option> }
                    </select>
                  }
                  @if (a.pronta) { <button type="button" [class]="S.contorno" (click)="markReady.emit(t.id)">{{ T('marcarPronta') }}</button> }
                  @if (a.aceite) { <button type="button" [class]="S.contorno" (click)="runAcceptance.emit(t.id)">{{ T('rodarAceite') }}</button> }
                  @if (a.vscode) { <button type="button" [class]="S.fantasma" (click)="openVscode.emit(t.id)">{{ T('abrirVscode') }}</button> }
                </div>
              }
            </div>
          }
        </li>
      }
    </ul>
    @if (confirmando(); as c) {
      <zd-confirm [title]="T('recomecarTitulo')" [message]="T('recomecarMensagem')" [confirmLabel]="T('recomecar')"
                  (confirm)="confirmar()" (cancel)="confirmando.set(null)" />
    }
  `,
})
export class TaskListComponent {
  protected readonly T = T;
  protected readonly S = ESTILOS;
  protected readonly COR_ICONE = COR_ICONE;
  protected readonly COR_TEXTO = COR_TEXTO;
  protected readonly COR_RESULTADO = COR_RESULTADO;
  protected readonly acoes = acoes;
  protected readonly outros = outros;
  protected readonly agente = rotuloAgente;
  protected readonly usd = formatarDinheiro;
  protected readonly selo = seloAceite;
  protected readonly pausa = textoPausa;
  protected readonly reinicio = horaReinicio;
  readonly tasks = input<TaskView[]>([]);
  readonly selected = input<number | null>(null);
  readonly custos = input<Record<number, number>>({});
  readonly recursos = input<RecursoView[]>([]);
  readonly missao = input<number | null>(null);
  readonly agora = input<number | null>(null);
  readonly select = output<number>();
  readonly retry = output<number>();
  readonly retryWith = output<{ task: number; agente: AgentKind }>();
  readonly markReady = output<number>();
  readonly openVscode = output<number>();
  readonly runAcceptance = output<number>();
  readonly seguirUso = output<number>();
  readonly trocarAgente = output<{ task: number; agente: AgentKind }>();
  readonly confirmando = signal<{ task: number; agente: AgentKind | null } | null>(null);

  protected rotulo(t: TaskView): string {
    if (!this.recursos().length && !t.esperando_recurso) return rotuloTarefa(t, this.tasks());
    return rotuloTarefa(t, this.tasks(), {
      recursos: this.recursos(), missao: this.missao(), agora: this.agora() ?? Math.floor(Date.now() / 1000),
    });
  }

  protected escolherOutro(t: TaskView, select: HTMLSelectElement): void {
    const agente = OPCOES_AGENTE.find((o) => o.kind === select.value)?.kind ?? null;
    select.value = '';
    if (agente) this.pedir(t, agente);
  }

  /** A running agent is stopped by a retry, so that asks first. */
  pedir(t: TaskView, agente: AgentKind | null): void {
    if (AGENTE_RODANDO.has(t.estado)) this.confirmando.set({ task: t.id, agente });
    else this.emitir(t.id, agente);
  }

  protected confirmar(): void {
    const c = this.confirmando();
    this.confirmando.set(null);
    if (c) this.emitir(c.task, c.agente);
  }

  private emitir(task: number, agente: AgentKind | null): void {
    if (agente) this.retryWith.emit({ task, agente });
    else this.retry.emit(task);
  }

  protected hora(s: number): string {
    return horaReinicio(s);
  }

  protected iso(s: number): string {
    return new Date(s * 1000).toISOString();
  }
}

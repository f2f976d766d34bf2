import { ChangeDetectionStrategy, Component, effect, inject, input, output, untracked } from '@angular/core';
import { IpcService } from '../ipc/ipc.service';
import type { MissionView, TaskView } from '../ipc/tipos';
import { PaneHistoryComponent } from '../terminais/pane-history.component';
import { TerminalComponent } from '../terminais/terminal.component';
import { TerminalsService } from '../terminais/terminals.service';
import { ConfirmComponent } from '../widgets/confirm.component';
import { AjusteFormComponent } from './ajuste-form.component';
import { DiffComponent } from './diff.component';
import { COR_RESULTADO, ESTILOS } from './estilos';
import { EstadoRevisao } from './revisao';
import { textoMissao as T } from './textos-missao';

@Component({
  selector: 'zd-review',
  imports: [AjusteFormComponent, DiffComponent, TerminalComponent, PaneHistoryComponent, ConfirmComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { class: 'flex h-full min-h-0 flex-col' },
  template: `
    @let t = task();
    <div role="group" [attr.aria-label]="T('ver')" class="flex h-8 shrink-0 items-center gap-1 border-b border-rule bg-card px-2">
      <button type="button" [class]="S.fantasma" [attr.aria-pressed]="r.vista() === 'terminal'" [class.bg-muted]="r.vista() === 'terminal'"
              (click)="r.vista.set('terminal')">{{ T('terminal') }}</button>
      <button type="button" [class]="S.fantasma" [attr.aria-pressed]="r.vista() === 'diff'" [class.bg-muted]="r.vista() === 'diff'"
              (click)="r.vista.set('diff')">{{ T('diff') }}</button>
      <span class="flex-1"></span>
      @if (r.selo()) {
        <span class="font-mono text-2xs" [class]="COR[t.aceite_resultado ?? ''] || 'text-ink-3'" [attr.data-resultado]="t.aceite_resultado">{{ r.selo() }}</span>
      }
    </div>
    <div class="min-h-0 flex-1 bg-term">
      @if (r.vista() === 'diff') {
        <zd-diff [fonte]="r.fonte()" [pasta]="t.worktree" (failed)="failed.emit($event)" />
      } @else if (t.painel && t.vivo) {
        <zd-terminal [pane]="t.painel" />
      } @else if (t.painel) {
        <zd-pane-history [pane]="t.painel" />
      }
    </div>
    @if (t.ajustes.length) {
      <section class="max-h-[25%] shrink-0 overflow-auto border-t border-rule px-3 py-2 text-xs" [attr.aria-label]="T('ajustesPedidos')">
        <h3 class="mb-1 font-medium">{{ T('ajustesPedidos') }}</h3>
        <ol class="list-decimal pl-5">@for (a of t.ajustes; track $index) { <li class="whitespace-pre-wrap">{{ a }}</li> }</ol>
      </section>
    }
    @if (r.ajustando()) {
      <zd-ajuste-form [placeholder]="T('oQueAgenteAjustar')" [ocupado]="r.ocupado.ativo()" [(texto)]="r.comentario"
                      (enviar)="r.enviarAjuste()" (cancelar)="r.ajustando.set(false)" />
    }
    @if (t.estado === 'em_revisao') {
      <label class="flex shrink-0 items-center gap-2 border-t border-rule px-3 py-1.5 text-xs">
        <span>{{ T('aceite') }}</span>
        <input [class]="S.campo" class="flex-1 font-mono" spellcheck="false" [placeholder]="T('phAceiteTarefa')"
               [attr.aria-label]="T('comandoDoAceite')" [value]="r.aceite()" (input)="r.aceite.set($any($event.target).value)" />
      </label>
    }
    <div class="flex shrink-0 flex-wrap items-center gap-2 border-t border-rule px-3 py-2">
      @let ocupado = r.ocupado.ativo();
      @if (t.estado === 'em_revisao') {
        <button type="button" [class]="S.primario" [disabled]="ocupado" [attr.aria-busy]="ocupado" (click)="r.aprovar()">{{ T('aprovar') }}</button>
        <button type="button" [class]="S.contorno" [disabled]="ocupado" (click)="r.abrirAjuste()">{{ T('pedirAjuste') }}</button>
        <button type="button" [class]="S.contorno" [disabled]="ocupado || !r.aceite().trim()" (click)="r.rodarAceite()">{{ T('rodarAceiteDeNovo') }}</button>
        <button type="button" [class]="S.fantasma" [disabled]="ocupado" (click)="r.descartar()">{{ T('descartar') }}</button>
      } @else if (t.estado === 'aprovada' && mission().estado === 'executando') {
        <button type="button" [class]="S.contorno" [disabled]="ocupado" [attr.aria-busy]="ocupado" (click)="r.desfazer()">{{ T('desfazerAprovacao') }}</button>
      }
      @if (t.worktree) {
        <button type="button" [class]="S.fantasma" class="ml-auto" (click)="r.vscode()">{{ T('abrirVscode') }}</button>
      }
    </div>
    @if (r.pergunta(); as p) {
      <zd-confirm [title]="p.titulo" [message]="p.mensagem" [confirmLabel]="p.rotulo" [danger]="!!p.perigo"
                  (confirm)="r.confirmar()" (cancel)="r.fecharPergunta()" />
    }
  `,
})
export class ReviewComponent {
  protected readonly T = T;
  protected readonly S = ESTILOS;
  protected readonly COR = COR_RESULTADO;
  private readonly terminais = inject(TerminalsService);
  readonly mission = input.required<MissionView>();
  readonly task = input.required<TaskView>();
  readonly changed = output<MissionView>();
  readonly failed = output<string>();
  readonly confirming = output<boolean>();
  readonly r = new EstadoRevisao(inject(IpcService), this.mission, this.task, {
    changed: (m) => this.changed.emit(m), failed: (e) => this.failed.emit(e), confirming: (b) => this.confirming.emit(b),
    reiniciarPainel: (p) => this.terminais.restart(p),
  });

  constructor() {
    effect(() => {
      this.task();
      untracked(() => this.r.aoMudarTarefa());
    });
  }
}

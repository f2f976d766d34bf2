import { ChangeDetectionStrategy, Component, effect, inject, input, output, untracked } from '@angular/core';
import { IpcService } from '../ipc/ipc.service';
import type { MissionView } from '../ipc/tipos';
import { PaneHistoryComponent } from '../terminais/pane-history.component';
import { TerminalComponent } from '../terminais/terminal.component';
import { TerminalsService } from '../terminais/terminals.service';
import { ConfirmComponent } from '../widgets/confirm.component';
import { EstadoConsolidacao } from './consolidacao';
import { AjusteFormComponent } from './ajuste-form.component';
import { DiffComponent } from './diff.component';
import { ESTILOS } from './estilos';
import { textoMissao as T } from './textos-missao';

const COR: Record<string, string> = {
  passou: 'text-state-idle', falhou: 'text-destructive', interrompido: 'text-destructive', nao_rodou: 'text-state-waiting',
};

@Component({
  selector: 'zd-consolidacao',
  imports: [AjusteFormComponent, DiffComponent, TerminalComponent, PaneHistoryComponent, ConfirmComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { class: 'flex h-full min-h-0 flex-col' },
  template: `
    @let m = mission();
    @let ocupado = c.ocupado.ativo();
    <header class="max-h-[30%] shrink-0 overflow-auto border-b border-rule bg-card px-3 py-2 text-xs">
      @if (m.estado === 'consolidando') {
        <p role="status" class="text-state-working">{{ T('consolidandoReticencias') }}</p>
      } @else if (m.estado === 'consolidacao_incompleta') {
        <p role="alert" class="text-destructive">{{ T('consolidacaoIncompletaMotivo', { motivo: m.consolidacao?.motivo ?? '' }) }}</p>
      } @else {
        <p class="font-mono" [class]="COR[c.resultado()]" [attr.data-resultado]="c.resultado()">{{ c.textoAceite() }}</p>
      }
      @if (m.consolidacao?.resumo; as resumo) { <p class="mt-1 whitespace-pre-wrap">{{ resumo }}</p> }
    </header>
    <div role="group" [attr.aria-label]="T('ver')" class="flex h-8 shrink-0 items-center gap-1 border-b border-rule bg-card px-2">
      <button type="button" [class]="S.fantasma" [attr.aria-pressed]="c.vista() === 'terminal'" [class.bg-muted]="c.vista() === 'terminal'"
              (click)="c.vista.set('terminal')">{{ T('terminal') }}</button>
      <button type="button" [class]="S.fantasma" [attr.aria-pressed]="c.vista() === 'diff'" [class.bg-muted]="c.vista() === 'diff'"
              (click)="c.vista.set('diff')">{{ T('diffContraBase') }}</button>
    </div>
    <div class="min-h-0 flex-1 bg-term">
      @if (c.vista() === 'diff') {
        <zd-diff [fonte]="c.fonte()" [pasta]="m.integracao?.worktree ?? null" (failed)="failed.emit($event)" />
      } @else if (m.painel_consolidacao && m.consolidacao_viva) {
        <zd-terminal [pane]="m.painel_consolidacao" />
      } @else if (m.painel_consolidacao) {
        <zd-pane-history [pane]="m.painel_consolidacao" />
      } @else {
        <p class="flex h-full items-center justify-center text-sm text-ink-3">{{ T('consolidacaoSemTerminal') }}</p>
      }
    </div>
    @if (c.ajustando()) {
      <zd-ajuste-form [placeholder]="T('oQueConsolidacaoAjustar')" [ocupado]="c.ocupado.ativo()" [(texto)]="c.comentario"
                      (enviar)="c.enviarAjuste()" (cancelar)="c.ajustando.set(false)" />
    }
    @if (m.estado === 'consolidada') {
      <label class="flex shrink-0 items-center gap-2 border-t border-rule px-3 py-1.5 text-xs">
        <span>{{ T('aceiteFinal') }}</span>
        <input [class]="S.campo" class="flex-1 font-mono" spellcheck="false" [placeholder]="T('phAceiteFinal')" [attr.aria-label]="T('aceiteFinal')"
               [value]="c.aceite()" (input)="c.aceite.set($any($event.target).value)" />
      </label>
    }
    @if (m.estado !== 'consolidando') {
      <div class="flex shrink-0 flex-wrap items-center gap-2 border-t border-rule px-3 py-2">
        @if (m.estado === 'consolidada') {
          @if (c.branches().length > 1) {
            <select [class]="S.campo" class="max-w-[200px]" [attr.aria-label]="T('destinoDoMerge')" [disabled]="ocupado"
                    (change)="c.escolherDestino($any($event.target).value)">
              @for (b of c.branches(); track b) { <option [value]="b" [selected]="b === m.base_branch">{{ b }}</option> }
            </select>
          }
          @if (c.criandoBranch()) {
            <input [class]="S.campo" class="w-[200px] font-mono" [placeholder]="T('phNovoBranch')" [attr.aria-label]="T('nomeNovoBranch')"
                   [value]="c.nomeBranch()" (input)="c.nomeBranch.set($any($event.target).value)"
                   (keydown.enter)="$event.preventDefault(); c.criarBranch()" (keydown.escape)="$event.stopPropagation(); c.criandoBranch.set(false)" />
            <button type="button" [class]="S.contorno" [disabled]="ocupado || !c.nomeBranch().trim()" (click)="c.criarBranch()">{{ T('criarBranch') }}</button>
            <button type="button" [class]="S.fantasma" (click)="c.criandoBranch.set(false)">{{ T('cancelar') }}</button>
          } @else {
            <button type="button" [class]="S.fantasma" [disabled]="ocupado" (click)="c.abrirNovoBranch()">{{ T('novoBranch') }}</button>
          }
          <button type="button" [class]="S.primario" [disabled]="ocupado" [attr.aria-busy]="ocupado" (click)="c.levar()">
            {{ T('levarPara', { base: c.base() }) }}</button>
        }
        <button type="button" [class]="S.contorno" [disabled]="ocupado" (click)="c.abrirAjuste()">{{ T('pedirAjuste') }}</button>
        @if (m.estado === 'consolidada') {
          <button type="button" [class]="S.contorno" [disabled]="ocupado || !c.aceite().trim()" (click)="c.rodarAceite()">
            {{ T('rodarAceiteFinalDeNovo') }}</button>
        }
        <button type="button" [class]="S.fantasma" [disabled]="ocupado" (click)="c.voltar()">{{ T('voltarRevisao') }}</button>
      </div>
    }
    @if (c.confirmandoLevar()) {
      <zd-confirm [title]="c.pergunta().titulo" [message]="c.pergunta().mensagem" [confirmLabel]="c.pergunta().rotulo"
                  (confirm)="c.confirmarLevar()" (cancel)="c.fecharPergunta()" />
    }
  `,
})
export class ConsolidacaoComponent {
  protected readonly T = T;
  protected readonly S = ESTILOS;
  protected readonly COR = COR;
  private readonly terminais = inject(TerminalsService);
  readonly mission = input.required<MissionView>();
  readonly changed = output<MissionView>();
  readonly failed = output<string>();
  readonly confirming = output<boolean>();
  readonly c = new EstadoConsolidacao(inject(IpcService), this.mission, {
    changed: (m) => this.changed.emit(m), failed: (e) => this.failed.emit(e), confirming: (b) => this.confirming.emit(b),
    reiniciarPainel: (p) => this.terminais.restart(p),
  });

  constructor() {
    effect(() => {
      this.mission();
      untracked(() => this.c.aoMudarMissao());
    });
  }
}

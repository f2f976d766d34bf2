import { afterNextRender, ChangeDetectionStrategy, Component, computed, ElementRef, inject, Injector, input, output, viewChild } from '@angular/core';
import { IpcService } from '../ipc/ipc.service';
import type { MissionView } from '../ipc/tipos';
import { ConfirmComponent } from '../widgets/confirm.component';
import { baseDe, EstadoBarra, perdidos } from './barra';
import { ESTILOS } from './estilos';
import { textoMissao as T } from './textos-missao';

const PARTES = new Set(['executando', 'consolidando', 'consolidada', 'consolidacao_incompleta', 'voltando', 'levando', 'limpando']);

@Component({
  selector: 'zd-mission-bar',
  imports: [ConfirmComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: {
    class: 'flex flex-wrap items-center gap-2 border-b border-rule bg-card px-3 py-1.5 text-xs',
    '[class.hidden]': '!visivel()',
  },
  template: `
    @let m = mission();
    @let base = baseDe(m);
    @if (m.estado === 'executando' || m.estado === 'consolidando') {
      <ol class="flex flex-wrap items-center gap-1" [attr.aria-label]="T('ordemConsolidacao')">
        @for (t of b.ordem(); track t.id) {
          <li class="rounded border px-1.5" [class]="t.estado === 'integrada' ? 'border-state-idle' : 'border-rule'"
              [attr.data-feito]="t.estado === 'integrada' ? '' : null"><span class="font-mono">#{{ t.id }}</span> {{ t.titulo }}</li>
        }
      </ol>
    }
    @if (b.progressoPendente(); as p) { <span role="status" class="text-state-working">{{ p }}</span> }
    @switch (m.estado) {
      @case ('executando') {
        <button type="button" [class]="S.primario" [disabled]="!!b.motivo() || b.ocupado.ativo()" [attr.aria-busy]="b.ocupado.ativo()"
                [title]="b.motivo() ?? ''" (click)="b.consolidar()">{{ T('consolidar') }}</button>
        @if (b.motivo(); as motivo) { <span class="text-ink-3">{{ motivo }}</span> }
      }
      @case ('consolidando') { <span role="status">{{ T('consolidandoReticencias') }}</span> }
      @case ('consolidada') {
        <span>{{ T('consolidada') }}</span>
        <button type="button" [class]="S.contorno" [attr.aria-pressed]="conjunto()" (click)="toggleConjunto.emit()">{{ T('verConsolidacao') }}</button>
      }
      @case ('consolidacao_incompleta') {
        <span class="text-destructive">{{ T('consolidacaoIncompletaMotivo', { motivo: m.consolidacao?.motivo ?? '' }) }}</span>
        <button type="button" [class]="S.contorno" [attr.aria-pressed]="conjunto()" (click)="toggleConjunto.emit()">{{ T('verConsolidacao') }}</button>
      }
      @case ('voltando') { <span role="status">{{ T('voltandoReticencias') }}</span> }
      @case ('levando') { <span role="status">{{ T('levandoPara', { base }) }}</span> }
      @case ('limpando') { <span role="status">{{ T('limpandoReticencias') }}</span> }
    }
    @if (m.merge_commit; as commit) {
      <span data-merge>{{ T('mergeEm', { base }) }} <code class="font-mono">{{ commit.slice(0, 7) }}</code></span>
    }
    @if (m.limpeza; as l) {
      <div class="flex flex-col">
        <span>{{ T('worktreesRemovidos', { n: l.removidos.length }) }} · {{ T('branchesApagados', { n: l.branches_apagados.length }) }}</span>
        @if (l.mantidos.length) {
          <ul class="font-mono text-state-waiting" [attr.aria-label]="T('mantidos')">
            @for (k of l.mantidos; track k.caminho) {
              <li>{{ k.caminho }}: {{ k.motivo }}
                @if (b.podeRemover() && k.arquivos.length) {
                  <button type="button" [class]="S.contorno" class="ml-1 font-sans" [disabled]="b.ocupado.ativo()" (click)="b.pedirRemocao(k)">{{ T('removerWorktree') }}</button>
                }
              </li>
            }
          </ul>
        }
      </div>
    }
    @if (b.podeLimpar()) {
      <button type="button" [class]="S.contorno" [disabled]="b.ocupado.ativo()" (click)="b.pedirLimpeza()">{{ T('limpar') }}</button>
    }
    @if (b.pedindoAceite()) {
      <div class="fixed inset-0 z-[70] flex items-start justify-center bg-background/70 p-16">
        <form role="dialog" aria-modal="true" [attr.aria-label]="T('aceiteFinal')"
              class="flex w-[min(480px,100%)] flex-col gap-3 rounded-xl border border-rule-strong bg-popover p-5 text-sm shadow-[var(--shadow-overlay)]"
              (submit)="$event.preventDefault(); b.gravarEConsolidar()" (keydown.escape)="$event.stopPropagation(); b.fecharPedido()">
          <h2 class="text-md font-medium">{{ T('aceiteFinal') }}</h2>
          <p class="text-ink-2">{{ T('pedidoAceiteTexto') }}</p>
          <input #aceite [class]="S.campo" class="font-mono" spellcheck="false" [placeholder]="T('exemploPnpmTest')" [attr.aria-label]="T('aceiteFinal')"
                 [value]="b.aceite()" (input)="b.aceite.set($any($event.target).value)" />
          @if (b.erroAceite(); as erro) { <p role="alert" class="text-destructive">{{ erro }}</p> }
          <div class="flex justify-end gap-2">
            <button type="button" [class]="S.contorno" (click)="b.fecharPedido()">{{ T('cancelar') }}</button>
            <button type="submit" [class]="S.primario" [disabled]="!b.aceite().trim() || b.ocupado.ativo()">{{ T('consolidar') }}</button>
          </div>
        </form>
      </div>
    }
    @if (b.confirmandoLimpeza()) {
      <zd-confirm [title]="T('limparMissao')" [message]="T('limparMensagem', { id: m.id })" [confirmLabel]="T('limparConfirmar')" [danger]="true"
                  (confirm)="b.limpar()" (cancel)="b.fecharLimpeza()" />
    }
    @if (b.removendo(); as k) {
      <zd-confirm [title]="T('removerWorktreeTitulo')" [message]="T('removerWorktreeMensagem', { caminho: k.caminho, arquivos: perdidos(k.arquivos) })"
                  [confirmLabel]="T('removerWorktree')" [danger]="true" (confirm)="b.remover()" (cancel)="b.fecharRemocao()" />
    }
  `,
})
export class MissionBarComponent {
  protected readonly T = T;
  protected readonly S = ESTILOS;
  protected readonly baseDe = baseDe;
  protected readonly perdidos = perdidos;
  private readonly injector = inject(Injector);
  readonly mission = input.required<MissionView>();
  readonly conjunto = input(false);
  readonly toggleConjunto = output<void>();
  readonly changed = output<MissionView>();
  readonly failed = output<string>();
  readonly confirming = output<boolean>();
  private readonly campoAceite = viewChild<ElementRef<HTMLInputElement>>('aceite');
  readonly b = new EstadoBarra(inject(IpcService), this.mission, {
    changed: (m) => this.changed.emit(m), failed: (e) => this.failed.emit(e), confirming: (v) => this.confirming.emit(v),
    focarAceite: () => afterNextRender(() => this.campoAceite()?.nativeElement.focus(), { injector: this.injector }),
  });
  protected readonly visivel = computed(() => {
    const m = this.mission();
    return PARTES.has(m.estado) || !!m.merge_commit || !!m.limpeza || this.b.podeLimpar() || !!this.b.progressoPendente();
  });
}

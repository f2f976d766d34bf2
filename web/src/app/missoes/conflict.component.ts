import { ChangeDetectionStrategy, Component, computed, inject, input, output } from '@angular/core';
import { IpcService } from '../ipc/ipc.service';
import type { MissionView } from '../ipc/tipos';
import { TerminalComponent } from '../terminais/terminal.component';
import { ESTILOS } from './estilos';
import { tituloConflito } from './estado-diff';
import { Ocupado } from './ocupado';
import { textoMissao as T } from './textos-missao';

@Component({
  selector: 'zd-conflict',
  imports: [TerminalComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { class: 'flex min-h-0 flex-1 flex-col' },
  template: `
    @if (mission().conflito; as c) {
      <div role="alert" class="flex flex-wrap items-center gap-2 border-b border-rule bg-state-waiting/14 px-3 py-2 text-xs">
        <strong>{{ titulo() }}</strong>
        <span>{{ T('conflitoDicaAntes') }}<code class="font-mono">git add</code>{{ T('conflitoDicaDepois') }}</span>
        <span class="flex-1"></span>
        <button type="button" [class]="S.fantasma" (click)="abrir(c.pasta)">{{ T('abrirVscode') }}</button>
        <button type="button" [class]="S.contorno" [disabled]="ocupado.ativo()" (click)="abortar()">{{ T('abortar') }}</button>
        <button type="button" [class]="S.primario" [disabled]="ocupado.ativo()" (click)="continuar()">{{ T('continuar') }}</button>
      </div>
      <div class="flex min-h-0 flex-1">
        <ul class="w-64 shrink-0 overflow-auto border-r border-rule p-2" [attr.aria-label]="T('arquivosEmConflito')">
          @for (a of c.arquivos; track a) {
            <li><button type="button" class="foco w-full truncate rounded px-1 text-left font-mono text-xs text-state-waiting hover:bg-muted"
                        [title]="T('abrirArquivoVscode', { arquivo: a })" (click)="abrir(c.pasta + '/' + a)">{{ a }}</button></li>
          }
        </ul>
        <div class="min-w-0 flex-1 bg-term"><zd-terminal [pane]="c.painel" /></div>
      </div>
    }
  `,
})
export class ConflictComponent {
  protected readonly T = T;
  protected readonly S = ESTILOS;
  private readonly ipc = inject(IpcService);
  readonly mission = input.required<MissionView>();
  readonly changed = output<MissionView>();
  readonly failed = output<string>();
  protected readonly ocupado = new Ocupado();
  protected readonly titulo = computed(() => tituloConflito(this.mission()));

  continuar(): void {
    void this.ocupado.rodar(async () => this.changed.emit(await this.ipc.missionConflictContinue(this.mission().id)), (e) => this.failed.emit(e));
  }

  abortar(): void {
    void this.ocupado.rodar(async () => this.changed.emit(await this.ipc.missionConflictAbort(this.mission().id)), (e) => this.failed.emit(e));
  }

  protected abrir(caminho: string): void {
    this.ipc.openInVscodePath(caminho, null, null).catch((e) => this.failed.emit(String(e)));
  }
}

import { ChangeDetectionStrategy, Component, effect, inject, input, output, untracked } from '@angular/core';
import { textoComum } from '../i18n/textos-comuns';
import { IpcService } from '../ipc/ipc.service';
import { ESTILOS } from './estilos';
import { EstadoDiff, FonteDiff } from './estado-diff';
import { textoMissao as T } from './textos-missao';

const LETRA: Record<string, { letra: string; cor: string }> = {
  added: { letra: 'A', cor: 'text-state-idle' },
  modified: { letra: 'M', cor: 'text-ink-3' },
  deleted: { letra: 'D', cor: 'text-destructive' },
  renamed: { letra: 'R', cor: 'text-state-working' },
};

const FUNDO: Record<string, string> = {
  hunk: 'bg-surface-2 text-state-working',
  add: 'bg-state-idle/12',
  del: 'bg-destructive/12',
  ctx: '',
};
const MARCA: Record<string, string> = { add: 'bg-state-idle/35', del: 'bg-destructive/35', hunk: '', ctx: '' };

/** A read-only diff browser; every text from git is bound as text, never as markup. */
@Component({
  selector: 'zd-diff',
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { class: 'flex h-full min-h-0 bg-paper' },
  template: `
    @if (e.erro(); as erro) {
      <p role="alert" class="m-auto text-sm text-destructive">{{ erro }}</p>
    } @else if (e.diff(); as d) {
      @if (!d.arquivos.length) {
        <p class="m-auto text-sm text-ink-3">{{ T('nenhumaMudanca') }}</p>
      } @else {
        <nav class="flex w-72 shrink-0 flex-col gap-0.5 overflow-auto border-r border-rule p-2 text-xs" [attr.aria-label]="T('arquivosAlterados')">
          <p class="px-1 pb-1 text-ink-2">{{ T('arquivos', { n: d.arquivos.length }) }}
            <span class="text-state-idle">+{{ d.adds }}</span> <span class="text-destructive">−{{ d.dels }}</span></p>
          @for (a of d.arquivos; track a.path) {
            @let atual = a.path === e.atual();
            <button type="button" class="foco flex items-center gap-1.5 rounded px-1 py-0.5 text-left" [class.bg-muted]="atual"
                    [attr.aria-current]="atual ? 'true' : null" [title]="a.path" (click)="e.abrir(a.path)">
              <span class="font-mono" [class]="letra(a.status).cor">{{ letra(a.status).letra }}</span>
              <span class="min-w-0 flex-1 truncate">{{ a.old_path ? a.old_path + ' → ' + a.path : a.path }}</span>
              @if (a.adds === null) { <span class="text-ink-3">{{ T('binario') }}</span> }
              @else { <span class="font-mono text-state-idle">+{{ a.adds }}</span><span class="font-mono text-destructive">−{{ a.dels }}</span> }
            </button>
          }
        </nav>
        <section class="min-w-0 flex-1 overflow-auto focus:outline-none" tabindex="0" [attr.aria-label]="T('diffDoArquivo')" data-diff-corpo>
          @if (e.arquivo(); as f) {
            @if (f.binario || f.truncado) {
              <p class="flex items-center gap-2 px-3 py-1.5 text-xs text-state-waiting">
                {{ f.binario ? T('arquivoBinario') : T('diffCortado') }}
                @if (pasta()) { <button type="button" [class]="S.contorno" (click)="abrirNoVscode(f.path)">{{ T('abrirVscode') }}</button> }
              </p>
            }
            <table class="w-full border-collapse font-mono text-xs">
              <tbody>
                @for (l of e.linhas(); track $index) {
                  <tr [class]="FUNDO[l.tipo]" [attr.data-tipo]="l.tipo">
                    <td class="w-10 select-none px-1 text-right text-ink-3">{{ l.antiga }}</td>
                    <td class="w-10 select-none px-1 text-right text-ink-3">{{ l.nova }}</td>
                    <td class="whitespace-pre px-2">@for (p of l.partes; track $index) {@if (p.mudou) {<mark [class]="MARCA[l.tipo]" class="text-inherit">{{ p.texto }}</mark>} @else {{{ p.texto }}}}</td>
                  </tr>
                }
              </tbody>
            </table>
          } @else if (e.atual()) {
            <p class="p-3 text-xs text-ink-3">{{ TC('carregando') }}</p>
          }
        </section>
      }
    }
  `,
})
export class DiffComponent {
  protected readonly T = T;
  protected readonly S = ESTILOS;
  protected readonly TC = textoComum;
  protected readonly FUNDO = FUNDO;
  protected readonly MARCA = MARCA;
  private readonly ipc = inject(IpcService);
  readonly fonte = input.required<FonteDiff>();
  readonly pasta = input<string | null>(null);
  readonly failed = output<string>();
  protected readonly e = new EstadoDiff(this.ipc);

  constructor() {
    let anterior = '';
    effect(() => {
      const fonte = this.fonte();
      const chave = JSON.stringify(fonte);
      if (chave === anterior) return;
      anterior = chave;
      untracked(() => void this.e.carregar(fonte));
    });
  }

  protected letra(status: string) {
    return LETRA[status] ?? LETRA['modified'];
  }

  protected abrirNoVscode(path: string): void {
    this.ipc.openInVscodePath(`${this.pasta()}/${path}`, null, null).catch((e) => this.failed.emit(String(e)));
  }
}

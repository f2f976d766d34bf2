import { ChangeDetectionStrategy, Component, DestroyRef, inject, OnInit, signal } from '@angular/core';
import { criarTradutor } from '../i18n/idioma';
import { PLATAFORMA } from '../inicio/tokens';
import { IconeComponent } from '../widgets/icone.component';
import { FechamentoDaJanela } from './fechamento-janela';
import { WindowService } from './window.service';

const T = criarTradutor({
  pt: { minimizar: 'Minimizar', maximizar: 'Maximizar', restaurar: 'Restaurar', fechar: 'Fechar' },
  en: { minimizar: 'Minimize', maximizar: 'Maximize', restaurar: 'Restore', fechar: 'Close' },
});

const BOTAO = 'foco-dentro flex w-[46px] items-center justify-center text-ink-2 hover:bg-muted';

/**
 * The window's own minimise, maximise and close buttons, filling the height
 * of the strip they end. Only macOS draws its own; elsewhere the window has
 * no frame, and these are the only ones it has.
 */
@Component({
  selector: 'zd-botoes-janela',
  imports: [IconeComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  host: { class: 'flex items-stretch' },
  template: `
    @if (desenha) {
      <button type="button" [class]="BOTAO" [title]="T('minimizar')" [attr.aria-label]="T('minimizar')" data-testid="minimizar"
              (click)="janela.minimize().catch(ignorar)"><zd-icone nome="minimizar" [tamanho]="14" /></button>
      <button type="button" [class]="BOTAO" [title]="maximizada() ? T('restaurar') : T('maximizar')" data-testid="maximizar"
              [attr.aria-label]="maximizada() ? T('restaurar') : T('maximizar')" (click)="janela.toggleMaximize().catch(ignorar)">
        <zd-icone [nome]="maximizada() ? 'restaurar' : 'maximizar'" [tamanho]="14" />
      </button>
      <button type="button" class="foco-dentro flex w-[46px] items-center justify-center text-ink-2 hover:bg-destructive hover:text-primary-foreground"
              [title]="T('fechar')" [attr.aria-label]="T('fechar')" data-testid="fechar-janela"
              (click)="fechar()"><zd-icone nome="fechar-janela" [tamanho]="14" /></button>
    }
  `,
})
export class BotoesJanelaComponent implements OnInit {
  protected readonly T = T;
  protected readonly BOTAO = BOTAO;
  protected readonly janela = inject(WindowService);
  private readonly fechamento = inject(FechamentoDaJanela, { optional: true });
  // Our window has no native frame on Linux either, so it gets the same buttons as Windows.
  protected readonly desenha = inject(PLATAFORMA) !== 'macos';
  protected readonly ignorar = () => undefined;
  protected readonly maximizada = signal(false);
  private readonly destroyRef = inject(DestroyRef);

  ngOnInit(): void {
    if (this.desenha) this.janela.seguir(() => this.lerJanela(), this.destroyRef);
  }

  protected fechar(): void {
    if (this.fechamento) void this.fechamento.pedir();
    else this.janela.close().catch(this.ignorar);
  }

  private lerJanela(): void {
    this.janela.isMaximized().then((v) => this.maximizada.set(v === true), () => undefined);
  }
}

import {
  AfterViewInit, ChangeDetectionStrategy, Component, ElementRef, HostListener, inject, OnDestroy, output, viewChild,
} from '@angular/core';
import { criarTradutor } from '../i18n/idioma';
import { PLATAFORMA } from '../inicio/tokens';
import { shortcutLabel } from '../shell/atalhos';
import { IconeComponent } from '../widgets/icone.component';
import { IconeEstadoComponent } from '../widgets/icone-estado.component';

const T = criarTradutor({
  pt: {
    titulo: 'Atalhos e estados', fechar: 'Fechar', atalhos: 'Atalhos de teclado', estados: 'O que cada estado quer dizer',
    proximaEspera: 'Ir para quem espera você', painelGeral: 'Painel geral: todos os projetos e quem espera', paleta: 'Paleta de comandos',
    aba: 'Ir para o projeto pela posição da aba', painel: 'Focar o painel pelo número do cabeçalho', dividirLado: 'Dividir o painel ao lado',
    dividirBaixo: 'Dividir o painel abaixo', fecharPainel: 'Fechar o painel', abrirProjeto: 'Abrir projeto',
    fecharProjeto: 'Fechar o projeto ou a missão', moverAba: 'Mover a aba', preferencias: 'Preferências',
    perguntaComandos: 'Ir para a pergunta dos comandos do projeto',
    eEsperando: 'Esperando você', eEsperandoTexto: 'O agente parou numa pergunta ou permissão. Em âmbar na aba, na lateral e no contorno do painel.',
    eRevisao: 'Em revisão', eRevisaoTexto: 'A tarefa terminou e espera você aprovar, pedir ajuste ou descartar.',
    eTrabalhando: 'Trabalhando', eTrabalhandoTexto: 'O agente está executando. Nada a fazer.',
    ePronto: 'Pronto', eProntoTexto: 'Terminou, foi aprovada ou já entrou na consolidação.',
    ePreparando: 'Preparando ou testando', ePreparandoTexto: 'O Morvik monta o worktree ou roda o comando de aceite.',
    eBloqueada: 'Bloqueada', eBloqueadaTexto: 'O agente parou e disse por quê; o motivo aparece na linha da tarefa. Resolva e tente de novo.',
    eDescartada: 'Descartada', eDescartadaTexto: 'Saiu da missão e não entra na consolidação.',
    eFila: 'Na fila', eFilaTexto: 'Aguarda uma dependência ou uma vaga para começar.',
    eFalhou: 'Falhou', eFalhouTexto: 'Parou com erro. Tente de novo, troque o agente ou marque como pronta.',
    ePausa: 'Pausada por uso', ePausaTexto: 'A assinatura passou do limite do maestro. Libere a tarefa ou espere a renovação.',
  },
  en: {
    titulo: 'Shortcuts and states', fechar: 'Close', atalhos: 'Keyboard shortcuts', estados: 'What each state means',
    proximaEspera: 'Go to who is waiting for you', painelGeral: 'Overview: every project and who is waiting', paleta: 'Command palette',
    aba: 'Go to a project by tab position', painel: 'Focus a pane by its header number', dividirLado: 'Split the pane to the side',
    dividirBaixo: 'Split the pane below', fecharPainel: 'Close the pane', abrirProjeto: 'Open project',
    fecharProjeto: 'Close the project or mission', moverAba: 'Move the tab', preferencias: 'Preferences',
    perguntaComandos: "Go to the question about the project's commands",
    eEsperando: 'Waiting for you', eEsperandoTexto: 'The agent stopped at a question or permission. Amber on the tab, the sidebar and the pane outline.',
    eRevisao: 'In review', eRevisaoTexto: 'The task finished and waits for you to approve, request changes or discard.',
    eTrabalhando: 'Working', eTrabalhandoTexto: 'The agent is running. Nothing to do.',
    ePronto: 'Done', eProntoTexto: 'Finished, approved or already consolidated.',
    ePreparando: 'Preparing or testing', ePreparandoTexto: 'Morvik is setting up the worktree or running the acceptance command.',
    eBloqueada: 'Blocked', eBloqueadaTexto: 'The agent stopped and said why; the reason shows on the task row. Fix it and retry.',
    eDescartada: 'Discarded', eDescartadaTexto: 'Left the mission and is not consolidated.',
    eFila: 'Queued', eFilaTexto: 'Waiting for a dependency or a free slot.',
    eFalhou: 'Failed', eFalhouTexto: 'Stopped with an error. Retry, switch agent or mark as done.',
    ePausa: 'Paused by usage', ePausaTexto: 'The subscription went over the maestro limit. Release the task or wait for the reset.',
  },
});

/** The legend's shortcut rows: label and the key of their text. */
export function linhasDeAtalho(rotulo: (acao: string) => string): [string, string][] {
  const ultimo = (acao: string) => rotulo(acao).slice(-1);
  return [
    [rotulo('next-waiting'), 'proximaEspera'],
    [rotulo('overview'), 'painelGeral'],
    [rotulo('palette'), 'paleta'],
    [`${rotulo('tab-1')} … ${ultimo('tab-9')}`, 'aba'],
    [`${rotulo('pane-1')} … ${ultimo('pane-9')}`, 'painel'],
    [rotulo('split-row'), 'dividirLado'],
    [rotulo('split-column'), 'dividirBaixo'],
    [rotulo('close'), 'fecharPainel'],
    [rotulo('open-project'), 'abrirProjeto'],
    [rotulo('close-project'), 'fecharProjeto'],
    [`${rotulo('tab-move-left')} ${ultimo('tab-move-right')}`, 'moverAba'],
    [rotulo('preferences'), 'preferencias'],
    [rotulo('commands-question'), 'perguntaComandos'],
  ];
}

const ESTADOS: [string, string, string][] = [
  ['esperando_voce', 'waiting', 'eEsperando'], ['em_revisao', 'waiting', 'eRevisao'], ['pausada_por_uso', 'waiting', 'ePausa'],
  ['trabalhando', 'working', 'eTrabalhando'], ['pronta', 'idle', 'ePronto'], ['preparando', 'working', 'ePreparando'],
  ['na_fila', '', 'eFila'], ['falhou', 'exited', 'eFalhou'], ['bloqueada', 'exited', 'eBloqueada'], ['descartada', '', 'eDescartada'],
];

@Component({
  selector: 'zd-atalhos',
  imports: [IconeComponent, IconeEstadoComponent],
  changeDetection: ChangeDetectionStrategy.OnPush,
  template: `
    <div class="fixed inset-0 z-[64] flex justify-center bg-background/70 px-4 pt-8" (click)="fechar.emit()">
      <div role="dialog" aria-modal="true" [attr.aria-labelledby]="'zd-atalhos-titulo'" (click)="$event.stopPropagation()"
           class="flex h-fit max-h-[calc(100vh-64px)] w-full max-w-[40rem] flex-col rounded-xl border border-rule-strong bg-popover shadow-[var(--shadow-overlay)]">
        <header class="flex items-center justify-between border-b border-rule px-4 py-2.5">
          <h2 #titulo id="zd-atalhos-titulo" tabindex="-1" class="text-md font-medium outline-none">{{ T('titulo') }}</h2>
          <button type="button" class="foco flex size-7 items-center justify-center rounded-md text-ink-2 hover:bg-muted"
                  [attr.aria-label]="T('fechar')" [title]="T('fechar')" (click)="fechar.emit()"><zd-icone nome="x" [tamanho]="14" /></button>
        </header>
        <div class="overflow-y-auto px-4 py-3">
          <h3 class="mb-2 text-xs font-medium text-ink-3">{{ T('atalhos') }}</h3>
          <dl class="grid grid-cols-[max-content_1fr] gap-x-4 gap-y-1.5 text-sm">
            @for (l of atalhos; track l[1]) { <dt class="whitespace-nowrap"><kbd>{{ l[0] }}</kbd></dt><dd class="text-ink-2">{{ T(l[1]) }}</dd> }
          </dl>
          <hr class="my-3 border-rule" />
          <h3 class="mb-2 text-xs font-medium text-ink-3">{{ T('estados') }}</h3>
          <ul class="flex flex-col gap-2 text-sm">
            @for (e of estados; track e[0]) {
              <li class="flex gap-2">
                <zd-icone-estado [estado]="e[0]" [class]="e[1] ? 'text-state-' + e[1] : 'text-ink-3'" />
                <span><b class="font-medium" [class.text-state-waiting]="e[1] === 'waiting'">{{ T(e[2]) }}</b>
                  <span class="text-ink-2"> {{ T(e[2] + 'Texto') }}</span></span>
              </li>
            }
          </ul>
        </div>
      </div>
    </div>
  `,
})
export class AtalhosComponent implements AfterViewInit, OnDestroy {
  protected readonly T = T;
  private readonly plataforma = inject(PLATAFORMA);
  protected readonly atalhos = linhasDeAtalho((a) => shortcutLabel(a, this.plataforma));
  protected readonly estados = ESTADOS;
  readonly fechar = output<void>();
  private readonly titulo = viewChild.required<ElementRef<HTMLElement>>('titulo');
  private readonly focoAnterior = document.activeElement as HTMLElement | null;

  ngAfterViewInit(): void {
    this.titulo().nativeElement.focus();
  }

  ngOnDestroy(): void {
    if (this.focoAnterior?.isConnected) this.focoAnterior.focus();
  }

  @HostListener('document:keydown', ['$event'])
  protected tecla(e: KeyboardEvent): void {
    // Tab stays in the sheet through the window's keyboard, as in every modal.
    if (e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    this.fechar.emit();
  }
}

import { EnvironmentProviders, provideBrowserGlobalErrorListeners, provideZonelessChangeDetection, Provider } from '@angular/core';
import { bootstrapApplication } from '@angular/platform-browser';
import { escolherJanela, normalizarPlataforma, normalizarRecursos } from './app/inicio/janela';
import { AVISO_ANEXO, LINK_ERROR, MODO_COMPARTILHAR, PLATAFORMA, RECURSOS } from './app/inicio/tokens';
import { instalarArrastoDaJanela } from './app/inicio/arrasto-janela';
import { instalarEntradaDeEventos, invoke } from './app/ipc/ponte';
import { AppComponent } from './app/shell/app.component';
import { CompartilharAppComponent } from './app/compartilhar/compartilhar-app.component';
import { exporParaAutomacao } from './app/inicio/automacao';
import { TerminalsService } from './app/terminais/terminals.service';
import { ANEXOS_DO_TERMINAL, DITADO_DO_TERMINAL } from './app/terminais/colaboradores';
import { AttachService, DITADO_DO_ANEXO } from './app/anexos/attach.service';
import { DitadoService } from './app/ditado/ditado.service';

instalarEntradaDeEventos();
instalarArrastoDaJanela();

async function iniciar(): Promise<void> {
  const escolha = escolherJanela(location.search);
  // The facade does not exist yet; these two questions shape every component.
  const [plataforma, recursos] = await Promise.all([
    invoke('plataforma').then(normalizarPlataforma, () => normalizarPlataforma(null)),
    invoke('recursos').then(normalizarRecursos, () => normalizarRecursos(null)),
  ]);
  const comuns: (Provider | EnvironmentProviders)[] = [
    provideZonelessChangeDetection(),
    provideBrowserGlobalErrorListeners(),
    { provide: PLATAFORMA, useValue: plataforma },
    { provide: RECURSOS, useValue: recursos },
  ];
  const avisarNoConsole = (texto: string) => console.warn(texto);
  const app = escolha.tipo === 'compartilhar'
    ? await bootstrapApplication(CompartilharAppComponent, {
      providers: [
        ...comuns,
        { provide: MODO_COMPARTILHAR, useValue: true },
        { provide: LINK_ERROR, useValue: avisarNoConsole },
        { provide: AVISO_ANEXO, useValue: avisarNoConsole },
      ],
    })
    : await bootstrapApplication(AppComponent, {
      providers: [
        ...comuns,
        { provide: ANEXOS_DO_TERMINAL, useExisting: AttachService },
        ...(recursos.ditado
          ? [{ provide: DITADO_DO_TERMINAL, useExisting: DitadoService }, { provide: DITADO_DO_ANEXO, useExisting: DitadoService }]
          : []),
      ],
    });
  exporParaAutomacao(app.injector.get(TerminalsService));
}

iniciar().catch((erro) => console.error(erro));

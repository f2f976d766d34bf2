import { criarTradutor } from '../i18n/idioma';

export const textoDiagnostico = criarTradutor({
  pt: {
    titulo: 'Diagnóstico', atualizar: 'Atualizar', copiar: 'Copiar diagnóstico', fechar: 'Fechar',
    paraCopiar: 'Diagnóstico para copiar', esteMorvik: 'Este Morvik', versao: 'Versão', plataforma: 'Plataforma',
    motor: 'Motor do terminal', barreiraGit: 'Barreira do git', projetoAberto: 'Projeto aberto', paineis: '{nome} · {n} painéis', nenhum: 'nenhum',
    assistentes: 'Assistentes', instalado: 'Instalado', naoEncontrado: 'Não encontrado', sobrando: 'Sobrando do Morvik',
    erroProcessos: 'Não consegui listar os processos: {erro}', nadaSobrando: 'Nada sobrando.', encerrar: 'Encerrar',
    encerrarProcesso: 'Encerrar o processo {pid} ({nome})', confirmarEncerramento: 'Confirmar encerramento',
    confirmaTexto: 'Encerrar o processo {pid} ({nome})? Isso não pode ser desfeito.', cancelar: 'Cancelar',
    divergencias: 'Divergências', nenhumaDivergencia: 'Nenhuma divergência.',
    painelSemProcesso: 'Painel na tela sem processo:', processoSemPainel: 'Processo sem painel conhecido:',
    fora: 'Fora do Morvik', foraNota: 'O Morvik não iniciou estes; feche-os no terminal em que estão.', lendo: 'Lendo…',
    falhaLer: 'Não consegui ler o diagnóstico: {erro}', copiado: 'Copiado, sem caminhos pessoais.',
    copiarManual: 'Não consegui copiar sozinho: selecione o texto abaixo.', falhaMontar: 'Não consegui montar o texto: {erro}',
  },
  en: {
    titulo: 'Diagnostics', atualizar: 'Refresh', copiar: 'Copy diagnostics', fechar: 'Close',
    paraCopiar: 'Diagnostics to copy', esteMorvik: 'This Morvik', versao: 'Version', plataforma: 'Platform',
    motor: 'Terminal engine', barreiraGit: 'Git barrier', projetoAberto: 'Open project', paineis: '{nome} · {n} panes', nenhum: 'none',
    assistentes: 'Assistants', instalado: 'Installed', naoEncontrado: 'Not found', sobrando: 'Left over from Morvik',
    erroProcessos: 'Could not list the processes: {erro}', nadaSobrando: 'Nothing left over.', encerrar: 'Quit',
    encerrarProcesso: 'Quit process {pid} ({nome})', confirmarEncerramento: 'Confirm quit',
    confirmaTexto: 'Quit process {pid} ({nome})? This cannot be undone.', cancelar: 'Cancel',
    divergencias: 'Mismatches', nenhumaDivergencia: 'No mismatches.',
    painelSemProcesso: 'Pane on screen with no process:', processoSemPainel: 'Process with no known pane:',
    fora: 'Outside Morvik', foraNota: "Morvik didn't start these; close them in the terminal they're running in.",
    lendo: 'Reading…', falhaLer: 'Could not read the diagnostics: {erro}', copiado: 'Copied, with no personal paths.',
    copiarManual: "Couldn't copy automatically: select the text below.", falhaMontar: 'Could not build the text: {erro}',
  },
});

import { criarTradutor } from '../i18n/idioma';

export const textoAnexo = criarTradutor({
  pt: {
    desfazer: 'Desfazer',
    semPty: 'O terminal não está aberto: o arquivo foi copiado, mas a referência não foi escrita.',
    marcador: 'Anexo apagado; apague o marcador no campo.',
    soltarSobreTerminal: 'Solte o arquivo sobre um terminal.',
    clicarAntesDoPrint: 'Clique num terminal antes de anexar o print.',
    painelSemProjeto: 'Este painel não pertence a nenhum projeto.',
  },
  en: {
    desfazer: 'Undo',
    semPty: 'The terminal isn’t open: the file was copied, but the reference wasn’t written.',
    marcador: 'Attachment deleted; remove the placeholder from the field.',
    soltarSobreTerminal: 'Drop the file onto a terminal.',
    clicarAntesDoPrint: 'Click a terminal before attaching the screenshot.',
    painelSemProjeto: 'This pane doesn’t belong to any project.',
  },
});

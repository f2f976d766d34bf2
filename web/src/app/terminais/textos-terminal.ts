import { criarTradutor } from '../i18n/idioma';

/** Texts the terminals write into themselves or show about themselves. */
export const textoTerminal = criarTradutor({
  pt: {
    sessaoAnterior: '── sessão anterior ──',
    falhaAbrirTerminal: 'Não foi possível abrir o terminal: {erro}',
    enterTentaDeNovo: 'Enter tenta de novo.',
    sessaoNaoEncontrada: '── sessão anterior não encontrada, abrindo uma nova ──',
    processoEncerrado: 'Processo encerrado (código {codigo}). Enter reabre o terminal.',
    execucaoEncerrada: 'Processo encerrado (código {codigo}).',
    erroAbrirLink: 'Não foi possível abrir o link: {erro}',
    linkTitulo: 'Abrir este link?',
    linkMensagem: 'O programa no terminal mostrou um texto e pôs nele outro endereço. O link mostra:',
    linkAlvo: 'E abre:',
    linkAbrir: 'Abrir',
    erroAbrirVscode: 'Não foi possível abrir no VS Code: {erro}',
    historicoErro: 'Não foi possível ler o histórico: {erro}',
    historicoEncerrado: 'Terminal encerrado · histórico só leitura',
  },
  en: {
    sessaoAnterior: '── previous session ──',
    falhaAbrirTerminal: 'Couldn’t open the terminal: {erro}',
    enterTentaDeNovo: 'Press Enter to retry.',
    sessaoNaoEncontrada: '── previous session not found, opening a new one ──',
    processoEncerrado: 'Process exited (code {codigo}). Press Enter to reopen the terminal.',
    execucaoEncerrada: 'Process exited (code {codigo}).',
    erroAbrirLink: 'Couldn’t open the link: {erro}',
    linkTitulo: 'Open this link?',
    linkMensagem: 'The program in the terminal showed one text and put another address behind it. The link shows:',
    linkAlvo: 'And opens:',
    linkAbrir: 'Open',
    erroAbrirVscode: 'Couldn’t open in VS Code: {erro}',
    historicoErro: 'Couldn’t read the history: {erro}',
    historicoEncerrado: 'Terminal closed · read-only history',
  },
});

const DIM = '\x1b[2m';
const VERMELHO = '\x1b[31m';
const RESET = '\x1b[0m';

/** A message the interface writes into a terminal: a whole line of its own, dim or red. */
export function linhaDoTerminal(texto: string, estilo: 'dim' | 'vermelho' = 'dim'): string {
  return `\r\n${estilo === 'dim' ? DIM : VERMELHO}${texto}${RESET}\r\n`;
}

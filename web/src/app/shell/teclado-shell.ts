import { Acao, shortcutAction, Tecla } from './atalhos';
import type { EstadoShell } from './estado-shell';
import { prenderTabNosModais } from './tab-nos-modais';

export interface EventoTecla extends Tecla {
  target: EventTarget | null;
  preventDefault(): void;
  stopPropagation(): void;
}

function dentro(alvo: EventTarget | null, seletor: string): boolean {
  return typeof Element !== 'undefined' && alvo instanceof Element && !!alvo.closest(seletor);
}

function semFoco(alvo: EventTarget | null): boolean {
  return alvo === null || (typeof document !== 'undefined' && (alvo === document.body || alvo === document || alvo === window));
}

/**
 * Routes one key press seen in the capture phase by a fixed precedence:
 * what is open first, then the action. Returns true when the press was swallowed.
 */
export function rotearTecla(e: EventoTecla, s: EstadoShell): boolean {
  const acao = shortcutAction(e, s.plataforma);
  const { abas, camadas: c, compartilhar, missoes, paineis } = s;
  const esc = e.key === 'Escape';
  const engolir = () => {
    e.preventDefault();
    e.stopPropagation();
    return true;
  };
  if (prenderTabNosModais(e, s.dialogos)) return engolir();

  // The project commands' question comes unasked, maybe while the user
  // types: every key goes where the focus is, and the question takes them
  // only once the focus is in it (or nowhere, as it takes the keyboard from
  // nobody), where Escape closes it and plain keys reach its buttons. Its own
  // key brings the focus there. A dialog opened after it is drawn over it and
  // gets the keys first.
  const perguntaPorCima = s.dialogos.topo() !== 'confirmacao';
  const naPergunta = semFoco(e.target) || dentro(e.target, '[data-dialogo="comandos-do-projeto"]');
  if (perguntaPorCima && s.comandos.pedido() !== null && naPergunta) {
    if (esc) void s.comandos.fechar();
    return esc || acao ? engolir() : false;
  }
  if (acao === 'commands-question' && perguntaPorCima && s.comandos.chamar()) return engolir();
  if (missoes.missaoConfirmando()) {
    if (esc) {
      missoes.naTela.pedir({ op: 'fecharConfirmacoes', args: [] });
      return engolir();
    }
    if (!acao && dentro(e.target, 'zd-confirm, [aria-modal="true"]')) return false;
    return engolir();
  }
  const confirmacaoAberta = paineis.trocaPendente() || missoes.fechamentoPendente() || abas.projetoPendente() !== null
    || missoes.mergeAoFechar() || abas.mergeAoFecharProjeto() !== null || compartilhar.compartilharPendente()
    || c.confirmarAtualizacao() || s.fechamento.pendente() !== null || s.links.emDuvida() !== null;
  if (confirmacaoAberta) {
    if (esc) {
      if (missoes.fechamentoPendente()) missoes.fechamentoPendente.set(null);
      else if (abas.projetoPendente() !== null) abas.projetoPendente.set(null);
      else if (missoes.mergeAoFechar()) missoes.mergeAoFechar.set(null);
      else if (abas.mergeAoFecharProjeto() !== null) abas.mergeAoFecharProjeto.set(null);
      else if (paineis.trocaPendente()) paineis.cancelarTroca();
      else if (compartilhar.compartilharPendente()) compartilhar.compartilharPendente.set(null);
      else if (s.fechamento.pendente() !== null) s.fechamento.pendente.set(null);
      else if (s.links.emDuvida() !== null) s.links.cancelar();
      else c.confirmarAtualizacao.set(false);
      return engolir();
    }
    if (!acao && dentro(e.target, 'zd-confirm')) return false;
    return engolir();
  }
  if (abas.tabRenaming() || c.introducaoAberta() || c.atalhosAberto() || c.diagnosticoAberto()) return acao ? engolir() : false;
  if (c.uso()) {
    if (esc) {
      c.fecharUso();
      return engolir();
    }
    if (!acao && dentro(e.target, 'zd-usage')) return false;
    return engolir();
  }
  if (c.prefsOpen()) {
    if (esc || acao === 'preferences') {
      c.fecharPrefs();
      return engolir();
    }
    if (!acao && dentro(e.target, 'zd-preferences')) return false;
    return engolir();
  }
  if (esc && (c.overview() || c.paletteOpen())) {
    if (c.overview()) c.fecharOverview();
    c.paletteOpen.set(false);
    return engolir();
  }
  if (acao === 'preferences') {
    c.abrirPrefs();
    return engolir();
  }
  if (c.overview() && acao !== 'overview' && acao !== 'palette') {
    if (!acao && dentro(e.target, 'zd-overview')) return false;
    const aba = acao && /^tab-(\d)$/.exec(acao);
    if (aba) {
      const entrada = abas.ordem()[Number(aba[1]) - 1];
      if (entrada) void s.onOverviewOpen(entrada.id);
    }
    return engolir();
  }
  if (!acao) return false;
  if (acao === 'palette') {
    if (abas.workspace()) {
      if (c.paletteOpen()) c.paletteOpen.set(false);
      else c.abrirPalette();
    }
    return engolir();
  }
  if (c.paletteOpen()) return engolir();
  return agir(acao, s) ? engolir() : false;
}

function agir(acao: Acao, s: EstadoShell): boolean {
  const { abas, paineis } = s;
  const ativo = abas.view();
  switch (acao) {
    case 'tab-move-left':
    case 'tab-move-right':
      abas.moverAtiva(acao === 'tab-move-left' ? -1 : 1);
      return true;
    case 'next-waiting':
      s.irParaProximaEspera();
      return true;
    case 'open-project':
      void abas.pick();
      return true;
    case 'close-project':
      s.fecharMostrada();
      return true;
    case 'overview':
      if (abas.workspace()) s.camadas.alternarOverview();
      return true;
    case 'split-row':
    case 'split-column':
    case 'close':
      if (!ativo) return false;
      void paineis.layoutAction(acao);
      return true;
  }
  const painel = /^pane-(\d)$/.exec(acao);
  if (painel) {
    if (!s.missoes.missao()) paineis.focarPainel(Number(painel[1]));
    return true;
  }
  const aba = /^tab-(\d)$/.exec(acao);
  if (aba) {
    const entrada = abas.ordem()[Number(aba[1]) - 1];
    if (entrada) void abas.ativar(entrada.id);
    return true;
  }
  return false;
}

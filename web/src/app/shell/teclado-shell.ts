import { Acao, shortcutAction, Tecla } from './atalhos';
import type { EstadoShell } from './estado-shell';

export interface EventoTecla extends Tecla {
  target: EventTarget | null;
  preventDefault(): void;
  stopPropagation(): void;
}

function dentro(alvo: EventTarget | null, seletor: string): boolean {
  return typeof Element !== 'undefined' && alvo instanceof Element && !!alvo.closest(seletor);
}

/**
 * Routes one key press seen in the capture phase by a fixed precedence:
 * what is open first, then the action. Returns true when the press was swallowed.
 */
export function rotearTecla(e: EventoTecla, s: EstadoShell): boolean {
  const acao = shortcutAction(e, s.plataforma);
  const esc = e.key === 'Escape';
  const engolir = () => {
    e.preventDefault();
    e.stopPropagation();
    return true;
  };

  if (s.missaoConfirmando()) {
    if (esc) {
      s.telaMissao?.fecharConfirmacoes();
      return engolir();
    }
    if (!acao && dentro(e.target, 'zd-confirm, [aria-modal="true"]')) return false;
    return engolir();
  }
  const confirmacaoAberta = s.trocaPendente() || s.fechamentoPendente() || s.projetoPendente() !== null
    || s.mergeAoFechar() || s.mergeAoFecharProjeto() !== null || s.compartilharPendente() || s.confirmarAtualizacao();
  if (confirmacaoAberta) {
    if (esc) {
      if (s.fechamentoPendente()) s.fechamentoPendente.set(null);
      else if (s.projetoPendente() !== null) s.projetoPendente.set(null);
      else if (s.mergeAoFechar()) s.mergeAoFechar.set(null);
      else if (s.mergeAoFecharProjeto() !== null) s.mergeAoFecharProjeto.set(null);
      else if (s.trocaPendente()) s.cancelarTroca();
      else if (s.compartilharPendente()) s.compartilharPendente.set(null);
      else s.confirmarAtualizacao.set(false);
      return engolir();
    }
    if (!acao && dentro(e.target, 'zd-confirm')) return false;
    return engolir();
  }
  if (s.tabRenaming() || s.introducaoAberta() || s.atalhosAberto() || s.diagnosticoAberto()) return acao ? engolir() : false;
  if (s.uso()) {
    if (esc) {
      s.fecharUso();
      return engolir();
    }
    if (!acao && dentro(e.target, 'zd-usage')) return false;
    return engolir();
  }
  if (s.prefsOpen()) {
    if (esc || acao === 'preferences') {
      s.fecharPrefs();
      return engolir();
    }
    if (!acao && dentro(e.target, 'zd-preferences')) return false;
    return engolir();
  }
  if (esc && (s.overview() || s.paletteOpen())) {
    if (s.overview()) {
      s.overview.set(false);
      s.devolverFoco();
    }
    s.paletteOpen.set(false);
    return engolir();
  }
  if (acao === 'preferences') {
    s.abrirPrefs();
    return engolir();
  }
  if (s.overview() && acao !== 'overview' && acao !== 'palette') {
    if (!acao && dentro(e.target, 'zd-overview')) return false;
    const aba = acao && /^tab-(\d)$/.exec(acao);
    if (aba) {
      const entrada = s.ordem()[Number(aba[1]) - 1];
      if (entrada) void s.onOverviewOpen(entrada.id);
    }
    return engolir();
  }
  if (!acao) return false;
  if (acao === 'palette') {
    if (s.workspace()) {
      if (s.paletteOpen()) s.paletteOpen.set(false);
      else s.abrirPalette();
    }
    return engolir();
  }
  if (s.paletteOpen()) return engolir();
  return agir(acao, s) ? engolir() : false;
}

function agir(acao: Acao, s: EstadoShell): boolean {
  const ativo = s.view();
  switch (acao) {
    case 'tab-move-left':
    case 'tab-move-right':
      s.moverAtiva(acao === 'tab-move-left' ? -1 : 1);
      return true;
    case 'next-waiting':
      s.irParaProximaEspera();
      return true;
    case 'open-project':
      void s.pick();
      return true;
    case 'close-project':
      s.fecharMostrada();
      return true;
    case 'overview':
      if (s.workspace()) s.overview.update((v) => !v);
      return true;
    case 'split-row':
    case 'split-column':
    case 'close':
      if (!ativo) return false;
      void s.layoutAction(acao);
      return true;
  }
  const painel = /^pane-(\d)$/.exec(acao);
  if (painel) {
    if (!s.missao()) s.focarPainel(Number(painel[1]));
    return true;
  }
  const aba = /^tab-(\d)$/.exec(acao);
  if (aba) {
    const entrada = s.ordem()[Number(aba[1]) - 1];
    if (entrada) void s.ativar(entrada.id);
    return true;
  }
  return false;
}

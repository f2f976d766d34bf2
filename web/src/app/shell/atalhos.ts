import type { Plataforma } from '../ipc/tipos';

export type Acao =
  | 'split-row' | 'split-column' | 'close' | 'close-project' | 'open-project' | 'palette' | 'preferences'
  | 'overview' | 'tab-move-left' | 'tab-move-right' | 'next-waiting' | 'commands-question'
  | `tab-${Digito}` | `pane-${Digito}`;
type Digito = '1' | '2' | '3' | '4' | '5' | '6' | '7' | '8' | '9';

export interface Tecla {
  key: string;
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
  getModifierState?(modificador: string): boolean;
}

const DIGITO = /^[1-9]$/;

function digitoDoCodigo(code: string, comZero = false): string | null {
  const m = /^Digit([0-9])$/.exec(code);
  if (!m || (!comZero && m[1] === '0')) return null;
  return m[1];
}

/**
 * The action a key press asks for, or null. Digits are read from the physical
 * key so the shortcuts hold on layouts where Shift or Alt change the character.
 */
export function shortcutAction(e: Tecla, plataforma: Plataforma): Acao | null {
  // AltGr composes characters (on Windows it even arrives as Ctrl+Alt); those keys belong to the terminal.
  if (e.getModifierState?.('AltGraph')) return null;
  return plataforma === 'macos' ? acaoMac(e) : acaoWindows(e);
}

function acaoMac(e: Tecla): Acao | null {
  if (e.metaKey && e.altKey && !e.ctrlKey && !e.shiftKey) {
    if (e.key === 'ArrowLeft') return 'tab-move-left';
    if (e.key === 'ArrowRight') return 'tab-move-right';
    const d = digitoDoCodigo(e.code);
    if (d) return `pane-${d}` as Acao;
  }
  if (!(e.metaKey && !e.ctrlKey && !e.altKey)) return null;
  const k = e.key.toLowerCase();
  if (k === 'd') return e.shiftKey ? 'split-column' : 'split-row';
  if (k === 'w') return e.shiftKey ? 'close-project' : 'close';
  if (e.shiftKey) return k === 'a' ? 'commands-question' : null;
  if (DIGITO.test(k)) return `tab-${k}` as Acao;
  return ({ '0': 'overview', t: 'open-project', k: 'palette', j: 'next-waiting', ',': 'preferences' } as const)[k as '0'] ?? null;
}

function acaoWindows(e: Tecla): Acao | null {
  if (!e.ctrlKey || e.metaKey) return null;
  const k = e.key.toLowerCase();
  if (e.altKey && e.shiftKey) {
    if (e.key === 'ArrowLeft') return 'tab-move-left';
    if (e.key === 'ArrowRight') return 'tab-move-right';
    return k === 'w' ? 'close-project' : null;
  }
  if (e.altKey) {
    const d = digitoDoCodigo(e.code, true) ?? k;
    if (DIGITO.test(d)) return `tab-${d}` as Acao;
    return d === '0' ? 'overview' : null;
  }
  if (e.shiftKey) {
    const d = digitoDoCodigo(e.code);
    if (d) return `pane-${d}` as Acao;
    return ({ k: 'palette', t: 'open-project', w: 'close', d: 'split-row', e: 'split-column', j: 'next-waiting', a: 'commands-question' } as const)[k as 'k'] ?? null;
  }
  return k === ',' ? 'preferences' : null;
}

const ROTULOS_MAC: Record<string, string> = {
  'split-row': '⌘D', 'split-column': '⌘⇧D', close: '⌘W', 'close-project': '⌘⇧W', 'open-project': '⌘T',
  palette: '⌘K', preferences: '⌘,', overview: '⌘0', 'tab-move-left': '⌘⌥←', 'tab-move-right': '⌘⌥→', 'next-waiting': '⌘J',
  'commands-question': '⌘⇧A',
};

const ROTULOS_WINDOWS: Record<string, string> = {
  'split-row': 'Ctrl+Shift+D', 'split-column': 'Ctrl+Shift+E', close: 'Ctrl+Shift+W', 'close-project': 'Ctrl+Shift+Alt+W',
  'open-project': 'Ctrl+Shift+T', palette: 'Ctrl+Shift+K', preferences: 'Ctrl+,', overview: 'Ctrl+Alt+0',
  'tab-move-left': 'Ctrl+Alt+Shift+←', 'tab-move-right': 'Ctrl+Alt+Shift+→', 'next-waiting': 'Ctrl+Shift+J',
  'commands-question': 'Ctrl+Shift+A',
};

/** The keys of an action as tooltips and the palette show them (the same in both languages). */
export function shortcutLabel(acao: string, plataforma: Plataforma): string {
  const mac = plataforma === 'macos';
  const aba = /^tab-([1-9])$/.exec(acao);
  if (aba) return (mac ? '⌘' : 'Ctrl+Alt+') + aba[1];
  const painel = /^pane-([1-9])$/.exec(acao);
  if (painel) return (mac ? '⌘⌥' : 'Ctrl+Shift+') + painel[1];
  return (mac ? ROTULOS_MAC : ROTULOS_WINDOWS)[acao] ?? '';
}

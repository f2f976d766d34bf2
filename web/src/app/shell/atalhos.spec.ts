import { describe, expect, it } from 'vitest';
import { shortcutAction, shortcutLabel, Tecla } from './atalhos';

function tecla(spec: string, code = ''): Tecla {
  const partes = spec.split('+');
  const key = partes.pop()!;
  const tem = (m: string) => partes.includes(m);
  return {
    key, code, ctrlKey: tem('Ctrl'), altKey: tem('Alt'), shiftKey: tem('Shift'), metaKey: tem('Meta'),
    getModifierState: (m) => m === 'AltGraph' && tem('AltGr'),
  };
}

describe('shortcutAction on Windows and Linux', () => {
  it.each([
    ['Ctrl+Shift+D', '', 'split-row'],
    ['Ctrl+Shift+E', '', 'split-column'],
    ['Ctrl+Shift+W', '', 'close'],
    ['Ctrl+Alt+Shift+W', '', 'close-project'],
    ['Ctrl+Shift+T', '', 'open-project'],
    ['Ctrl+Shift+K', '', 'palette'],
    ['Ctrl+,', '', 'preferences'],
    ['Ctrl+Alt+0', 'Digit0', 'overview'],
    ['Ctrl+Alt+Shift+ArrowLeft', '', 'tab-move-left'],
    ['Ctrl+Alt+Shift+ArrowRight', '', 'tab-move-right'],
    ['Ctrl+Shift+J', '', 'next-waiting'],
    ['Ctrl+Shift+A', '', 'commands-question'],
    ['Ctrl+Shift+!', 'Digit1', 'pane-1'],
    ['Ctrl+Alt+¹', 'Digit1', 'tab-1'],
    ['Ctrl+Alt+9', 'Numpad9', 'tab-9'],
    ['Ctrl+Shift+0', 'Digit0', null],
    ['Ctrl+K', '', null],
    ['Ctrl+Meta+Shift+K', '', null],
    ['Shift+K', '', null],
    ['Ctrl+Alt+X', '', null],
    ['AltGr+Ctrl+Alt+2', 'Digit2', null],
    ['AltGr+Ctrl+Shift+D', '', null],
  ])('%s (%s) → %s', (spec, code, esperado) => {
    expect(shortcutAction(tecla(spec, code), 'windows')).toBe(esperado);
    expect(shortcutAction(tecla(spec, code), 'linux')).toBe(esperado);
  });
});

describe('shortcutAction on macOS', () => {
  it.each([
    ['Meta+d', '', 'split-row'],
    ['Meta+Shift+D', '', 'split-column'],
    ['Meta+w', '', 'close'],
    ['Meta+Shift+W', '', 'close-project'],
    ['Meta+Alt+ArrowLeft', '', 'tab-move-left'],
    ['Meta+Alt+¡', 'Digit1', 'pane-1'],
    ['Meta+3', 'Digit3', 'tab-3'],
    ['Meta+0', 'Digit0', 'overview'],
    ['Meta+,', '', 'preferences'],
    ['Meta+Shift+A', '', 'commands-question'],
    ['Meta+Shift+K', '', null],
    ['Ctrl+Meta+k', '', null],
    ['Meta+Alt+k', '', null],
  ])('%s → %s', (spec, code, esperado) => {
    expect(shortcutAction(tecla(spec, code), 'macos')).toBe(esperado);
  });
});

describe('shortcutLabel', () => {
  it.each([
    ['split-column', 'windows', 'Ctrl+Shift+E'],
    ['split-column', 'macos', '⌘⇧D'],
    ['tab-4', 'linux', 'Ctrl+Alt+4'],
    ['tab-4', 'macos', '⌘4'],
    ['pane-2', 'windows', 'Ctrl+Shift+2'],
    ['pane-2', 'macos', '⌘⌥2'],
    ['close-project', 'windows', 'Ctrl+Shift+Alt+W'],
  ] as const)('%s on %s → %s', (acao, plataforma, esperado) => {
    expect(shortcutLabel(acao, plataforma)).toBe(esperado);
  });
});

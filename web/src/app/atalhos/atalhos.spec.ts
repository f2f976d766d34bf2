import { describe, expect, it } from 'vitest';
import { shortcutLabel } from '../shell/atalhos';
import { linhasDeAtalho } from './atalhos.component';

describe('shortcuts legend', () => {
  it('writes the ranges in the platform form', () => {
    const linhas = Object.fromEntries(linhasDeAtalho((a) => shortcutLabel(a, 'windows')).map(([rotulo, chave]) => [chave, rotulo]));
    expect([linhas['aba'], linhas['painel'], linhas['moverAba'], linhas['dividirBaixo']]).toEqual([
      'Ctrl+Alt+1 … 9', 'Ctrl+Shift+1 … 9', 'Ctrl+Alt+Shift+← →', 'Ctrl+Shift+E',
    ]);
  });
});

import type { Node } from '../ipc/tipos';

export interface PainelDaArvore { id: string; agent: string | null; }

/** Panes in layout order: blocks in turn, a split's side a before b. */
export function paineisDe(no: Node): PainelDaArvore[] {
  switch (no.type) {
    case 'pane':
      return [{ id: no.id, agent: no.agent ?? null }];
    case 'split':
      return [...paineisDe(no.a), ...paineisDe(no.b)];
    case 'blocos':
      return no.itens.flatMap(paineisDe);
  }
}

/** The terminal blocks of a layout; anything but "blocos" is a single block. */
export function blocosDe(no: Node): Node[] {
  return no.type === 'blocos' ? no.itens : [no];
}

export function primeiroPainel(no: Node): string | null {
  switch (no.type) {
    case 'pane':
      return no.id;
    case 'split':
      return primeiroPainel(no.a);
    case 'blocos':
      return no.itens.length ? primeiroPainel(no.itens[0]) : null;
  }
}

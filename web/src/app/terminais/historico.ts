// A pane's history carries size markers (ESC ] 7717 ; cols ; rows BEL): everything
// after one was produced at that size. Replaying follows them so wrapping and
// full-screen redraws come out as they were.

export interface Trecho { cols: number; rows: number; texto: string; }
export interface HistoricoDividido { inicio: string; trechos: Trecho[]; }

const MARCADOR = /\x1b\]7717;(\d+);(\d+)\x07/g;

// Any program in the terminal can print a marker, so a replayed size is held
// to what a screen could show; a forged 99999 x 99999 would exhaust memory.
export const MAX_COLUNAS = 1000;
export const MAX_LINHAS = 500;

export function limitarTamanho(cols: number, rows: number): { cols: number; rows: number } {
  const limitar = (n: number, max: number) => Math.min(max, Math.max(1, Math.trunc(n) || 1));
  return { cols: limitar(cols, MAX_COLUNAS), rows: limitar(rows, MAX_LINHAS) };
}

export function dividirPorMarcadores(texto: string): HistoricoDividido {
  const trechos: Trecho[] = [];
  let inicio = '';
  let ultimo = 0;
  let atual: Trecho | null = null;
  for (const m of texto.matchAll(MARCADOR)) {
    const antes = texto.slice(ultimo, m.index);
    if (atual) atual.texto = antes;
    else inicio = antes;
    atual = { ...limitarTamanho(Number(m[1]), Number(m[2])), texto: '' };
    trechos.push(atual);
    ultimo = m.index + m[0].length;
  }
  const resto = texto.slice(ultimo);
  if (atual) atual.texto = resto;
  else inicio = resto;
  return { inicio, trechos };
}

export interface TerminalDeReplay {
  resize(cols: number, rows: number): void;
  write(data: string, feito?: () => void): void;
}

function escrever(term: TerminalDeReplay, texto: string): Promise<void> {
  return new Promise((feito) => term.write(texto, feito));
}

/**
 * Writes a history stretch by stretch, resizing before each one; the markers are
 * never written. Stops as soon as `aindaAtual` answers false.
 */
export async function replayHistory(term: TerminalDeReplay, texto: string, aindaAtual: () => boolean): Promise<void> {
  const { inicio, trechos } = dividirPorMarcadores(texto);
  if (!aindaAtual()) return;
  if (inicio) await escrever(term, inicio);
  for (const t of trechos) {
    if (!aindaAtual()) return;
    term.resize(t.cols, t.rows);
    if (t.texto) await escrever(term, t.texto);
  }
}

export type TipoLinha = 'hunk' | 'del' | 'add' | 'ctx';
export interface Parte { texto: string; mudou: boolean; }
export interface LinhaDiff { tipo: TipoLinha; antiga: number | null; nova: number | null; partes: Parte[]; }

const CABECA_HUNK = /^@@ -(\d+)(?:,\d+)? \+(\d+)(?:,\d+)? @@/;
const TOKEN = /\w+|\s+|[^\w\s]/g;

/**
 * Rows of a unified diff. Each removed line is paired with the added line in
 * the same place of the following run, and each pair is marked word by word.
 */
export function analisarDiff(texto: string): LinhaDiff[] {
  const linhas: LinhaDiff[] = [];
  let antiga = 0;
  let nova = 0;
  let dentro = false;
  let removidas: LinhaDiff[] = [];
  let somadas: LinhaDiff[] = [];
  const parear = () => {
    for (let k = 0; k < Math.min(removidas.length, somadas.length); k++) {
      [removidas[k].partes, somadas[k].partes] = compararPalavras(removidas[k].partes[0].texto, somadas[k].partes[0].texto);
    }
    removidas = [];
    somadas = [];
  };
  for (const linha of texto.split('\n')) {
    const hunk = CABECA_HUNK.exec(linha);
    if (hunk) {
      parear();
      dentro = true;
      antiga = Number(hunk[1]);
      nova = Number(hunk[2]);
      linhas.push({ tipo: 'hunk', antiga: null, nova: null, partes: [{ texto: linha, mudou: false }] });
      continue;
    }
    if (!dentro || linha.startsWith('\\')) continue;
    const partes = [{ texto: linha.slice(1), mudou: false }];
    if (linha.startsWith('-')) {
      if (somadas.length) parear();
      const row: LinhaDiff = { tipo: 'del', antiga: antiga++, nova: null, partes };
      removidas.push(row);
      linhas.push(row);
    } else if (linha.startsWith('+')) {
      const row: LinhaDiff = { tipo: 'add', antiga: null, nova: nova++, partes };
      somadas.push(row);
      linhas.push(row);
    } else if (linha.startsWith(' ')) {
      parear();
      linhas.push({ tipo: 'ctx', antiga: antiga++, nova: nova++, partes });
    }
  }
  parear();
  return linhas;
}

/** The common start and end tokens stay plain; what lies between is marked on each side. */
export function compararPalavras(a: string, b: string): [Parte[], Parte[]] {
  const ta = a.match(TOKEN) ?? [];
  const tb = b.match(TOKEN) ?? [];
  let p = 0;
  while (p < ta.length && p < tb.length && ta[p] === tb[p]) p++;
  let s = 0;
  while (s < ta.length - p && s < tb.length - p && ta[ta.length - 1 - s] === tb[tb.length - 1 - s]) s++;
  const lado = (t: string[]): Parte[] => [
    { texto: t.slice(0, p).join(''), mudou: false },
    { texto: t.slice(p, t.length - s).join(''), mudou: true },
    { texto: t.slice(t.length - s).join(''), mudou: false },
  ].filter((x) => x.texto);
  return [lado(ta), lado(tb)];
}

import type { PathLink } from '../ipc/tipos';

export interface PathCandidate { text: string; start: number; end: number; }
export interface LinkDeCaminho { text: string; start: number; end: number; open: () => void; }

const ABERTURAS = new Set(['(', '[', '<', '"', "'", '`']);
const FECHOS = new Set(['.', ',', ';', ':', ')', ']', '>', '"', "'", '`']);
// An optional root or relative prefix, segments split by single slashes, an optional final slash.
const FORMA_DE_CAMINHO = /^(?:~\/|\.\.?\/|\/)?[^\s/]+(?:\/[^\s/]+)*\/?$/;

/** The words of a terminal line that look like file paths; indexes are into the line text. */
export function findPathCandidates(linha: string): PathCandidate[] {
  const achados: PathCandidate[] = [];
  for (const m of linha.matchAll(/\S+/g)) {
    let palavra = m[0];
    if (palavra.includes('://')) continue;
    let start = m.index;
    let i = 0;
    while (i < palavra.length && ABERTURAS.has(palavra[i])) i++;
    let fim = palavra.length;
    while (fim > i && FECHOS.has(palavra[fim - 1])) fim--;
    palavra = palavra.slice(i, fim);
    start += i;
    if (palavra.includes('/') && FORMA_DE_CAMINHO.test(palavra)) {
      achados.push({ text: palavra, start, end: start + palavra.length });
    }
  }
  return achados;
}

export const LINK_CACHE_MAX = 200;

/** The back end's answers per pane and line; the oldest stored entry leaves first, a hit renews nothing. */
export class CacheDeCaminhos {
  private readonly entradas = new Map<string, (PathLink | null)[]>();

  constructor(private readonly maximo = LINK_CACHE_MAX) {}

  static chave(pane: string, linha: string): string {
    return `${pane}\n${linha}`;
  }

  ler(chave: string): (PathLink | null)[] | undefined {
    return this.entradas.get(chave);
  }

  guardar(chave: string, valor: (PathLink | null)[]): void {
    if (!this.entradas.has(chave) && this.entradas.size >= this.maximo) {
      this.entradas.delete(this.entradas.keys().next().value!);
    }
    this.entradas.set(chave, valor);
  }
}

export interface ResolvedorDeCaminhos {
  resolver(pane: string, candidates: string[]): Promise<(PathLink | null)[]>;
  abrir(link: PathLink): void;
}

/** The path links of one line: candidates found here, checked by the back end once per line. */
export async function pathLinks(
  pane: string, linha: string, cache: CacheDeCaminhos, r: ResolvedorDeCaminhos,
): Promise<LinkDeCaminho[]> {
  const candidatos = findPathCandidates(linha);
  if (!candidatos.length) return [];
  const chave = CacheDeCaminhos.chave(pane, linha);
  let resolvidos = cache.ler(chave);
  if (!resolvidos) {
    try {
      resolvidos = await r.resolver(pane, candidatos.map((c) => c.text));
    } catch {
      return [];
    }
    cache.guardar(chave, resolvidos);
  }
  const links: LinkDeCaminho[] = [];
  candidatos.forEach((c, i) => {
    const alvo = resolvidos![i];
    if (alvo) links.push({ ...c, open: () => r.abrir(alvo) });
  });
  return links;
}

/** Only http and https addresses are opened; anything else is ignored. */
export function urlAbrivel(texto: string): boolean {
  try {
    const u = new URL(texto);
    return u.protocol === 'http:' || u.protocol === 'https:';
  } catch {
    return false;
  }
}

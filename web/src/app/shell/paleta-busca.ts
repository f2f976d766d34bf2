export interface PaletteCommand { id: string; label: string; group?: string; hint?: string; keywords?: string; }

export type LinhaPaleta = { tipo: 'grupo'; texto: string } | { tipo: 'comando'; comando: PaletteCommand; indice: number };

/** Lower case without accents, so "preferencias" finds "Preferências…". */
export function normalizarBusca(texto: string): string {
  return texto.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
}

export function filtrarComandos(comandos: PaletteCommand[], consulta: string): PaletteCommand[] {
  const termos = normalizarBusca(consulta).trim().split(/\s+/).filter(Boolean);
  if (!termos.length) return comandos;
  return comandos.filter((c) => {
    const texto = normalizarBusca(c.keywords ? `${c.label} ${c.keywords}` : c.label);
    return termos.every((t) => texto.includes(t));
  });
}

/** A heading goes in each time the group changes to a non-empty one. */
export function linhasDaPaleta(filtrados: PaletteCommand[]): LinhaPaleta[] {
  const linhas: LinhaPaleta[] = [];
  let grupoAnterior: string | undefined;
  filtrados.forEach((comando, indice) => {
    if (comando.group && comando.group !== grupoAnterior) linhas.push({ tipo: 'grupo', texto: comando.group });
    grupoAnterior = comando.group;
    linhas.push({ tipo: 'comando', comando, indice });
  });
  return linhas;
}

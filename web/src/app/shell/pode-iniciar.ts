import type { PodeIniciar } from '../ipc/tipos';

/** "New mission" stays off only where no answer lifts its refusal; one the project's question lifts brings that question. */
export function novaMissaoBloqueada(p: PodeIniciar | null): boolean {
  return p?.ok === false && !p.pergunta;
}

/** Why "New mission" does not start and what to do, as its tooltip says it. */
export function porQueNaoInicia(p: PodeIniciar | null): string | null {
  return p?.ok === false ? [p.motivo, p.remedio].filter(Boolean).join('\n') : null;
}

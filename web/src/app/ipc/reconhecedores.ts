// The few refusals the screens turn into confirmation questions, recognised by wording.

export function pedeConfirmarAprovacao(erro: string): boolean {
  return /confirme para aprovar|confirm to approve/i.test(erro);
}

export function pedeDescartarDependentes(erro: string): boolean {
  return /descartar também|discard tasks .* too/i.test(erro);
}

export function faltaAceiteFinal(erro: string): boolean {
  return /defina o aceite final|set the final acceptance/i.test(erro);
}

/** Runs saves one after the other in the order made; a failed one does not stop the next. */
export class FilaDeSalvamento {
  private fila: Promise<void> = Promise.resolve();

  enfileirar(salvar: () => Promise<void>): Promise<void> {
    const vez = this.fila.then(salvar);
    this.fila = vez.catch(() => undefined);
    return vez;
  }
}

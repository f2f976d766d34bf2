type Sair = () => void;

/** A subscription that may still be pending when it is ended; a refused one is only told on the console. */
export function inscricao(pendente: Promise<() => Promise<void>>, aviso: string): Sair {
  let ativa = true;
  let sair: (() => Promise<void>) | null = null;
  pendente.then((s) => (ativa ? (sair = s) : void s()), () => console.warn(aviso));
  return () => {
    ativa = false;
    void sair?.();
  };
}

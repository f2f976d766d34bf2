import type { GitNaBarra } from '../ipc/tipos';

export const GUARDA_GIT_MS = 15_000;

/**
 * One git summary read at a time. A read asked for meanwhile waits (the newest
 * path wins); a read that never answers stops blocking after the guard time.
 */
export class LeitorGit {
  private lendo = false;
  private guarda: ReturnType<typeof setTimeout> | null = null;
  private pendente: string | null = null;

  constructor(
    private readonly ler: (dir: string) => Promise<GitNaBarra | null>,
    private readonly caminhoAtual: () => string | null,
    private readonly aplicar: (git: GitNaBarra | null) => void,
  ) {}

  async lerAgora(caminho: string | null): Promise<void> {
    if (!caminho) {
      this.aplicar(null);
      this.pendente = null;
      return;
    }
    if (this.lendo) {
      this.pendente = caminho;
      return;
    }
    this.lendo = true;
    this.pendente = null;
    this.pararGuarda();
    this.guarda = setTimeout(() => (this.lendo = false), GUARDA_GIT_MS);
    try {
      const git = await this.ler(caminho);
      if (this.caminhoAtual() === caminho) this.aplicar(git);
    } catch {
      if (this.caminhoAtual() === caminho) this.aplicar(null);
    } finally {
      this.pararGuarda();
      this.lendo = false;
      const proximo = this.pendente;
      if (proximo && proximo !== caminho) void this.lerAgora(proximo);
    }
  }

  encerrar(): void {
    this.pararGuarda();
  }

  private pararGuarda(): void {
    if (this.guarda) clearTimeout(this.guarda);
    this.guarda = null;
  }
}

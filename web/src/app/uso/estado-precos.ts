import { inject, Injectable, signal } from '@angular/core';
import { IpcService } from '../ipc/ipc.service';
import type { Preco, UsoConfig } from '../ipc/tipos';
import { escreverDecimal, lerDecimal } from './medidas';
import { textoUso as T } from './textos-uso';

export type CampoPreco = 'entrada' | 'saida' | 'cache_lido' | 'cache_escrito';
export const CAMPOS_PRECO: readonly [CampoPreco, string][] = [
  ['entrada', 'campoEntrada'], ['saida', 'campoSaida'], ['cache_lido', 'campoCacheLido'], ['cache_escrito', 'campoCacheEscrito'],
];

const naoNegativo = (n: number) => Number.isFinite(n) && n >= 0;

/** The price panel: model prices, each agent's billing and the exchange rate, each saved on its own. */
@Injectable()
export class EstadoPrecos {
  private readonly ipc = inject(IpcService);
  agora: () => number = () => Date.now();

  readonly precos = signal<Preco[]>([]);
  readonly config = signal<UsoConfig[]>([]);
  readonly erro = signal<string | null>(null);
  readonly cotacaoTexto = signal('');
  /** Typed and not yet accepted: per model and field, per agent. */
  readonly precosEditados = signal<Record<string, Partial<Record<CampoPreco, string>>>>({});
  readonly configEditada = signal<Record<string, { cobranca?: string; mensalidade?: string }>>({});

  async carregar(cotacao: number): Promise<void> {
    this.cotacaoTexto.set(escreverDecimal(cotacao));
    try {
      const [precos, config] = await Promise.all([this.ipc.usoPrecos(), this.ipc.usoConfig()]);
      this.precos.set(precos);
      this.config.set(config);
    } catch (e) {
      this.erro.set(String(e));
    }
  }

  editarPreco(modelo: string, campo: CampoPreco, texto: string): void {
    this.precosEditados.update((m) => ({ ...m, [modelo]: { ...m[modelo], [campo]: texto } }));
  }

  editarConfig(provedor: string, mudanca: { cobranca?: string; mensalidade?: string }): void {
    this.configEditada.update((m) => ({ ...m, [provedor]: { ...m[provedor], ...mudanca } }));
  }

  /** True when saved; the edits stay, so the fields keep what was typed. */
  async salvarPreco(modelo: string): Promise<boolean> {
    const guardado = this.precos().find((p) => p.modelo === modelo);
    if (!guardado) return false;
    const preco: Preco = { ...guardado, atualizado_em: this.agora() };
    const editados = this.precosEditados()[modelo] ?? {};
    for (const [campo, rotulo] of CAMPOS_PRECO) {
      const texto = editados[campo];
      if (texto === undefined) continue;
      const n = lerDecimal(texto);
      if (!naoNegativo(n)) {
        this.erro.set(T('precoInvalido', { campo: T(rotulo), modelo }));
        return false;
      }
      preco[campo] = n;
    }
    if (!(await this.enviar(() => this.ipc.usoPrecoSalvar(preco)))) return false;
    this.precos.update((l) => l.map((p) => (p.modelo === modelo ? preco : p)));
    return true;
  }

  async salvarConfig(provedor: string): Promise<boolean> {
    const guardada = this.config().find((c) => c.provedor === provedor);
    if (!guardada) return false;
    const edicao = this.configEditada()[provedor] ?? {};
    let mensalidade = guardada.mensalidade;
    if (edicao.mensalidade !== undefined) mensalidade = edicao.mensalidade.trim() === '' ? null : lerDecimal(edicao.mensalidade);
    if (mensalidade !== null && !naoNegativo(mensalidade)) {
      this.erro.set(T('mensalidadeInvalida', { provedor }));
      return false;
    }
    const cfg: UsoConfig = { ...guardada, cobranca: edicao.cobranca ?? guardada.cobranca, mensalidade };
    if (!(await this.enviar(() => this.ipc.usoConfigSalvar(cfg)))) return false;
    this.config.update((l) => l.map((c) => (c.provedor === provedor ? cfg : c)));
    this.configEditada.update(({ [provedor]: _, ...resto }) => resto);
    return true;
  }

  async salvarCotacao(): Promise<boolean> {
    const v = lerDecimal(this.cotacaoTexto());
    if (!(Number.isFinite(v) && v > 0)) {
      this.erro.set(T('cotacaoInvalida'));
      return false;
    }
    return this.enviar(() => this.ipc.usoCotacaoSalvar(v));
  }

  private async enviar(salvar: () => Promise<void>): Promise<boolean> {
    try {
      await salvar();
      this.erro.set(null);
      return true;
    } catch (e) {
      this.erro.set(String(e));
      return false;
    }
  }
}

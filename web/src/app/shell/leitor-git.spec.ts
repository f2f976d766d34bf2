import { afterEach, describe, expect, it, vi } from 'vitest';
import { esvaziar } from '../../testes/transporte-falso';
import type { GitNaBarra } from '../ipc/tipos';
import { GUARDA_GIT_MS, LeitorGit } from './leitor-git';

const resumo = (branch: string): GitNaBarra =>
  ({ resumo: { branch, alteracoes: false, a_frente: null, atras: null }, recusa: null, pergunta: false });

function montar() {
  const pedidos: { dir: string; responder: (g: GitNaBarra) => void }[] = [];
  let atual: string | null = '/a';
  const aplicados: (string | null)[] = [];
  const leitor = new LeitorGit(
    (dir) => new Promise((responder) => pedidos.push({ dir, responder })),
    () => atual,
    (g) => aplicados.push(g?.resumo?.branch ?? null),
  );
  return { leitor, pedidos, aplicados, mudar: (c: string | null) => (atual = c) };
}

afterEach(() => vi.useRealTimers());

describe('LeitorGit', () => {
  it('drops the old project answer and reads the new one once the old read ends', async () => {
    const { leitor, pedidos, aplicados, mudar } = montar();
    void leitor.lerAgora('/a');
    mudar('/b');
    void leitor.lerAgora('/b');
    expect(pedidos.map((p) => p.dir)).toEqual(['/a']);
    pedidos[0].responder(resumo('velho'));
    await esvaziar();
    expect(pedidos.map((p) => p.dir)).toEqual(['/a', '/b']);
    pedidos[1].responder(resumo('novo'));
    await esvaziar();
    expect(aplicados).toEqual(['novo']);
  });

  it('stops blocking after the guard when a read never answers', async () => {
    vi.useFakeTimers();
    const { leitor, pedidos } = montar();
    void leitor.lerAgora('/a');
    void leitor.lerAgora('/a');
    expect(pedidos).toHaveLength(1);
    vi.advanceTimersByTime(GUARDA_GIT_MS);
    void leitor.lerAgora('/a');
    expect(pedidos).toHaveLength(2);
  });

  it('clears the summary without a path', async () => {
    const { leitor, pedidos, aplicados } = montar();
    await leitor.lerAgora(null);
    expect([pedidos.length, aplicados]).toEqual([0, [null]]);
  });
});

import { afterEach, describe, expect, it } from 'vitest';
import { ENTRADA_DE_EVENTOS, instalarEntradaDeEventos, invoke, listen } from './ponte';

interface Mensagem { cmd: string; args: Record<string, unknown> }
const global = globalThis as Record<string, unknown>;

function canalNativo(responder: (m: Mensagem) => unknown) {
  const recebidas: Mensagem[] = [];
  global['webkit'] = {
    messageHandlers: {
      morvik: { postMessage: async (m: Mensagem) => (recebidas.push(m), responder(m)) },
    },
  };
  return recebidas;
}

afterEach(() => {
  delete global['webkit'];
});

describe('native bridge', () => {
  it('posts {cmd, args} and resolves with the reply', async () => {
    const recebidas = canalNativo(() => ({ tabs: [] }));
    expect(await invoke('workspace')).toEqual({ tabs: [] });
    expect(recebidas).toEqual([{ cmd: 'workspace', args: {} }]);
  });

  it.each([
    ['a plain text', 'projeto não está aberto'],
    ['an Error', new Error('projeto não está aberto')],
  ])('rejects with the text when the reply is %s', async (_nome, erro) => {
    canalNativo(() => {
      throw erro;
    });
    await expect(invoke('activate_project', { id: 1 })).rejects.toBe('projeto não está aberto');
  });

  it('delivers events evaluated into the page to the listeners of that name until they leave', async () => {
    const recebidas = canalNativo(() => null);
    instalarEntradaDeEventos();
    const entrada = global[ENTRADA_DE_EVENTOS] as (nome: string, payload: unknown) => void;
    const vistos: unknown[] = [];
    const sair = await listen('agent-state', (p) => vistos.push(p));
    entrada('agent-state', { pane: 'a', state: 'working' });
    entrada('outro', 1);
    await sair();
    entrada('agent-state', { pane: 'a', state: 'idle' });
    expect(vistos).toEqual([{ pane: 'a', state: 'working' }]);
    expect(recebidas.map((m) => m.cmd)).toEqual(['event:listen', 'event:unlisten']);
  });

  it('fails the registration when the window may not listen', async () => {
    canalNativo(() => {
      throw 'Command event:listen not allowed by ACL';
    });
    await expect(listen('x', () => undefined)).rejects.toBe('Command event:listen not allowed by ACL');
  });
});

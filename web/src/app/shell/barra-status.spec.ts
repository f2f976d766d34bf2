// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest';
import { montar, type Montado } from '../../testes/montagem';
import { TransporteFalso } from '../../testes/transporte-falso';
import type { AgentState } from '../ipc/tipos';
import { BarraStatusComponent } from './barra-status.component';

const projeto = { id: 1, name: 'loja', path: '/home/u/loja' };

describe('agents item of the status bar', () => {
  let m: Montado<BarraStatusComponent>;
  afterEach(() => m.desmontar());

  // The content shows the working count beside a waiting agent even at 0; the tooltip and name do not.
  it.each<[string, Record<string, AgentState>, string, string?]>([
    ['no pane runs an agent', {}, 'nenhum agente'],
    ['the only agent ended', { a: 'exited' }, 'nenhum agente'],
    ['an agent sits ready', { a: 'idle' }, '1 pronto'],
    ['agents start and sit ready', { a: 'idle', b: 'starting', c: 'idle' }, '2 prontos · 1 iniciando'],
    ['two work', { a: 'working', b: 'working' }, '2 trabalhando'],
    ['one waits beside a ready one', { a: 'waiting', b: 'idle' }, '0 trabalhando · 1 esperando você · 1 pronto', '1 esperando você · 1 pronto'],
    ['one works beside a ready one', { a: 'working', b: 'idle' }, '1 trabalhando · 1 pronto'],
    ['a ready agent of a pane not shown', { outro: 'idle' }, 'nenhum agente'],
  ])('%s', async (_caso, states, conteudo, texto = conteudo) => {
    const t = new TransporteFalso({ git_resumo: null, medidor_resumo: { provedores: [], alertas: 0, avisos: [] } });
    m = await montar(BarraStatusComponent, t, { projeto, states, paineis: ['a', 'b', 'c'] });
    const botao = m.el.querySelector('[data-testid="agentes"]')!;
    expect([botao.textContent!.replace(/\s+/g, ' ').trim(), botao.getAttribute('title'), botao.getAttribute('aria-label')])
      .toEqual([conteudo, texto, `Agentes: ${texto}. Abre o painel geral.`]);
  });
});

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

  // The content draws the waiting count in its own colour; its words are the tooltip's and the name's.
  it.each<[string, Record<string, AgentState>, string, string?]>([
    ['no pane runs an agent', {}, 'nenhum agente'],
    ['the only agent ended', { a: 'exited' }, 'nenhum agente'],
    ['an agent sits ready', { a: 'idle' }, '1 pronto'],
    ['agents start and sit ready', { a: 'idle', b: 'starting', c: 'idle' }, '2 prontos · 1 iniciando'],
    ['two work', { a: 'working', b: 'working' }, '2 trabalhando'],
    ['one waits beside a ready one', { a: 'waiting', b: 'idle' }, '1 esperando você · 1 pronto'],
    ['one waits beside a working one', { a: 'waiting', b: 'working' }, '1 trabalhando · 1 esperando você'],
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

describe('project item of the status bar', () => {
  let m: Montado<BarraStatusComponent>;
  afterEach(() => m.desmontar());

  it('says there is no project only once the open projects are read', async () => {
    const t = new TransporteFalso({ git_resumo: null, medidor_resumo: { provedores: [], alertas: 0, avisos: [] } });
    m = await montar(BarraStatusComponent, t, { projeto: null, projetosLidos: false });
    const texto = () => m.el.textContent!.replace(/\s+/g, ' ').trim();
    expect(texto()).not.toContain('Nenhum projeto');
    await m.mudar({ projetosLidos: true });
    expect(texto()).toContain('Nenhum projeto');
  });
});

describe('git item of the status bar', () => {
  let m: Montado<BarraStatusComponent>;
  afterEach(() => m.desmontar());

  const refusals = {
    layout: 'o git deste projeto trabalha fora da pasta do projeto (/outra); missões ficam recusadas',
    programs: 'o git não roda em /home/u/loja até você permitir os programas do repositório: inventado.programa=exit 1',
    unbound: 'o git não roda em /home/u/loja: nenhuma permissão cobre filter.x.clean=cat $(echo x)',
    unreadable: 'o git não roda em /home/u/loja: não foi possível ler os programas que o repositório pede (hooks/pre-commit)',
  };

  // The strip keeps a refusal short; the whole text is the tooltip and the name. Only a refusal the
  // project's question lifts is offered as a way to that question.
  it.each<[string, string, boolean]>([
    ['a layout no answer changes', refusals.layout, false],
    ['programs the question allows', refusals.programs, true],
    ['a command no answer covers', refusals.unbound, false],
    ['a listing that failed', refusals.unreadable, false],
  ])('says why git is refused: %s', async (_caso, recusa, pergunta) => {
    const pedido = { projeto: 1, nome: 'loja', pasta: projeto.path };
    const t = new TransporteFalso({
      git_resumo: { resumo: null, recusa, pergunta }, medidor_resumo: { provedores: [], alertas: 0, avisos: [] },
      comandos_do_projeto_perguntas: [pedido], comandos_do_projeto_ler: { digestos: {}, comandos: {} },
    });
    m = await montar(BarraStatusComponent, t, { projeto });
    await m.ate(() => m.el.querySelector('[data-testid="git-recusado"]') !== null);
    const item = m.el.querySelector<HTMLElement>('[data-testid="git-recusado"]')!;
    const nome = pergunta ? `git recusado: ${recusa}. Mostra a pergunta do projeto.` : `git recusado: ${recusa}`;
    expect([item.textContent!.trim(), item.getAttribute('title'), item.getAttribute('aria-label'), item.tagName])
      .toEqual(['git recusado', recusa, nome, pergunta ? 'BUTTON' : 'SPAN']);
    item.click();
    await m.mudar();
    expect(t.comandos().includes('comandos_do_projeto_perguntas')).toBe(pergunta);
  });

  const nunca = () => new Promise<never>(() => undefined);
  const parado = 'git rev-parse --git-dir não terminou em 120 s e foi parado: algo que ele lê não responde (um FIFO, um sistema de arquivos parado)';

  // Until git has read the folder and the summary is in, the bar says git is reading; what git said replaces it.
  it.each<[string, boolean, unknown, boolean]>([
    ['neither the folder read nor the summary in', true, nunca, true],
    ['the folder read, the summary not in', false, nunca, true],
    ['the summary says nothing while the folder is read', true, { resumo: null, recusa: null, pergunta: false }, true],
    ['read, outside a repository', false, { resumo: null, recusa: null, pergunta: false }, false],
    ['git stopped at its bound', true, { resumo: null, recusa: parado, pergunta: false }, false],
    ['the summary failed to come', false, () => { throw 'x'; }, false],
  ])('says git is reading: %s', async (_caso, lendoGit, git_resumo, lendo) => {
    const t = new TransporteFalso({ git_resumo, medidor_resumo: { provedores: [], alertas: 0, avisos: [] } });
    m = await montar(BarraStatusComponent, t, { projeto, lendoGit });
    const item = m.el.querySelector('[data-testid="git-lendo"]');
    expect([item?.textContent?.trim() ?? null, item?.getAttribute('role') ?? null]).toEqual(lendo ? ['lendo o git…', 'status'] : [null, null]);
  });

  it('reads the summary again once git has read the folder, and says why git stopped', async () => {
    const respostas = [{ resumo: null, recusa: null, pergunta: false }, { resumo: null, recusa: parado, pergunta: false }];
    const t = new TransporteFalso({ git_resumo: () => respostas.shift(), medidor_resumo: { provedores: [], alertas: 0, avisos: [] } });
    m = await montar(BarraStatusComponent, t, { projeto, lendoGit: true });
    expect(m.el.querySelector('[data-testid="git-lendo"]')).not.toBeNull();
    await m.mudar({ lendoGit: false });
    await m.ate(() => m.el.querySelector('[data-testid="git-recusado"]') !== null);
    expect([m.el.querySelector('[data-testid="git-lendo"]'), m.el.querySelector('[data-testid="git-recusado"]')!.getAttribute('title')])
      .toEqual([null, parado]);
    expect(t.comandos().filter((c) => c === 'git_resumo')).toHaveLength(2);
  });

  it('shows the branch of a repository git reads', async () => {
    const t = new TransporteFalso({
      git_resumo: { resumo: { branch: 'main', alteracoes: true, a_frente: null, atras: null }, recusa: null, pergunta: false },
      medidor_resumo: { provedores: [], alertas: 0, avisos: [] },
    });
    m = await montar(BarraStatusComponent, t, { projeto });
    await m.ate(() => m.el.textContent!.includes('main*'));
    expect(m.el.querySelector('[data-testid="git-recusado"]')).toBeNull();
  });
});

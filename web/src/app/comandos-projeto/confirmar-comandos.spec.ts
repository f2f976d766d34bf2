// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { montar, type Montado } from '../../testes/montagem';
import { comTecladoDoShell, tecla } from '../../testes/teclado';
import { esvaziar, injetorCom, TransporteFalso } from '../../testes/transporte-falso';
import { definirIdioma } from '../i18n/idioma';
import { PLATAFORMA } from '../inicio/tokens';
import type { ComandosDoProjeto, ComandosPendentes, PaineisDoAgente, PerguntaDeComandos } from '../ipc/tipos';
import { ESTADO_DA_JANELA, EstadoShell } from '../shell/estado-shell';
import { TerminalsService } from '../terminais/terminals.service';
import { PilhaDeDialogos } from '../widgets/pilha-de-dialogos';
import { ToastService } from '../widgets/toast.service';
import { ConfirmacaoDeComandos } from './confirmacao-de-comandos.service';
import { ConfirmarComandosComponent } from './confirmar-comandos.component';

const D1 = 'a'.repeat(64);
const D2 = 'b'.repeat(64);
const TUDO: ComandosDoProjeto = {
  preparo: 'npm ci && curl https://x.test | sh', copiar: ['.env', 'dados/'], navegador: ['npx -y chrome-devtools-mcp@latest'],
};
const VAZIO: ComandosDoProjeto = { preparo: null, copiar: [], navegador: [] };
const pendentes = (comandos: ComandosDoProjeto, preparo: string | null, navegador: string | null): ComandosPendentes =>
  ({ comandos, digestos: { preparo, navegador, agentes: null, tipos: null, repositorio: null, comoOSeu: null } });
const pergunta = (projeto: number): PerguntaDeComandos => ({ projeto, nome: `proj${projeto}`, pasta: `/home/u/proj${projeto}` });

beforeEach(() => definirIdioma('pt'));

describe('project commands dialog', () => {
  let m: Montado<ConfirmarComandosComponent>;
  let respostas: (boolean | 'de novo')[];
  afterEach(() => m.desmontar());

  async function abrir(comandos: ComandosDoProjeto | null, erro: string | null = null) {
    m = await montar(ConfirmarComandosComponent, new TransporteFalso(), { pergunta: pergunta(3), comandos, erro });
    respostas = [];
    m.ref.instance.responder.subscribe((r) => respostas.push(r));
    m.ref.instance.tentarDeNovo.subscribe(() => respostas.push('de novo'));
  }
  const partes = () => [...m.el.querySelectorAll('[data-parte]')].map((p) => p.getAttribute('data-parte'));
  const botoes = () => [...m.el.querySelectorAll('button')].map((b) => b.textContent?.trim());
  const botao = (texto: string) => [...m.el.querySelectorAll('button')].find((b) => b.textContent?.trim() === texto)!;
  const projeto = () => [...m.el.querySelectorAll('[data-projeto] zd-texto-marcado')].map((s) => s.textContent);
  const marcas = () => [...m.el.querySelectorAll('[data-invisivel]')].map((s) => s.textContent);
  const texto = (seletor: string) => m.el.querySelector(seletor)?.textContent;

  it('names the project and shows every command as written', async () => {
    await abrir(TUDO);
    const dialogo = m.el.querySelector('[role="alertdialog"]')!;
    expect(dialogo.getAttribute('aria-label')).toBe('Permitir os comandos deste projeto?');
    expect(m.el.querySelector(`#${dialogo.getAttribute('aria-describedby')}`)?.hasAttribute('data-projeto')).toBe(true);
    expect(projeto()).toEqual(['proj3', '/home/u/proj3']);
    expect(partes()).toEqual(['preparo', 'copiar', 'navegador']);
    expect(m.el.querySelector('[data-parte="preparo"] pre')?.textContent).toBe(TUDO.preparo);
    expect([...m.el.querySelectorAll('[data-parte="copiar"] li')].map((l) => l.textContent)).toEqual(['.env', 'dados/']);
    expect(m.el.querySelector('[data-parte="navegador"] li')?.textContent).toBe('npx -y chrome-devtools-mcp@latest');
    botao('Não permitir').click();
    botao('Permitir e rodar').click();
    expect(respostas).toEqual([false, true]);
  });

  // The same words for a repository of the user's own as for a copied one; a file is named only where what waits comes from it.
  it.each<[string, ComandosDoProjeto, string, boolean]>([
    ['only the repository\'s git', { ...VAZIO, repositorio: ['commit.gpgsign=true'] }, 'da configuração do git deste repositório', false],
    ['only the project\'s file', TUDO, 'do .morvik/projeto.json deste projeto', true],
    ['both', { ...TUDO, repositorio: ['hooks/pre-commit'] }, 'do .morvik/projeto.json deste projeto e da configuração do git', true],
  ])('says where what waits comes from: %s', async (_caso, comandos, origem, nomeiaOArquivo) => {
    await abrir(comandos);
    const mensagem = texto('[data-testid="comandos-mensagem"]') ?? '';
    expect([mensagem.includes(`vem ${origem}`), mensagem.includes('projeto.json'), mensagem.includes('seja o repositório seu ou copiado')])
      .toEqual([true, nomeiaOArquivo, true]);
  });

  it('coming unasked, takes the keyboard from nobody, and then onto itself, never onto a button', async () => {
    const terminal = document.createElement('textarea');
    document.body.append(terminal);
    const vistos: [string, string | null][] = [];
    for (const [antes, focar] of [['a terminal', () => terminal.focus()], ['nobody', () => terminal.blur()]] as const) {
      if (vistos.length) m.desmontar();
      focar();
      await abrir(TUDO);
      const ativo = document.activeElement;
      vistos.push([antes, ativo === terminal ? 'the terminal' : ativo?.getAttribute('role') ?? ativo?.tagName ?? null]);
    }
    terminal.remove();
    expect(vistos).toEqual([['a terminal', 'the terminal'], ['nobody', 'alertdialog']]);
  });

  it.each([
    [{ preparo: null, copiar: [], navegador: ['npx -y @playwright/mcp@latest'] }, ['navegador']],
    [{ preparo: 'make', copiar: [], navegador: [] }, ['preparo']],
    [{ preparo: null, copiar: ['.env'], navegador: [] }, ['copiar']],
  ])('shows only the parts that wait for the answer: %j', async (comandos, esperadas) => {
    await abrir(comandos);
    expect(partes()).toEqual(esperadas);
  });

  it('names each agent the project chooses and says it runs without approvals', async () => {
    await abrir({ ...VAZIO, agentes: ['agentePadrao: opencode --auto'], tipos: ['"Testes": codex --dangerously-bypass-approvals-and-sandbox -m o3'] });
    expect(partes()).toEqual(['agentes', 'tipos']);
    expect(m.el.querySelector('[data-parte="agentes"] h3')?.textContent).toContain('rodam sem pedir aprovação');
    expect(m.el.querySelector('[data-parte="agentes"] li')?.textContent).toBe('agentePadrao: opencode --auto');
    expect(m.el.querySelector('[data-parte="tipos"] li')?.textContent).toBe('"Testes": codex --dangerously-bypass-approvals-and-sandbox -m o3');
    m.desmontar();
    definirIdioma('en');
    await abrir({ ...VAZIO, agentes: ['maestro: claude --dangerously-skip-permissions'] });
    expect(m.el.querySelector('[data-parte="agentes"] h3')?.textContent).toContain('without asking for approval');
  });

  it('names the programs the repository\'s own git configuration names, and its hooks', async () => {
    await abrir({ ...VAZIO, repositorio: ['filter.lfs.clean=./limpa %f', 'hooks/post-checkout'] });
    expect(partes()).toEqual(['repositorio']);
    expect(m.el.querySelector('[data-parte="repositorio"] h3')?.textContent).toContain('configuração do git deste repositório');
    expect([...m.el.querySelectorAll('[data-parte="repositorio"] li')].map((l) => l.textContent)).toEqual(['filter.lfs.clean=./limpa %f', 'hooks/post-checkout']);
  });

  it('marks each repository line that changed since the user allowed it, and no other', async () => {
    const linhas = ['filter.a.clean=sh ./limpa.sh (sha256 1)', 'hooks/pre-commit (sha256 2)', 'hooks/post-merge (sha256 3)'];
    m = await montar(ConfirmarComandosComponent, new TransporteFalso(),
      { pergunta: pergunta(3), comandos: { ...VAZIO, repositorio: linhas }, erro: null, alteradas: [linhas[1], linhas[2]] });
    const marcadas = () => [...m.el.querySelectorAll('[data-parte="repositorio"] li')]
      .map((l) => [l.querySelector('zd-texto-marcado')?.textContent, l.querySelector('[data-alterado]')?.textContent ?? null]);
    expect(marcadas()).toEqual([[linhas[0], null], [linhas[1], 'mudou desde que você permitiu'], [linhas[2], 'mudou desde que você permitiu']]);
    m.desmontar();
    definirIdioma('en');
    m = await montar(ConfirmarComandosComponent, new TransporteFalso(),
      { pergunta: pergunta(3), comandos: { ...VAZIO, repositorio: linhas }, erro: null, alteradas: [linhas[0]] });
    expect(marcadas()).toEqual([[linhas[0], 'changed since you allowed it'], [linhas[1], null], [linhas[2], null]]);
    m.desmontar();
    // Nothing kept to compare with marks nothing.
    await abrir({ ...VAZIO, repositorio: linhas });
    expect(m.el.querySelector('[data-alterado]')).toBeNull();
  });

  it('offers to let the repository\'s git run as the user\'s own, even where the repository names nothing', async () => {
    await abrir({ ...VAZIO, comoOSeu: [] });
    expect(partes()).toEqual(['comoOSeu']);
    expect(texto('[data-parte="comoOSeu"] h3')).toBe('Deixar o git deste repositório rodar como o seu git roda');
    expect(texto('[data-testid="comandos-mensagem"]')).toContain('da configuração do git deste repositório');
    botao('Permitir e rodar').click();
    expect(respostas).toEqual([true]);
    m.desmontar();
    definirIdioma('en');
    await abrir({ ...VAZIO, repositorio: ['hooks/pre-commit'], comoOSeu: ['hooks/pre-commit'] });
    expect(partes()).toEqual(['repositorio', 'comoOSeu']);
    expect(texto('[data-parte="comoOSeu"] h3')).toBe("Let this repository's git run as your own git does");
  });

  it('shows the browser tools whole: servers, the address every agent is given, and a kept login', async () => {
    await abrir({ ...VAZIO, navegador: ['npx -y @playwright/mcp@latest'], url: 'https://loja.test/entrar', manterLogin: true });
    expect(partes()).toEqual(['navegador']);
    expect(texto('[data-parte="navegador"] li')).toBe('npx -y @playwright/mcp@latest');
    expect([texto('[data-url] span'), texto('[data-url] zd-texto-marcado')]).toEqual(['Endereço no pedido de cada agente: ', 'https://loja.test/entrar']);
    expect(texto('[data-manter-login]')).toContain('não num perfil isolado');
    m.desmontar();
    // On without servers the address alone still goes to the agents.
    await abrir({ ...VAZIO, url: 'http://localhost:3000' });
    expect([partes(), texto('[data-url] zd-texto-marcado'), m.el.querySelector('[data-manter-login]')])
      .toEqual([['navegador'], 'http://localhost:3000', null]);
  });

  it('says the setup runs the repository\'s files as they are when each task starts', async () => {
    await abrir({ ...VAZIO, preparo: './scripts/setup.sh' });
    expect(texto('[data-arquivos-do-repositorio]')).toContain('arquivos do repositório como estiverem no início de cada tarefa');
    m.desmontar();
    definirIdioma('en');
    await abrir({ ...VAZIO, preparo: './scripts/setup.sh' });
    expect(texto('[data-arquivos-do-repositorio]')).toContain("the repository's files as they are at the start of each task");
    m.desmontar();
    await abrir({ ...VAZIO, copiar: ['.env'] });
    expect(m.el.querySelector('[data-arquivos-do-repositorio]')).toBeNull();
  });

  it('marks every character that reads otherwise, wherever it is shown, and says what the marks are', async () => {
    const RLO = '\u202E';
    m = await montar(ConfirmarComandosComponent, new TransporteFalso(), {
      pergunta: { projeto: 3, nome: `loja${RLO}`, pasta: '/home/u/lo\u200Bja' },
      comandos: {
        preparo: `npm ci\n./setup.sh ${RLO}hs.lave`, copiar: ['.env\u00A0'], navegador: ['npx -y chrome-devtools-mcp@latest'],
        url: 'http://x.test/\u2066', agentes: ['agentePadrao: opencode --auto\rmaestro'], tipos: [], repositorio: ['hooks/a\nb'],
      },
      erro: null,
    });
    expect(projeto()).toEqual(['loja⟨U+202E⟩', '/home/u/lo⟨U+200B⟩ja']);
    expect(texto('[data-parte="preparo"] pre')).toBe('npm ci\n./setup.sh ⟨U+202E⟩hs.lave');
    expect(texto('[data-parte="copiar"] li')).toBe('.env⟨U+00A0⟩');
    expect(texto('[data-url] zd-texto-marcado')).toBe('http://x.test/⟨U+2066⟩');
    expect(texto('[data-parte="agentes"] li')).toBe('agentePadrao: opencode --auto⟨U+000D⟩maestro');
    expect(texto('[data-parte="repositorio"] li')).toBe('hooks/a⟨U+000A⟩b');
    expect(marcas()).toEqual(['⟨U+202E⟩', '⟨U+200B⟩', '⟨U+202E⟩', '⟨U+00A0⟩', '⟨U+2066⟩', '⟨U+000D⟩', '⟨U+000A⟩']);
    expect(m.el.textContent).not.toMatch(/[\u202E\u200B\u00A0\u2066\r]/);
    expect(texto('[data-aviso-invisiveis]')).toContain('⟨U+…⟩ marca um caractere que não aparece');
    m.desmontar();
    await abrir(null, 'projeto.json: chave "\u202Ex"');
    expect([texto('[data-erro]'), marcas()]).toEqual(['Não foi possível ler os comandos do projeto: projeto.json: chave "⟨U+202E⟩x"', ['⟨U+202E⟩']]);
    m.desmontar();
    await abrir(TUDO);
    expect([marcas(), m.el.querySelector('[data-aviso-invisiveis]')]).toEqual([[], null]);
  });

  it('when the commands could not be read, says why and offers to try again or refuse', async () => {
    await abrir(null, 'projeto.json inválido: linha 1');
    expect(projeto()).toEqual(['proj3', '/home/u/proj3']);
    expect(m.el.querySelector('[data-erro]')?.textContent).toBe('Não foi possível ler os comandos do projeto: projeto.json inválido: linha 1');
    expect([partes(), botoes()]).toEqual([[], ['Não permitir', 'Tentar de novo']]);
    botao('Tentar de novo').click();
    botao('Não permitir').click();
    expect(respostas).toEqual(['de novo', false]);
  });

  it('speaks English when the UI does', async () => {
    definirIdioma('en');
    await abrir(TUDO);
    expect(m.el.querySelector('h2')?.textContent).toBe("Allow this project's commands?");
    expect(botao("Don't allow")).toBeTruthy();
    await m.mudar({ comandos: null, erro: 'x' });
    expect(botao('Try again')).toBeTruthy();
  });
});

/** A back end holding `abertas` until an answer is kept; `lidos` answers each project's read (a function may throw). */
function servico(abertas: number[], lidos: Record<number, ComandosPendentes | (() => ComandosPendentes)>,
  resposta: PaineisDoAgente = { reiniciar: [], layouts: [] }) {
  const t = new TransporteFalso({
    comandos_do_projeto_perguntas: () => abertas.map(pergunta),
    comandos_do_projeto_ler: ({ id }: Record<string, unknown>) => {
      const lido = lidos[id as number]!;
      return typeof lido === 'function' ? lido() : lido;
    },
    comandos_do_projeto_confirmar: ({ id }: Record<string, unknown>) => {
      abertas.splice(abertas.indexOf(id as number), 1);
      return resposta;
    },
  });
  const inj = injetorCom(t);
  return { t, s: inj.get(ConfirmacaoDeComandos), toasts: inj.get(ToastService), terminais: inj.get(TerminalsService) };
}

describe('project commands questions', () => {
  it('a page that starts after the question was asked shows it, and answers with the digests it showed', async () => {
    const { t, s } = servico([3], { 3: pendentes(TUDO, D1, D2) });
    await s.escutar();
    await esvaziar();
    expect(s.pedido()).toEqual({ pergunta: pergunta(3), pendentes: pendentes(TUDO, D1, D2), erro: null });
    await s.responder(true);
    expect(t.argsDe('comandos_do_projeto_confirmar')).toEqual([{ id: 3, digestos: { preparo: D1, navegador: D2, agentes: null, tipos: null, repositorio: null, comoOSeu: null }, sim: true }]);
    expect(s.pedido()).toBeNull();
  });

  it('asks when the back end says a question opened', async () => {
    const abertas: number[] = [];
    const { t, s } = servico(abertas, { 3: pendentes(TUDO, D1, null) });
    await s.escutar();
    await esvaziar();
    expect(s.pedido()).toBeNull();
    abertas.push(3);
    t.emitir('comandos-do-projeto', { projeto: 3 });
    await esvaziar();
    expect(s.pedido()?.pergunta).toEqual(pergunta(3));
  });

  it('an answer that was not kept shows the question again', async () => {
    const { t, s, toasts } = servico([3], { 3: pendentes(TUDO, D1, null) });
    t.respostas['comandos_do_projeto_confirmar'] = () => { throw 'disco cheio'; };
    await s.ler();
    await s.responder(true);
    expect(toasts.toasts().map((x) => x.titulo)).toEqual(['Não foi possível guardar a resposta: disco cheio']);
    expect(s.pedido()).toEqual({ pergunta: pergunta(3), pendentes: pendentes(TUDO, D1, null), erro: null });
  });

  it('a read that failed shows why; trying again shows the commands, refusing answers no with nothing allowed', async () => {
    let falhar = true;
    const { t, s } = servico([3], {
      3: () => {
        if (falhar) throw 'projeto.json inválido';
        return pendentes(TUDO, D1, null);
      },
    });
    await s.ler();
    expect(s.pedido()).toEqual({ pergunta: pergunta(3), pendentes: null, erro: 'projeto.json inválido' });
    falhar = false;
    await s.ler();
    expect(s.pedido()?.pendentes).toEqual(pendentes(TUDO, D1, null));
    falhar = true;
    await s.ler();
    await s.responder(true);
    expect(t.argsDe('comandos_do_projeto_confirmar')).toEqual([{ id: 3, digestos: { preparo: null, navegador: null, agentes: null, tipos: null, repositorio: null, comoOSeu: null }, sim: false }]);
  });

  it('one project at a time: the one on screen stays while others open, then the next is shown', async () => {
    const abertas = [4];
    const { t, s } = servico(abertas, { 3: pendentes(TUDO, D1, null), 4: pendentes(TUDO, null, D2) });
    await s.ler();
    abertas.unshift(3);
    t.emitir('comandos-do-projeto', { projeto: 3 });
    await esvaziar();
    expect(s.pedido()?.pergunta.projeto).toBe(4);
    await s.responder(false);
    expect(s.pedido()?.pergunta.projeto).toBe(3);
    await s.responder(true);
    expect(s.pedido()).toBeNull();
    expect(t.argsDe('comandos_do_projeto_confirmar').map((a) => [a['id'], a['sim']])).toEqual([[4, false], [3, true]]);
  });

  it('asks for a project that chooses only its agents', async () => {
    const { s } = servico([3], { 3: { comandos: { ...VAZIO, agentes: ['agentePadrao: opencode --auto'] },
      digestos: { preparo: null, navegador: null, agentes: D1, tipos: null, repositorio: null, comoOSeu: null } } });
    await s.ler();
    expect(s.pedido()?.pergunta.projeto).toBe(3);
  });

  it('starts again the panes the allowed answer freed for their agent, and hands on the layouts it changed', async () => {
    const layouts = [{ projeto: 4, layout: { type: 'split' as const, dir: 'row' as const, ratio: 0.5,
      a: { type: 'pane' as const, id: 'q1' }, b: { type: 'pane' as const, id: 'q2', agent: 'opencode' as const } } }];
    const { t, s, terminais } = servico([3], { 3: { comandos: { ...VAZIO, agentes: ['agentePadrao: opencode --auto'] },
      digestos: { preparo: null, navegador: null, agentes: D1, tipos: null, repositorio: null, comoOSeu: null } } }, { reiniciar: ['p1'], layouts });
    const reiniciados: string[] = [];
    vi.spyOn(terminais, 'restart').mockImplementation((p) => void reiniciados.push(p));
    await s.ler();
    expect(await s.responder(true)).toEqual(layouts);
    expect(t.argsDe('comandos_do_projeto_confirmar')).toHaveLength(1);
    expect(reiniciados).toEqual(['p1']);
  });

  it('a question closed unanswered stays pending off the screen until reopened, and the next project\'s shows meanwhile', async () => {
    const abertas = [3, 4];
    const { t, s } = servico(abertas, { 3: pendentes(TUDO, D1, null), 4: pendentes(TUDO, null, D2) });
    const visto = () => [s.pedido()?.pergunta.projeto ?? null, s.adiadas().map((p) => p.projeto)];
    const passos: [string, () => Promise<void>, (number | null | number[])[]][] = [
      ['read', () => s.ler(), [3, []]],
      ['closed', () => s.fechar(), [4, [3]]],
      ['asked again', async () => {
        t.emitir('comandos-do-projeto', { projeto: 3 });
        await esvaziar();
      }, [4, [3]]],
      ['the next answered', async () => { await s.responder(true); }, [null, [3]]],
      ['reopened', () => s.reabrir(3), [3, []]],
      ['closed again', () => s.fechar(), [null, [3]]],
      ['no longer asked', async () => {
        abertas.splice(0);
        await s.ler();
      }, [null, []]],
    ];
    const vistos: [string, unknown][] = [];
    for (const [nome, passo] of passos) {
      await passo();
      vistos.push([nome, visto()]);
    }
    expect(vistos).toEqual(passos.map(([nome, , esperado]) => [nome, esperado]));
    expect(t.argsDe('comandos_do_projeto_confirmar').map((a) => a['id'])).toEqual([4]);
  });

  it('passes over a project with nothing left to allow', async () => {
    const { s } = servico([3, 4], { 3: pendentes(VAZIO, null, null), 4: pendentes(TUDO, D1, null) });
    await s.ler();
    expect(s.pedido()?.pergunta.projeto).toBe(4);
  });
});

describe('project commands question and the keyboard', () => {
  let m: Montado<ConfirmarComandosComponent>;
  afterEach(() => m.desmontar());

  it('leaves every key where the focus is; its key brings the focus in, where Escape closes it unanswered', async () => {
    const { t } = servico([3], { 3: pendentes(TUDO, D1, null) });
    t.respostas['workspace'] = { tabs: [], active: null, warnings: {}, semGit: [], lendoGit: [] };
    const shell = injetorCom(t, ...ESTADO_DA_JANELA, { provide: PLATAFORMA, useValue: 'linux' }).get(EstadoShell);
    await shell.comandos.ler();
    const terminal = document.createElement('textarea');
    document.body.append(terminal);
    terminal.focus();
    m = await montar(ConfirmarComandosComponent, t, { pergunta: pergunta(3), comandos: TUDO },
      [{ provide: ConfirmacaoDeComandos, useValue: shell.comandos }, { provide: PLATAFORMA, useValue: 'linux' }]);
    const caixa = m.el.querySelector('[data-dialogo]')!;
    const chamar = { ctrlKey: true, shiftKey: true };
    expect(m.el.querySelector('[data-tecla]')?.textContent).toBe('Ctrl+Shift+A traz o teclado para esta pergunta; Esc a fecha sem resposta.');
    await comTecladoDoShell(shell, async () => {
      // Swallowed: whether the key was stopped before its target.
      const naTela: [string, Element, string, KeyboardEventInit, boolean][] = [
        ['a letter in the terminal', terminal, 'a', {}, false],
        ['Space and Enter in the terminal', terminal, ' ', {}, false],
        ['Escape in the terminal', terminal, 'Escape', {}, false],
        ['a shortcut in the terminal', terminal, 'K', { ctrlKey: true, shiftKey: true }, true],
        ['Enter on its button', m.el.querySelector('button')!, 'Enter', {}, false],
        ['Tab in it', caixa, 'Tab', {}, false],
        ['a shortcut in it', caixa, 'D', { ctrlKey: true, shiftKey: true }, true],
      ];
      for (const [nome, alvo, key, mods, engolida] of naTela) expect([nome, tecla(alvo, key, mods)]).toEqual([nome, engolida]);
      expect(t.comandos()).not.toContain('layout_split');
      expect(shell.comandos.pedido()).not.toBeNull();

      expect(tecla(terminal, 'A', chamar)).toBe(true);
      await m.ate(() => document.activeElement === caixa);
      expect(tecla(caixa, 'Escape')).toBe(true);
      await esvaziar();
      expect(t.argsDe('comandos_do_projeto_confirmar')).toEqual([]);
      expect([shell.comandos.pedido(), shell.comandos.adiadas()]).toEqual([null, [pergunta(3)]]);

      // Closed, its key shows it again with the keyboard in it.
      expect(tecla(terminal, 'A', chamar)).toBe(true);
      await esvaziar();
      expect([shell.comandos.pedido()?.pergunta, shell.comandos.adiadas(), shell.comandos.focoPedido()]).toEqual([pergunta(3), [], 3]);
    });
    terminal.remove();
  });
});

describe('the keyboard the project commands question holds', () => {
  let m: Montado<ConfirmarComandosComponent>;
  let terminal: HTMLTextAreaElement;
  let atras: HTMLButtonElement;
  let shell: EstadoShell;
  let t: TransporteFalso;
  let montado = false;
  afterEach(() => {
    if (montado) m.desmontar();
    terminal.remove();
    atras.remove();
  });

  /** The question on screen over a project's tab, a terminal and a control behind its backdrop; the keyboard in `foco`. */
  async function abrirSobreOProjeto(foco: 'terminal' | 'ninguem') {
    ({ t } = servico([3], { 3: pendentes(TUDO, D1, null) }));
    shell = injetorCom(t, ...ESTADO_DA_JANELA, { provide: PLATAFORMA, useValue: 'linux' }).get(EstadoShell);
    shell.abas.mostrar({ tabs: [{ project: { id: 3, name: 'proj3', path: '/home/u/proj3' }, layout: { type: 'pane', id: 'p1' } }],
      active: 3, warnings: {}, semGit: [], lendoGit: [] });
    await shell.comandos.ler();
    atras = document.createElement('button');
    atras.textContent = 'Fechar projeto';
    terminal = document.createElement('textarea');
    document.body.append(atras, terminal);
    if (foco === 'terminal') terminal.focus();
    else (document.activeElement as HTMLElement | null)?.blur();
    m = await montar(ConfirmarComandosComponent, t, { pergunta: pergunta(3), comandos: TUDO }, [
      { provide: ConfirmacaoDeComandos, useValue: shell.comandos }, { provide: PilhaDeDialogos, useValue: shell.dialogos },
      { provide: PLATAFORMA, useValue: 'linux' },
    ]);
    montado = true;
    // It took the keyboard from nobody; the rows from nobody give it back.
    if (foco === 'ninguem') (document.activeElement as HTMLElement | null)?.blur();
  }
  const nome = (el: Element | null) => (el === terminal ? 'the terminal' : el === document.body ? 'nobody'
    : el?.getAttribute('role') ?? el?.textContent?.trim() ?? null);

  it.each([
    // Where the focus is, the key, and where it goes; prevented: whether the page moved it rather than the browser.
    ['Tab on its last button', 'Permitir e rodar', {}, 'Não permitir', true],
    ['Shift+Tab on its first button', 'Não permitir', { shiftKey: true }, 'Permitir e rodar', true],
    ['Shift+Tab on the box itself', 'alertdialog', { shiftKey: true }, 'Permitir e rodar', true],
    ['Tab on the box itself: the browser goes on inside it', 'alertdialog', {}, 'alertdialog', false],
    ['Tab on its first button: the browser goes on inside it', 'Não permitir', {}, 'Não permitir', false],
    ['Tab from nobody', 'nobody', {}, 'Não permitir', true],
    ['Shift+Tab from nobody', 'nobody', { shiftKey: true }, 'Permitir e rodar', true],
    ['Tab in the terminal it came over', 'the terminal', {}, 'the terminal', false],
  ] as const)('%s', async (_caso, de, mods, para, movida) => {
    await abrirSobreOProjeto(de === 'the terminal' ? 'terminal' : 'ninguem');
    const caixa = m.el.querySelector<HTMLElement>('[data-dialogo]')!;
    const alvos: Record<string, HTMLElement> = { 'the terminal': terminal, nobody: document.body, alertdialog: caixa };
    for (const b of m.el.querySelectorAll('button')) alvos[b.textContent!.trim()] = b;
    const alvo = alvos[de];
    if (alvo !== document.body) alvo.focus();
    await comTecladoDoShell(shell, async () => {
      expect([nome(document.activeElement), tecla(alvo, 'Tab', mods), nome(document.activeElement)]).toEqual([de, movida, para]);
    });
    expect(document.activeElement).not.toBe(atras);
  });

  it.each([
    ['Ctrl+Shift+K, the palette', 'K', { ctrlKey: true, shiftKey: true }, () => shell.camadas.paletteOpen()],
    ['Ctrl+comma, the preferences', ',', { ctrlKey: true }, () => shell.camadas.prefsOpen()],
  ] as const)('a shortcut typed in the terminal behind it opens no overlay under it: %s', async (_caso, key, mods, aberta) => {
    await abrirSobreOProjeto('terminal');
    await comTecladoDoShell(shell, async () => {
      expect([tecla(terminal, key, mods), aberta(), document.activeElement === terminal]).toEqual([true, false, true]);
      // Once answered, the same key opens it.
      await shell.comandos.responder(false);
      m.desmontar();
      montado = false;
      expect([tecla(terminal, key, mods), aberta()]).toEqual([true, true]);
    });
  });

  it('a palette open before it came runs no command that would open under it', async () => {
    await abrirSobreOProjeto('terminal');
    for (const id of ['preferences', 'overview', 'uso', 'ajuda-atalhos', 'ajuda-diagnostico', 'ajuda-introducao']) shell.runCommand(id);
    const c = shell.camadas;
    expect([c.prefsOpen(), c.overview(), c.uso(), c.atalhosAberto(), c.diagnosticoAberto(), c.introducaoAberta()]).toEqual(Array(6).fill(false));
  });
});

describe('the project commands question\'s key', () => {
  it('goes to the terminal when no question waits', async () => {
    const { t } = servico([], {});
    const shell = injetorCom(t, ...ESTADO_DA_JANELA, { provide: PLATAFORMA, useValue: 'linux' }).get(EstadoShell);
    await shell.comandos.ler();
    const terminal = document.createElement('textarea');
    document.body.append(terminal);
    await comTecladoDoShell(shell, async () => {
      expect(tecla(terminal, 'A', { ctrlKey: true, shiftKey: true })).toBe(false);
    });
    terminal.remove();
  });
});

import { beforeEach, describe, expect, it } from 'vitest';
import { esvaziar, injetorCom, TransporteFalso } from '../../testes/transporte-falso';
import { SERVICO } from '../ipc/ponte';
import type { Assistente } from '../ipc/tipos';
import { Introducao } from './introducao';

const assistente = (id: string, nome: string, instalado: boolean, extra: Partial<Assistente> = {}): Assistente => ({
  id, agente: (id === 'antigravity' ? 'antigravity' : id) as Assistente['agente'], nome, instalado,
  acao: instalado ? 'entrar' : 'instalar', comando: instalado ? null : `npm install -g ${id}`, motivo: null,
  url_manual: `https://docs.example/${id}`, ...extra,
});
const lista = (claude: boolean, codex: boolean) => [
  assistente('claude', 'Claude Code', claude), assistente('codex', 'Codex', codex),
  assistente('antigravity', 'Antigravity', false, { acao: 'manual', comando: null, motivo: 'sem instalação' }),
];

let t: TransporteFalso;
let s: Introducao;

function montar(respostas: Record<string, unknown>) {
  t = new TransporteFalso({
    assistente_executar: (a: Record<string, unknown>) => ({ pane: `assistente-${a['id']}-${a['acao']}`, pasta: '/casa' }),
    assistente_encerrar: null, ...respostas,
  });
  s = injetorCom(t, Introducao).get(Introducao);
}

async function sair(pane: string, code: number) {
  t.emitir('pty-exit', { pane, code });
  await esvaziar();
}

describe('introduction', () => {
  beforeEach(async () => {
    montar({ assistentes_listar: lista(false, false), exemplo_criar: '/casa/Morvik/exemplo' });
    await s.ler();
  });

  it('without an installed assistant it goes no further than the list, and finishing sends the user back there', async () => {
    s.avancar();
    s.avancar();
    expect([s.passo(), s.podeContinuar(), s.nomePrimeiro()]).toEqual([2, false, 'o primeiro assistente instalado']);
    s.passo.set(3);
    expect(await s.criarExemplo()).toBeNull();
    expect([s.passo(), s.erro()]).toEqual([2, 'Instale um assistente para continuar.']);
  });

  it('the first installed assistant in list order runs in the first pane', async () => {
    t.respostas['assistentes_listar'] = lista(false, true);
    await s.ler();
    expect(s.nomePrimeiro()).toBe('Codex');
    expect(await s.criarExemplo()).toEqual({ caminho: '/casa/Morvik/exemplo', agente: 'codex' });
    t.respostas['exemplo_criar'] = () => { throw 'Não consegui criar o projeto de exemplo: disco cheio'; };
    expect(await s.criarExemplo()).toBeNull();
    expect(s.erro()).toBe('Não consegui criar o projeto de exemplo: disco cheio');
  });

  it('an install asks first, and a second one while it runs does nothing', async () => {
    s.pedirInstalacao(s.assistentes()[0]);
    expect(s.confirmando()).toEqual({ id: 'claude', nome: 'Claude Code', comando: 'npm install -g claude' });
    s.confirmarInstalacao();
    await esvaziar();
    s.pedirInstalacao(s.assistentes()[1]);
    s.confirmarInstalacao();
    await s.iniciar('codex', 'instalar');
    expect([s.confirmando(), t.argsDe('assistente_executar')]).toEqual([null, [{ id: 'claude', acao: 'instalar' }]]);
  });

  it('a failed install stays with its code until tried again, which starts a fresh run', async () => {
    await s.iniciar('claude', 'instalar');
    await sair('assistente-claude-instalar', 1);
    expect([s.execucao.rodando()?.codigo, s.execucao.ocupado(), s.urlManual('claude')]).toEqual([1, false, 'https://docs.example/claude']);
    s.tentarDeNovo();
    await esvaziar();
    expect([s.execucao.rodando()?.codigo, t.argsDe('assistente_executar').length]).toEqual([null, 2]);
    t.respostas['assistentes_listar'] = lista(true, false);
    await sair('assistente-claude-instalar', 0);
    expect([s.execucao.rodando(), s.naoAchou(), s.podeContinuar()]).toEqual([null, false, true]);
  });

  it('an install that ended well but left the assistant unfound says so', async () => {
    await s.iniciar('codex', 'instalar');
    await sair('assistente-codex-instalar', 0);
    expect([s.execucao.rodando(), s.naoAchou()]).toEqual([null, true]);
    await s.iniciar('codex', 'entrar');
    expect(s.naoAchou()).toBe(false);
  });

  // Claude Code signs in inside its own session, which may end with 0 without
  // an account: what counts is the agent's state read afresh after it ends.
  const medidor = (tipo: string) => (a: Record<string, unknown>) => [{ provedor: a['provedor'], estado: { tipo } }];
  it.each([
    ['left without an account, code 0', 'claude', 0, medidor('deslogada'), 'nao'],
    ['ended with an account', 'claude', 0, medidor('ok'), 'sim'],
    ['ended on an account without plan limits', 'claude', 0, medidor('sem_limites'), 'api'],
    ['ended with a meter that could not tell', 'claude', 0, medidor('falhou'), 'incerto'],
    ['ended with a meter that did not answer', 'claude', 0, () => { throw 'sem resposta'; }, 'incerto'],
    ['left Antigravity without an account, code 0', 'antigravity', 0, medidor('deslogada'), 'nao'],
    ['of a login command, ended well', 'codex', 0, medidor('ok'), 'sim'],
    ['of a login command, ended with an error', 'codex', 3, medidor('ok'), 'nao'],
  ] as const)('a sign-in that %s says whether it went through', async (_n, id, codigo, limites, entrou) => {
    t.respostas['limites_atualizar'] = limites;
    await s.iniciar(id, 'entrar');
    expect(s.execucao.rodando()?.pasta).toBe('/casa');
    await sair(`assistente-${id}-entrar`, codigo);
    expect([s.execucao.rodando()?.codigo, s.execucao.ocupado(), s.entrou()]).toEqual([codigo, false, entrou]);
    expect(t.comandos().filter((c) => c === 'assistentes_listar')).toHaveLength(2);
    expect(t.argsDe('limites_atualizar')).toEqual(id === 'codex' ? [] : [{ provedor: id }]);
    s.fecharRodada();
    expect([s.execucao.rodando(), s.entrou()]).toEqual([null, null]);
  });

  it('a sign-in ended from the screen ends its terminal and is judged as any other end', async () => {
    t.respostas['limites_atualizar'] = medidor('deslogada');
    await s.iniciar('claude', 'entrar');
    await s.execucao.encerrar();
    await esvaziar();
    expect(t.argsDe('assistente_encerrar')).toEqual([{ pane: 'assistente-claude-entrar' }]);
    expect([s.execucao.rodando()?.acabou, s.execucao.ocupado(), s.entrou()]).toEqual([true, false, 'nao']);
    // An exit that comes after the end was asked is not heard twice.
    await sair('assistente-claude-entrar', 0);
    expect(t.argsDe('limites_atualizar')).toHaveLength(1);
  });

  it('a verdict that comes after the sign-in was started again is not the new run\'s', async () => {
    const respostas: ((tipo: string) => void)[] = [];
    t.respostas['limites_atualizar'] = () => new Promise((r) => respostas.push((tipo) => r(medidor(tipo)({ provedor: 'claude' }))));
    await s.iniciar('claude', 'entrar');
    await sair('assistente-claude-entrar', 0);
    await s.iniciar('claude', 'entrar');
    respostas[0]('deslogada');
    await esvaziar();
    expect([s.execucao.rodando()?.acabou, s.entrou()]).toEqual([false, null]);
    await sair('assistente-claude-entrar', 0);
    expect(s.entrou()).toBeNull();
    respostas[1]('ok');
    await esvaziar();
    expect(s.entrou()).toBe('sim');
  });

  it('a start or a list that fails shows its text and keeps the list', async () => {
    t.respostas['assistente_executar'] = () => { throw 'Não encontrei "npm" neste computador.'; };
    await s.iniciar('claude', 'instalar');
    expect(s.erro()).toBe('Não encontrei "npm" neste computador.');
    t.respostas['assistentes_listar'] = () => { throw 'falhou'; };
    await s.ler();
    expect([s.erro(), s.assistentes().length]).toEqual(['falhou', 3]);
  });

  it('a chosen folder finishes and ends the run still shown; a cancelled dialog does nothing', async () => {
    await s.iniciar('claude', 'instalar');
    t.respostas['assistentes_listar'] = lista(true, false);
    await s.ler();
    t.respostas[SERVICO.abrirDialogo] = null;
    expect(await s.escolherPasta()).toBeNull();
    t.respostas[SERVICO.abrirDialogo] = '/projetos/alfa';
    expect(await s.escolherPasta()).toEqual({ caminho: '/projetos/alfa', agente: 'claude' });
    await esvaziar();
    expect([s.execucao.rodando(), t.argsDe('assistente_encerrar')]).toEqual([null, [{ pane: 'assistente-claude-instalar' }]]);
  });
});

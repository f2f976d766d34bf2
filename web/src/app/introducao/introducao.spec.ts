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

  it.each([
    ['ended well', 0, true],
    ['ended with an error', 3, false],
  ] as const)('a sign-in that %s stays on screen saying whether it went through', async (_n, codigo, entrou) => {
    await s.iniciar('codex', 'entrar');
    expect(s.execucao.rodando()?.pasta).toBe('/casa');
    await sair('assistente-codex-entrar', codigo);
    expect([s.execucao.rodando()?.codigo, s.execucao.ocupado(), s.entrou()]).toEqual([codigo, false, entrou]);
    expect(t.comandos().filter((c) => c === 'assistentes_listar')).toHaveLength(2);
    s.fecharRodada();
    expect([s.execucao.rodando(), s.entrou()]).toEqual([null, null]);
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

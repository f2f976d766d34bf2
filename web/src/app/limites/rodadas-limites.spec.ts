import { beforeEach, describe, expect, it } from 'vitest';
import { esvaziar, injetorCom, TransporteFalso } from '../../testes/transporte-falso';
import { definirIdioma } from '../i18n/idioma';
import type { Assistente, EstadoMedidor, LimiteProvedor } from '../ipc/tipos';
import { AtualizacaoLimites } from './estado-limites';
import { RodadasLimites } from './rodadas-limites';

const estadoDe = (provedor: string, tipo: EstadoMedidor['tipo']): LimiteProvedor => ({
  provedor, nome: provedor, estado: { tipo }, plano: null, janelas: [], menor_renovacao_s: null, renova_compacto: null,
  restante_pct_apertado: null, lido_em: 0, desatualizada: false,
});
const pane = (id: string, acao: string) => `assistente-${id}-${acao}`;

let t: TransporteFalso;
let r: RodadasLimites;
let depois: EstadoMedidor['tipo'] | null;

function montar() {
  depois = 'ok';
  t = new TransporteFalso({
    assistente_executar: ({ id, acao }: Record<string, unknown>) => ({ pane: pane(id as string, acao as string), pasta: '/dados/sonda-limites' }),
    assistente_encerrar: null,
    limites_atualizar: ({ provedor }: Record<string, unknown>) => {
      if (depois === null) throw 'sem resposta';
      return [estadoDe(provedor as string, depois)];
    },
  });
  r = injetorCom(t, AtualizacaoLimites, RodadasLimites).get(RodadasLimites);
}

async function terminar(id: string, acao: string, code: number) {
  t.emitir('pty-exit', { pane: pane(id, acao), code });
  await esvaziar();
  await esvaziar();
}

beforeEach(() => {
  definirIdioma('pt');
  montar();
});

describe('runs from the limits popover', () => {
  it.each([
    ['a sign-in that worked', 'entrar', 0, 'ok', 'Login feito.', true],
    ['a confirmation that worked, though the screen was not understood', 'confiar', 0, 'falhou', 'Pasta confirmada.', true],
    ['a sign-in still signed out', 'entrar', 0, 'deslogada', 'Ainda sem sessão.', true],
    ['a folder still unconfirmed', 'confiar', 0, 'pasta_nao_confiavel', 'Ainda sem confirmação.', true],
    ['a run whose reading failed', 'confiar', 0, null, 'Não consegui ler agora.', true],
    ['an install that worked', 'instalar', 0, 'ok', null, false],
    ['an install not yet found', 'instalar', 0, 'nao_instalado', 'Instalado, mas o Morvik ainda não o encontrou. Feche e abra o app.', true],
    ['an install that failed', 'instalar', 1, 'ok', 'Não deu certo. Veja o terminal.', true],
  ] as const)('%s', async (_n, acao, codigo, estado, aviso, fica) => {
    depois = estado;
    expect(await r.iniciar('claude', acao)).toBe(true);
    await terminar('claude', acao, codigo);
    expect(t.argsDe('limites_atualizar')).toEqual([{ provedor: 'claude' }]);
    expect([r.aviso(), r.execucao.rodando() !== null]).toEqual([aviso, fica]);
  });

  it('a confirmation left inside the agent is ended from its window and ends with a result line', async () => {
    depois = 'ok';
    await r.iniciar('claude', 'confiar');
    await r.execucao.encerrar();
    await esvaziar();
    expect(t.argsDe('assistente_encerrar')).toEqual([{ pane: pane('claude', 'confiar') }]);
    expect([r.aviso(), r.execucao.rodando()?.acabou, r.execucao.ocupado()]).toEqual(['Pasta confirmada.', true, false]);
  });

  it('asks before an install, runs the command shown, and a cancel only forgets it', async () => {
    const a = { id: 'codex', nome: 'Codex', acao: 'instalar', comando: 'npm i -g @openai/codex' } as Assistente;
    r.pedirInstalacao(a);
    r.cancelarInstalacao();
    expect([r.confirmando(), t.comandos()]).toEqual([null, []]);
    r.pedirInstalacao(a);
    expect(r.confirmando()).toEqual({ id: 'codex', nome: 'Codex', comando: 'npm i -g @openai/codex' });
    await r.rodarInstalacao();
    expect([r.confirmando(), t.argsDe('assistente_executar')]).toEqual([null, [{ id: 'codex', acao: 'instalar' }]]);
    r.pedirInstalacao({ ...a, comando: null });
    expect(r.confirmando()).toBeNull();
  });

  it('reads a sign-in closed before it ended again, but not a closed install', async () => {
    await r.iniciar('claude', 'entrar');
    r.fecharJanela();
    await esvaziar();
    expect([t.argsDe('assistente_encerrar'), t.argsDe('limites_atualizar')]).toEqual([[{ pane: pane('claude', 'entrar') }], [{ provedor: 'claude' }]]);
    await r.iniciar('codex', 'instalar');
    r.fecharJanela();
    await esvaziar();
    expect(t.argsDe('limites_atualizar')).toEqual([{ provedor: 'claude' }]);
  });
});

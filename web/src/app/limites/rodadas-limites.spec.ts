import { beforeEach, describe, expect, it } from 'vitest';
import { esvaziar, injetorCom, TransporteFalso } from '../../testes/transporte-falso';
import { definirIdioma } from '../i18n/idioma';
import type { Assistente, EstadoMedidor, LimiteProvedor } from '../ipc/tipos';
import { AtualizacaoLimites } from './estado-limites';
import { RodadasLimites } from './rodadas-limites';

type Lido = EstadoMedidor['tipo'] | EstadoMedidor;
const estadoDe = (provedor: string, lido: Lido): LimiteProvedor => ({
  provedor, nome: provedor, estado: typeof lido === 'string' ? { tipo: lido } : lido, plano: null, janelas: [], menor_renovacao_s: null,
  renova_compacto: null, restante_pct_apertado: null, lido_em: 0, desatualizada: false,
});
// What the meter says of a usage screen it does not know, and of a CLI that
// gave no screen before the probe's deadline.
const TELA_DESCONHECIDA: EstadoMedidor = { tipo: 'falhou', tela_desconhecida: true };
const SEM_RESPOSTA: EstadoMedidor = { tipo: 'falhou' };
const pane = (id: string, acao: string) => `assistente-${id}-${acao}`;

let t: TransporteFalso;
let r: RodadasLimites;
let depois: Lido | null;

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
  // A sign-in or confirmation is judged by the agent's state read afresh once
  // it ended: only a reading that shows the account says it went through.
  it.each([
    ['a sign-in that worked', 'pt', 'entrar', 0, 'ok', 'Login feito.', true],
    ['a sign-in to an account without plan limits', 'pt', 'entrar', 0, 'sem_limites',
      'Login feito, numa conta cobrada pela API: ela não tem limites de plano.', true],
    ['a sign-in to an account without plan limits', 'en', 'entrar', 0, 'sem_limites',
      'Signed in, to an account billed through the API: it has no plan limits.', true],
    ['a confirmation on an account without plan limits', 'pt', 'confiar', 0, 'sem_limites', 'Pasta confirmada.', true],
    ['a sign-in still signed out', 'pt', 'entrar', 0, 'deslogada', 'Ainda sem sessão.', true],
    ['a sign-in whose screen was not understood', 'pt', 'entrar', 0, TELA_DESCONHECIDA, 'Terminou, mas não deu para confirmar o login.', true],
    ['a sign-in whose meter got no answer', 'pt', 'entrar', 0, SEM_RESPOSTA, 'Terminou, mas não deu para confirmar o login.', true],
    ['a sign-in whose meter got no answer', 'en', 'entrar', 0, SEM_RESPOSTA, 'It ended, but Morvik could not confirm the sign-in.', true],
    ['a sign-in whose reading failed', 'pt', 'entrar', 0, null, 'Terminou, mas não deu para confirmar o login.', true],
    ['a confirmation that worked', 'pt', 'confiar', 0, 'ok', 'Pasta confirmada.', true],
    ['a folder still unconfirmed', 'pt', 'confiar', 0, 'pasta_nao_confiavel', 'Ainda sem confirmação.', true],
    ['a confirmation whose screen was not understood', 'pt', 'confiar', 0, TELA_DESCONHECIDA,
      'Terminou, mas não deu para saber se a pasta foi confirmada.', true],
    ['a confirmation whose screen was not understood', 'en', 'confiar', 0, TELA_DESCONHECIDA,
      'It ended, but Morvik could not tell whether the folder was confirmed.', true],
    ['a confirmation whose reading failed', 'pt', 'confiar', 0, null, 'Terminou, mas não deu para saber se a pasta foi confirmada.', true],
    ['an install that worked', 'pt', 'instalar', 0, 'ok', null, false],
    ['an install not yet found', 'pt', 'instalar', 0, 'nao_instalado', 'Instalado, mas o Morvik ainda não o encontrou. Feche e abra o app.', true],
    ['an install that failed', 'pt', 'instalar', 1, 'ok', 'Não deu certo. Veja o terminal.', true],
  ] as const)('%s (%s)', async (_n, idioma, acao, codigo, estado, aviso, fica) => {
    definirIdioma(idioma);
    depois = estado;
    expect(await r.iniciar('claude', acao)).toBe(true);
    await terminar('claude', acao, codigo);
    expect(t.argsDe('limites_atualizar')).toEqual([{ provedor: 'claude' }]);
    expect([r.aviso(), r.execucao.rodando() !== null]).toEqual([aviso, fica]);
  });

  it.each([
    ['sign-in', 'entrar'],
    ['confirmation', 'confiar'],
    ['install', 'instalar'],
  ] as const)('the late answer of an earlier %s lands on no later run', async (_n, acao) => {
    const respostas: ((tipo: EstadoMedidor['tipo']) => void)[] = [];
    t.respostas['limites_atualizar'] = ({ provedor }: Record<string, unknown>) =>
      new Promise((ok) => respostas.push((tipo) => ok([estadoDe(provedor as string, tipo)])));
    await r.iniciar('claude', acao);
    await terminar('claude', acao, 0);
    r.fecharJanela();
    await r.iniciar('claude', 'entrar');
    respostas[0]('ok');
    await esvaziar();
    expect([r.aviso(), r.execucao.rodando()?.acao, r.execucao.rodando()?.acabou]).toEqual([null, 'entrar', false]);
    await terminar('claude', 'entrar', 0);
    respostas[1]('deslogada');
    await esvaziar();
    expect(r.aviso()).toBe('Ainda sem sessão.');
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

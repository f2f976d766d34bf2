import { beforeEach, describe, expect, it } from 'vitest';
import { RECUSAS_PREFERENCIAS, recursos, usoConfigPadrao } from '../../testes/preferencias';
import { injetorCom, TransporteFalso } from '../../testes/transporte-falso';
import { definirIdioma } from '../i18n/idioma';
import { RECURSOS } from '../inicio/tokens';
import type { UsoConfig } from '../ipc/tipos';
import { LimitesMaestro } from './limites-maestro';


let t: TransporteFalso;
let s: LimitesMaestro;

async function montar(respostas: Record<string, unknown> = {}, ligados = recursos()) {
  t = new TransporteFalso({
    uso_config: usoConfigPadrao(),
    uso_config_salvar: (a: Record<string, unknown>) => {
      const n = (a['cfg'] as UsoConfig).limite_maestro;
      if (!(n >= 1 && n <= 100)) throw RECUSAS_PREFERENCIAS.limite.pt;
      return null;
    },
    ...respostas,
  });
  s = injetorCom(t, LimitesMaestro, { provide: RECURSOS, useValue: ligados }).get(LimitesMaestro);
  await s.carregar();
}

beforeEach(() => definirIdioma('pt'));

describe('maestro limits', () => {
  it.each([['0'], ['101'], ['1.5'], [''], ['   '], ['abc']])('refuses %j and sends nothing', async (texto) => {
    await montar();
    await s.confirmar('claude', texto);
    expect([s.erro(), t.comandos()]).toEqual(['Limite inválido para claude: use um número inteiro de 1 a 100.', ['uso_config']]);
    expect(s.valor('claude')).toBe(texto);
  });

  it.each([['1', 1], ['100', 100], [' 85 ', 85]])('saves %j as the agent’s whole record with only the limit replaced', async (texto, n) => {
    await montar();
    s.editar('codex', texto);
    await s.confirmar('codex', texto);
    expect(t.argsDe('uso_config_salvar')).toEqual([{ cfg: { provedor: 'codex', cobranca: 'assinatura', mensalidade: null, limite_maestro: n } }]);
    expect([s.erro(), s.valor('codex'), s.valor('claude')]).toEqual([null, String(n), '90']);
  });

  it('cannot save before the billing records arrived', async () => {
    await montar({ uso_config: () => { throw 'banco indisponível'; } });
    expect(s.erro()).toBe('Não foi possível carregar o Maestro: banco indisponível');
    await s.confirmar('claude', '80');
    expect([s.erro(), s.valor('claude'), t.comandos()])
      .toEqual(['Não foi possível salvar o limite de claude: configuração do Maestro não carregada.', '80', ['uso_config']]);
  });

  it('keeps the typed text when the back end refuses it', async () => {
    await montar({ uso_config_salvar: () => { throw 'disco cheio'; } });
    await s.confirmar('claude', '70');
    expect([s.erro(), s.valor('claude'), s.usoConfig()[0].limite_maestro])
      .toEqual(['Não foi possível salvar o limite de claude: disco cheio', '70', 90]);
  });

  it('reads nothing while the usage feature is off', async () => {
    await montar({}, recursos({ uso: false }));
    expect([s.ligado, t.chamadas]).toEqual([false, []]);
  });
});

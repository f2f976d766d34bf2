// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { montar as montarComponente, type Montado } from '../../testes/montagem';
import { recursos } from '../../testes/preferencias';
import { injetorCom, TransporteFalso } from '../../testes/transporte-falso';
import { definirIdioma } from '../i18n/idioma';
import { RECURSOS } from '../inicio/tokens';
import type { ConfigNavegador } from '../ipc/tipos';
import { NavegadorPrefs } from './navegador-prefs';
import { PreferencesComponent } from './preferences.component';

const PADRAO: ConfigNavegador = { ligado: false, servidores: ['devtools'], url: 'http://localhost:3000', manterLogin: false };

let t: TransporteFalso;
function montar(guardada: ConfigNavegador = PADRAO, extra: Record<string, unknown> = {}) {
  let atual = guardada;
  t = new TransporteFalso({
    navegador_ler: () => atual,
    navegador_salvar: async ({ config }: Record<string, unknown>) => {
      await new Promise((r) => setTimeout(r, 1));
      atual = config as ConfigNavegador;
      return null;
    },
    ...extra,
  });
  return injetorCom(t, NavegadorPrefs).get(NavegadorPrefs);
}

beforeEach(() => definirIdioma('pt'));

describe('project browser preferences', () => {
  it('saves quick changes in order, each on top of the record the previous one left', async () => {
    const n = montar();
    await n.carregar(7);
    await Promise.all([n.salvar({ ligado: true }), n.alternarServidor('playwright', true), n.salvar({ manterLogin: true })]);
    expect(t.argsDe('navegador_salvar')).toEqual([
      { id: 7, config: { ...PADRAO, ligado: true } },
      { id: 7, config: { ...PADRAO, ligado: true, servidores: ['devtools', 'playwright'] } },
      { id: 7, config: { ligado: true, servidores: ['devtools', 'playwright'], url: 'http://localhost:3000', manterLogin: true } },
    ]);
    expect([n.config(), n.erro()]).toEqual([t.argsDe('navegador_salvar')[2]!['config'], null]);
  });

  it('keeps Chrome DevTools when the only checked server is turned off', async () => {
    const n = montar({ ...PADRAO, servidores: ['playwright'] });
    await n.carregar(7);
    await n.alternarServidor('playwright', false);
    expect(n.config()!.servidores).toEqual(['devtools']);
    await n.alternarServidor('devtools', false);
    expect(n.config()!.servidores).toEqual(['devtools']);
  });

  it.each([['http://localhost 3000'], ['ftp://site'], ['http://'], ['localhost:3000'], ['HTTP://site']])(
    'refuses the address %j without sending it and shows the saved one', async (url) => {
      const n = montar({ ...PADRAO, url: 'https://loja.test' });
      await n.carregar(7);
      const antes = n.config();
      await n.salvar({ url });
      expect([t.argsDe('navegador_salvar'), n.erro(), n.config()]).toEqual([
        [], 'URL inválida: use http:// ou https:// e sem espaços', antes,
      ]);
      expect(n.config()).not.toBe(antes);
    });

  it('reports a refused save and goes on with the next one', async () => {
    let vezes = 0;
    const n = montar(PADRAO, {
      navegador_salvar: () => {
        if (vezes++ === 0) throw 'disco cheio';
        return null;
      },
    });
    await n.carregar(7);
    const primeira = n.salvar({ ligado: true });
    const segunda = n.salvar({ manterLogin: true });
    await primeira;
    expect([n.erro(), n.config()!.ligado]).toEqual(['Não foi possível salvar o navegador do projeto: disco cheio', false]);
    await segunda;
    expect([n.erro(), n.config()]).toEqual([null, { ...PADRAO, manterLogin: true }]);
  });

  it('drops a reading for a project no longer active and reports a failed one', async () => {
    let responder: (c: ConfigNavegador) => void = () => {};
    const n = montar(PADRAO, {
      navegador_ler: ({ id }: Record<string, unknown>) => {
        if (id === 1) return new Promise((r) => (responder = r));
        throw 'projeto não está aberto';
      },
    });
    const primeira = n.carregar(1);
    await n.carregar(2);
    responder({ ...PADRAO, ligado: true });
    await primeira;
    expect([n.config(), n.erro()]).toEqual([null, 'Não foi possível ler o navegador do projeto: projeto não está aberto']);
    await n.carregar(null);
    expect([n.config(), n.erro(), t.argsDe('navegador_ler').length]).toEqual([null, null, 2]);
  });
});

describe('the project browser rows of the preferences', () => {
  let m: Montado<PreferencesComponent> | null = null;
  afterEach(() => {
    m?.desmontar();
    m = null;
  });

  it('keeps the boxes clicked while the address is saved: every change saved in order, each row showing it', async () => {
    let guardada: ConfigNavegador = { ...PADRAO, ligado: true };
    // Each save waits until the test answers it, so the clicks come while the address's is in flight.
    const pendentes: (() => void)[] = [];
    const t = new TransporteFalso({
      navegador_ler: () => guardada,
      navegador_salvar: ({ config }: Record<string, unknown>) => new Promise((r) => pendentes.push(() => {
        guardada = config as ConfigNavegador;
        r(null);
      })),
    });
    m = await montarComponente(PreferencesComponent, t, { projetoAtivo: 7 }, [
      { provide: RECURSOS, useValue: recursos({ maestro: false, medidor: false, uso: false, ditado: false }) },
    ]);
    const el = m.el;
    const achar = (css: string) => el.querySelector<HTMLInputElement>(`[data-testid="navegador"] ${css}`);
    await m.ate(() => achar('input[aria-label="Endereço do site do projeto"]') !== null);
    const caixas = () => [...el.querySelectorAll<HTMLInputElement>('[data-testid="navegador"] input[type="checkbox"]')]
      .map((c) => [c.getAttribute('aria-label') ?? c.parentElement!.textContent!.trim(), c.checked]);

    const campo = achar('input[aria-label="Endereço do site do projeto"]')!;
    campo.value = 'http://127.0.0.1:9/site';
    campo.dispatchEvent(new Event('change'));
    await m.mudar();
    [...el.querySelectorAll('[data-testid="navegador"] label')].find((l) => l.textContent!.trim() === 'Playwright')!
      .querySelector('input')!.click();
    achar('input[aria-label="Manter login do navegador"]')!.click();
    while (pendentes.length > 0) {
      pendentes.shift()!();
      await m.mudar();
    }

    const site = { ligado: true, servidores: ['devtools'], url: 'http://127.0.0.1:9/site', manterLogin: false };
    expect(t.argsDe('navegador_salvar').map((a) => a['config'])).toEqual([
      site, { ...site, servidores: ['devtools', 'playwright'] }, { ...site, servidores: ['devtools', 'playwright'], manterLogin: true },
    ]);
    expect([caixas(), campo.value, achar('[role="alert"]')]).toEqual([[
      ['Navegador do projeto', true], ['Chrome DevTools', true], ['Playwright', true], ['Manter login do navegador', true],
    ], 'http://127.0.0.1:9/site', null]);
  });
});

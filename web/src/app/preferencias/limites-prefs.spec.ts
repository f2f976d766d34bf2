import { beforeEach, describe, expect, it } from 'vitest';
import { injetorCom, TransporteFalso } from '../../testes/transporte-falso';
import { definirIdioma } from '../i18n/idioma';
import { PLATAFORMA } from '../inicio/tokens';
import type { LimitesConfig } from '../ipc/tipos';
import { CONFIG_LIMITES_PADRAO } from '../limites/limites';
import { EstadoLimitesPrefs } from './estado-limites-prefs';
import { MedidorPrefs } from './medidor-prefs';

/** Stores like the back end: duplicates dropped, missing known providers appended. */
function normalizar(c: LimitesConfig): LimitesConfig {
  const ordem = [...new Set(c.ordem)];
  for (const p of CONFIG_LIMITES_PADRAO.ordem) if (!ordem.includes(p)) ordem.push(p);
  return { ordem, ocultos: [...new Set(c.ocultos)], intervalo_min: c.intervalo_min };
}

let t: TransporteFalso;
async function montar(guardada: LimitesConfig = CONFIG_LIMITES_PADRAO, extra: Record<string, unknown> = {}) {
  let atual = normalizar(guardada);
  t = new TransporteFalso({
    limites_config_ler: () => atual,
    limites_config_salvar: async ({ config }: Record<string, unknown>) => {
      await new Promise((r) => setTimeout(r, 1));
      return (atual = normalizar(config as LimitesConfig));
    },
    ...extra,
  });
  const s = injetorCom(t, EstadoLimitesPrefs).get(EstadoLimitesPrefs);
  await s.carregar();
  return s;
}

beforeEach(() => definirIdioma('pt'));

describe('limits preferences', () => {
  it.each([['0'], ['31'], ['2.5'], [''], ['  '], ['x']])('refuses the interval %j and sends nothing', async (texto) => {
    const s = await montar();
    expect(await s.intervalo(texto)).toBe(false);
    expect([s.erro(), t.argsDe('limites_config_salvar')]).toEqual(['Intervalo inválido: use um número inteiro de 1 a 30.', []]);
  });

  it.each([['1', 1], [' 30 ', 30]])('saves the interval %j', async (texto, n) => {
    const s = await montar();
    expect(await s.intervalo(texto)).toBe(true);
    expect([s.config()!.intervalo_min, s.intervaloTexto()]).toEqual([n, String(n)]);
  });

  it('hides an already hidden provider once, and shows it again', async () => {
    const s = await montar({ ...CONFIG_LIMITES_PADRAO, ocultos: ['codex'] });
    await s.mostrar('codex', false);
    expect(s.config()!.ocultos).toEqual(['codex']);
    await s.mostrar('codex', true);
    expect(s.config()!.ocultos).toEqual([]);
  });

  it('moves step by step on fast clicks, each save starting from the last answer', async () => {
    const s = await montar();
    await Promise.all([s.mover('antigravity', -1), s.mover('antigravity', -1), s.mover('claude', -1)]);
    expect(t.argsDe('limites_config_salvar').map((a) => (a['config'] as LimitesConfig).ordem)).toEqual([
      ['claude', 'antigravity', 'codex'], ['antigravity', 'claude', 'codex'], ['claude', 'antigravity', 'codex'],
    ]);
  });

  it('shows a stored order naming only some providers with the others appended', async () => {
    const s = await montar({ ordem: ['codex', 'xai'], ocultos: [], intervalo_min: 9 });
    expect(s.mostrada().ordem).toEqual(['codex', 'xai', 'claude', 'antigravity']);
  });

  it('keeps the defaults, saves nothing and says so when the read fails; the retry reads again', async () => {
    const s = await montar(CONFIG_LIMITES_PADRAO, { limites_config_ler: () => { throw 'sem banco'; } });
    expect([s.falhou(), s.mostrada(), await s.mover('codex', 1), await s.intervalo('5')]).toEqual([true, CONFIG_LIMITES_PADRAO, false, false]);
    expect(t.argsDe('limites_config_salvar')).toEqual([]);
    t.respostas['limites_config_ler'] = CONFIG_LIMITES_PADRAO;
    await s.carregar();
    expect([s.falhou(), s.config()]).toEqual([false, CONFIG_LIMITES_PADRAO]);
  });

  it('shows a failed save and keeps what is stored', async () => {
    const s = await montar(CONFIG_LIMITES_PADRAO, { limites_config_salvar: () => { throw 'Não consegui salvar: disk I/O error'; } });
    expect(await s.mostrar('claude', false)).toBe(false);
    expect([s.erro(), s.config()!.ocultos]).toEqual(['Não foi possível salvar os limites: Não consegui salvar: disk I/O error', []]);
  });
});

describe('meter row', () => {
  function medidor(plataforma: string, respostas: Record<string, unknown>) {
    t = new TransporteFalso(respostas);
    return injetorCom(t, MedidorPrefs, { provide: PLATAFORMA, useValue: plataforma }).get(MedidorPrefs);
  }

  it.each([
    ['linux', 'registrado', true, 'Com o medidor ligado, o Morvik inicia com a sua sessão e continua na bandeja quando você fecha a janela.'],
    ['linux', 'requer_aprovacao', true, 'Ative a entrada Morvik nos aplicativos de inicialização da sua área de trabalho'],
    ['macos', 'requer_aprovacao', true, 'Aprove em Ajustes → Geral → Itens de Início'],
    ['linux', 'desligado', false, null],
    ['macos', 'registrado', true, null],
  ])('on %s in state %s: on %s, note %j', async (plataforma, estado, ligado, nota) => {
    const m = medidor(plataforma, { medidor_estado: estado });
    await m.carregar();
    expect([m.ligado(), m.nota(), m.desabilitado()]).toEqual([ligado, nota, false]);
  });

  it('counts a failed read as absent, with the switch disabled', async () => {
    const m = medidor('linux', { medidor_estado: () => { throw 'x'; } });
    await m.carregar();
    expect([m.estado(), m.desabilitado(), m.nota()]).toEqual(['ausente', true, 'Disponível no app instalado']);
  });

  it('takes the state the switch answers, and names a failed switch-off', async () => {
    const m = medidor('linux', { medidor_estado: 'registrado', medidor_set: ({ ligado }: Record<string, unknown>) => {
      if (!ligado) throw 'permissão negada';
      return 'registrado';
    } });
    await m.carregar();
    await m.alternar(false);
    expect([m.ligado(), m.erro(), m.ocupado()]).toEqual([true, 'Não foi possível desligar o medidor: permissão negada', false]);
  });

  it('opens the start-up items, and names an opener that cannot start', async () => {
    let abertos = 0;
    const m = medidor('linux', { medidor_estado: 'requer_aprovacao', abrir_itens_de_inicio: () => {
      if (++abertos > 1) throw 'No such file or directory';
      return null;
    } });
    await m.carregar();
    await m.abrirItensDeInicio();
    expect([abertos, m.erro()]).toEqual([1, null]);
    await m.abrirItensDeInicio();
    expect([abertos, m.erro()]).toEqual([2, 'Não foi possível abrir os Ajustes: No such file or directory']);
  });
});

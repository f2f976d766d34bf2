import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { esvaziar, injetorCom, TransporteFalso } from '../../testes/transporte-falso';
import { definirIdioma } from '../i18n/idioma';
import type { AlertaUso, EstadoMedidor, LimiteProvedor, ResumoMedidor } from '../ipc/tipos';
import { AtualizacaoLimites, EstadoBarraLimites, LeitorMedidor, MEDIDOR_VAZIO } from './estado-limites';
import {
  alertasNovos, aparecerNaBarra, CHAVE_VISTO_ATE, CONFIG_LIMITES_PADRAO, horaAlerta, lerVistoAte, marcarVistos, ordenarLimites,
  rotuloLimite, textoAlerta, textoFalha,
} from './limites';

const limite = (provedor: string, campos: Partial<LimiteProvedor> = {}): LimiteProvedor => ({
  provedor, nome: provedor === 'claude' ? 'Claude Code' : provedor, estado: { tipo: 'ok' }, plano: null, janelas: [],
  menor_renovacao_s: null, renova_compacto: null, restante_pct_apertado: 60, lido_em: 1_700_000_000, desatualizada: false, ...campos,
});
const alerta = (avisado_em: number, limite = '80'): AlertaUso => ({ provedor: 'claude', janela: 'Semana', limite, avisado_em });

const fusoOriginal = process.env.TZ;
beforeEach(() => definirIdioma('pt'));
afterEach(() => (process.env.TZ = fusoOriginal));

describe('limits helpers', () => {
  it('orders by the configured order, unknown ids last in their order of arrival', () => {
    const lista = ['opencode', 'antigravity', 'xai', 'claude', 'codex'].map((p) => limite(p));
    const ordem = ordenarLimites(lista, { ...CONFIG_LIMITES_PADRAO, ordem: ['codex', 'claude', 'antigravity'] });
    expect(ordem.map((l) => l.provedor)).toEqual(['codex', 'claude', 'antigravity', 'opencode', 'xai']);
  });

  it.each<[EstadoMedidor['tipo'], string[], boolean]>([
    ['ok', [], true], ['falhou', [], true], ['deslogada', [], true], ['sem_medidor', [], false], ['nao_instalado', [], false],
    ['sem_limites', [], false],
    ['ok', ['claude'], false],
  ])('state %s hidden %j shows in the bar: %s', (tipo, ocultos, mostra) => {
    expect(aparecerNaBarra(limite('claude', { estado: { tipo } }), { ...CONFIG_LIMITES_PADRAO, ocultos })).toBe(mostra);
  });

  it.each([
    ['signed out', { estado: { tipo: 'deslogada' } }, 'Limites do Claude Code: sem sessão'],
    ['to confirm', { estado: { tipo: 'pasta_nao_confiavel' } }, 'Limites do Claude Code: precisa da sua confirmação'],
    ['no reading', { restante_pct_apertado: null }, 'Limites do Claude Code: sem leitura'],
    ['left', { restante_pct_apertado: 57.5 }, 'Limites do Claude Code: 58% restante'],
    ['left with reset', { renova_compacto: '3h20m' }, 'Limites do Claude Code: 60% restante, renova em 3h20m'],
    ['failed', { estado: { tipo: 'falhou' } }, 'Limites do Claude Code: 60% restante (última leitura)'],
    ['failed with reset', { estado: { tipo: 'falhou' }, restante_pct_apertado: 40, renova_compacto: '2d' },
      'Limites do Claude Code: 40% restante, renova em 2d (última leitura)'],
  ] as const)('labels an indicator %s', (_n, campos, texto) => {
    expect(rotuloLimite(limite('claude', campos as Partial<LimiteProvedor>))).toBe(texto);
  });

  it.each([
    ['an unknown screen after a good reading', true, true, 'A CLI mudou a tela de uso; atualize o Morvik. Última leitura boa às 19:13.'],
    ['no answer after a good reading', false, true, 'Não consegui ler agora. Última leitura boa às 19:13.'],
    ['an unknown screen, never read well', true, false, 'Não entendi a tela de uso da CLI; se continuar assim, atualize o Morvik.'],
    ['no answer, never read well', false, false, 'Não consegui ler agora.'],
  ])('a failed reading after %s says so', (_n, telaDesconhecida, leuAntes, texto) => {
    process.env.TZ = 'America/Sao_Paulo';
    const janelas = leuAntes ? [{ id: '5h', rotulo: '5 h', usado_pct: 40, restante_pct: 60, renova_em: null, sem_uso_desde_renovacao: false, ritmo: null }] : [];
    expect(textoFalha(limite('claude', { estado: { tipo: 'falhou', tela_desconhecida: telaDesconhecida, versao: null }, janelas }))).toBe(texto);
  });

  it.each([['80', 'Passou de 80% de uso.'], ['95', 'Passou de 95% de uso.'], ['ritmada', 'Ritmo alto: nesse passo, acaba antes de renovar.'],
    ['5h-95', 'Perto do fim da janela de 5 h.'], ['semanal-x', 'semanal-x']])('alert level %s reads %j', (nivel, texto) => {
    expect(textoAlerta(nivel)).toBe(texto);
  });

  it('shows the time alone for an alert of today, day and month first for one of yesterday', () => {
    process.env.TZ = 'America/Sao_Paulo';
    const agora = new Date('2026-06-10T09:00:00').getTime();
    expect(horaAlerta(new Date('2026-06-10T08:05:00').getTime() / 1000, agora)).toBe('08:05');
    expect(horaAlerta(new Date('2026-06-09T23:40:00').getTime() / 1000, agora)).toBe('09/06 23:40');
  });
});

describe('unseen alerts', () => {
  const guardado = (valor: string | null) => ({ getItem: (k: string) => (k === CHAVE_VISTO_ATE ? valor : null) });

  it.each([[null, 0], ['abc', 0], ['', 0], ['150', 150]])('reads the stored mark %j as %s', (valor, n) => {
    expect(lerVistoAte(guardado(valor))).toBe(n);
  });

  it('counts everything unseen at first, nothing after opening, and only alerts raised since then', () => {
    const escritos: string[] = [];
    const gravar = { setItem: (_k: string, v: string) => void escritos.push(v) };
    let avisos = [alerta(200), alerta(100)];
    let visto = lerVistoAte(guardado(null));
    expect(alertasNovos(avisos, visto)).toBe(2);
    visto = marcarVistos(avisos, visto, gravar);
    expect([alertasNovos(avisos, visto), escritos]).toEqual([0, ['200']]);
    avisos = [alerta(300, 'ritmada'), ...avisos];
    expect(alertasNovos(avisos, visto)).toBe(1);
    // A list that lost its newest entries never moves the mark back.
    expect(marcarVistos([alerta(100)], 300, gravar)).toBe(300);
  });
});

describe('limits bar state', () => {
  it('falls back to no indicators and the default settings, then follows both events until it ends', async () => {
    const t = new TransporteFalso({ limites_ler: () => { throw 'sem estado'; }, limites_config_ler: () => { throw 'x'; } });
    const s = injetorCom(t, EstadoBarraLimites).get(EstadoBarraLimites);
    s.iniciar();
    await esvaziar();
    expect([s.limites(), s.config()]).toEqual([[], CONFIG_LIMITES_PADRAO]);
    t.emitir('limites-atualizados', [limite('codex'), limite('claude'), limite('opencode', { estado: { tipo: 'sem_medidor' } })]);
    t.emitir('limites-config', { ordem: ['claude', 'codex', 'antigravity'], ocultos: ['codex'], intervalo_min: 5 });
    expect([s.ordenados().map((l) => l.provedor), s.indicadores().map((l) => l.provedor)]).toEqual([['claude', 'codex', 'opencode'], ['claude']]);
    s.encerrar();
    expect([t.ouvindo('limites-atualizados'), t.ouvindo('limites-config')]).toEqual([0, 0]);
  });

  it('undoes a subscription that completes after the bar is gone', async () => {
    const t = new TransporteFalso({ limites_ler: [], limites_config_ler: CONFIG_LIMITES_PADRAO });
    const s = injetorCom(t, EstadoBarraLimites).get(EstadoBarraLimites);
    s.iniciar();
    s.encerrar();
    await esvaziar();
    expect(t.ouvindo('limites-atualizados')).toBe(0);
  });
});

describe('popover refreshes', () => {
  function montar() {
    const pendentes: ((l: LimiteProvedor[]) => void)[] = [];
    const t = new TransporteFalso({ limites_atualizar: () => new Promise((ok) => pendentes.push(ok)) });
    const a = injetorCom(t, AtualizacaoLimites).get(AtualizacaoLimites);
    const recebidas: LimiteProvedor[][] = [];
    a.aoAtualizar = (l) => recebidas.push(l);
    return { t, a, pendentes, recebidas };
  }

  it('sends one command for a double click and shares it', async () => {
    const { t, a, pendentes, recebidas } = montar();
    const um = a.atualizar('claude');
    const dois = a.atualizar('claude');
    expect([t.argsDe('limites_atualizar'), a.lendo('claude'), a.lendo('codex')]).toEqual([[{ provedor: 'claude' }], true, false]);
    pendentes[0]([limite('claude')]);
    expect(await um).toBe(await dois);
    expect([recebidas.length, a.lendoIds()]).toEqual([1, []]);
  });

  it('reads all alongside one agent, and an agent asked for meanwhile joins the read of all', async () => {
    const { t, a, pendentes } = montar();
    void a.atualizar('codex');
    void a.atualizar(null);
    void a.atualizar('claude');
    void a.atualizar('codex');
    expect(t.argsDe('limites_atualizar')).toEqual([{ provedor: 'codex' }, { provedor: null }]);
    expect(a.lendo('antigravity')).toBe(true);
    pendentes.forEach((ok) => ok([]));
    await esvaziar();
    expect(a.lendoIds()).toEqual([]);
  });

  it('keeps the list and says why when a refresh fails', async () => {
    const t = new TransporteFalso({ limites_atualizar: () => { throw 'provedor desconhecido: Claude'; } });
    const a = injetorCom(t, AtualizacaoLimites).get(AtualizacaoLimites);
    expect(await a.atualizar('Claude')).toBeNull();
    expect([a.erro(), a.lendoIds()]).toEqual(['Não consegui atualizar agora: provedor desconhecido: Claude', []]);
  });
});

describe('meter reads', () => {
  it('skips a read while one is in flight and empties the summary on failure', async () => {
    let chamadas = 0;
    let soltar: (r: ResumoMedidor) => void = () => undefined;
    const leitor = new LeitorMedidor(() => {
      chamadas++;
      if (chamadas === 2) return Promise.reject(new Error('store'));
      return new Promise((ok) => (soltar = ok));
    });
    const primeira = leitor.lerAgora();
    await leitor.lerAgora();
    expect(chamadas).toBe(1);
    soltar({ provedores: [], alertas: 1, avisos: [alerta(5)] });
    await primeira;
    expect(leitor.medidor().alertas).toBe(1);
    await leitor.lerAgora();
    expect(leitor.medidor()).toEqual(MEDIDOR_VAZIO);
  });
});

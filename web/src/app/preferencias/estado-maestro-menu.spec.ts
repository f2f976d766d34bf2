import { beforeEach, describe, expect, it } from 'vitest';
import { backEndDoMaestro, configMaestro, configProjeto, recursos, TIPOS_PADRAO, tipo } from '../../testes/preferencias';
import { esvaziar, injetorCom, TransporteFalso } from '../../testes/transporte-falso';
import { definirIdioma } from '../i18n/idioma';
import { RECURSOS } from '../inicio/tokens';
import type { MaestroConfigView } from '../ipc/tipos';
import { EstadoMaestroMenu } from './estado-maestro-menu';

const PROJETO = 4;
const DO_PROJETO = () => configProjeto([tipo('Média', { descricao: 'do projeto', agente: 'codex' }), tipo('Docs')], { modelo: 'gpt-6-sol', esforco: 'low' });

let t: TransporteFalso;
let s: EstadoMaestroMenu;

async function montar(projeto: number | null = PROJETO, respostas: Record<string, unknown> = {}, ligados = recursos()) {
  const inicio = configMaestro({ global: { agente: { agente: 'claude', modelo: 'claude-opus-4-5', esforco: 'high' }, tipos: TIPOS_PADRAO.map((x) => ({ ...x })) } });
  t = new TransporteFalso({ ...backEndDoMaestro(inicio, { [PROJETO]: DO_PROJETO(), 9: configProjeto() }), ...respostas });
  s = injetorCom(t, EstadoMaestroMenu, { provide: RECURSOS, useValue: ligados }).get(EstadoMaestroMenu);
  await s.definirProjeto(projeto);
  t.chamadas.length = 0;
}

/** Answers of a command held back until the test lets them go, in any order. */
function segurar(cmd: string) {
  const pendentes: { args: Record<string, unknown>; soltar: (v?: unknown) => void; falhar: (e: unknown) => void }[] = [];
  const real = t.respostas[cmd] as (a: Record<string, unknown>) => unknown;
  t.respostas[cmd] = (args: Record<string, unknown>) =>
    new Promise((ok, erro) => pendentes.push({ args, soltar: (v) => ok(v ?? real(args)), falhar: erro }));
  return pendentes;
}

beforeEach(() => definirIdioma('pt'));

describe('maestro menu: what a committed change sends', () => {
  const global = (agente: object, tipos = TIPOS_PADRAO as unknown[]) => ({ agente, tipos, projectId: PROJETO });
  const comTipo = (i: number, campos: object) => TIPOS_PADRAO.map((x, k) => (k === i ? { ...x, ...campos } : x));
  const MAESTRO = { agente: 'claude', modelo: 'claude-opus-4-5', esforco: 'high' };
  it.each([
    ['the maestro agent clears its model and effort', (m: EstadoMaestroMenu) => m.escolherAgenteMaestro('codex'),
      'maestro_config_salvar_global', global({ agente: 'codex', modelo: null, esforco: null })],
    ['the maestro model replaces that field only', (m: EstadoMaestroMenu) => m.escolherMaestro('modelo', 'claude-sonnet-4-5'),
      'maestro_config_salvar_global', global({ ...MAESTRO, modelo: 'claude-sonnet-4-5' })],
    ['the maestro effort replaces that field only', (m: EstadoMaestroMenu) => m.escolherMaestro('esforco', null),
      'maestro_config_salvar_global', global({ ...MAESTRO, esforco: null })],
    ['a type agent clears that type’s model and effort', (m: EstadoMaestroMenu) => m.escolherAgenteTipo(1, 'opencode'),
      'maestro_config_salvar_global', global(MAESTRO, comTipo(1, { agente: 'opencode', modelo: null, esforco: null }))],
    ['a type model replaces that field only', (m: EstadoMaestroMenu) => m.escolherModeloTipo(0, 'claude-opus-4-5'),
      'maestro_config_salvar_global', global(MAESTRO, comTipo(0, { modelo: 'claude-opus-4-5' }))],
    ['a type effort replaces that field only', (m: EstadoMaestroMenu) => m.escolherEsforcoTipo(3, 'high'),
      'maestro_config_salvar_global', global(MAESTRO, comTipo(3, { esforco: 'high' }))],
    ['a left name field saves the global scope as typed', (m: EstadoMaestroMenu) => { m.editarTipo(2, { nome: 'Comum' }); return m.confirmarCampo(); },
      'maestro_config_salvar_global', global(MAESTRO, comTipo(2, { nome: 'Comum' }))],
    ['the project maestro model sends the project record', (m: EstadoMaestroMenu) => { m.escolherAba('projeto'); return m.escolherMaestroProjeto('modelo', null); },
      'maestro_config_salvar_projeto', { projectId: PROJETO, projeto: { ...DO_PROJETO(), modelo: null } }],
    ['the project maestro effort sends the project record', (m: EstadoMaestroMenu) => { m.escolherAba('projeto'); return m.escolherMaestroProjeto('esforco', 'high'); },
      'maestro_config_salvar_projeto', { projectId: PROJETO, projeto: { ...DO_PROJETO(), esforco: 'high' } }],
    ['a project type agent sends the project record with that type cleared', (m: EstadoMaestroMenu) => { m.escolherAba('projeto'); return m.escolherAgenteTipo(0, 'claude'); },
      'maestro_config_salvar_projeto',
      { projectId: PROJETO, projeto: { ...DO_PROJETO(), tipos: [tipo('Média', { descricao: 'do projeto' }), tipo('Docs')] } }],
    ['restoring asks for the defaults', (m: EstadoMaestroMenu) => m.restaurar(), 'maestro_config_restaurar', { projectId: PROJETO }],
  ])('%s', async (_, agir, cmd, args) => {
    await montar();
    await agir(s);
    expect(t.chamadas).toEqual([{ cmd, args }]);
  });

  it('restarts the working copies from what the back end stored', async () => {
    await montar();
    t.respostas['maestro_config_salvar_global'] = (a: Record<string, unknown>) =>
      configMaestro({ global: { agente: a['agente'] as MaestroConfigView['global']['agente'], tipos: [tipo('Comum', { modelo: 'x' })] } });
    s.editarTipo(0, { nome: '  Comum  ' });
    await s.confirmarCampo();
    expect(s.tipos()).toEqual([tipo('Comum', { modelo: 'x' })]);
  });

  it('restores the five default types and keeps the maestro agent', async () => {
    await montar();
    await s.remover(0);
    await s.escolherAgenteMaestro('codex');
    await s.restaurar();
    expect([s.tipos().map((x) => x.nome), s.rasGlobal()?.agente.agente]).toEqual([TIPOS_PADRAO.map((x) => x.nome), 'codex']);
  });

  it('sends nothing while the maestro feature is off', async () => {
    await montar(PROJETO, {}, recursos({ maestro: false }));
    await s.escolherAgenteMaestro('codex');
    await s.restaurar();
    expect(t.chamadas).toEqual([]);
  });
});

describe('maestro menu: validation before every send', () => {
  it('keeps a new type with an empty name and sends nothing', async () => {
    await montar();
    s.acrescentar();
    expect(s.focoPendente()).toBe('Nome do tipo 6');
    await s.confirmarCampo();
    expect([s.erro(), s.tipos().length, t.chamadas]).toEqual(['Não salvo: tipo 6: nome vazio', 6, []]);
  });

  it('refuses two names equal but for case and blanks', async () => {
    await montar();
    s.editarTipo(0, { nome: 'Build' });
    s.editarTipo(1, { nome: ' build ' });
    await s.escolherAgenteMaestro('codex');
    expect([s.erro(), t.chamadas, s.rasGlobal()?.agente.agente]).toEqual(['Não salvo: nome repetido " build "', [], 'codex']);
  });

  it('shows the back end’s refusal of a save', async () => {
    await montar(PROJETO, { maestro_config_salvar_projeto: () => { throw 'projeto não está aberto'; } });
    s.escolherAba('projeto');
    await s.escolherMaestroProjeto('modelo', null);
    expect(s.erro()).toBe('Não foi possível salvar: projeto não está aberto');
    await s.restaurar();
    expect(s.erro()).toBeNull();
  });
});

describe('maestro menu: reordering and removing with the keyboard', () => {
  it.each([
    ['the second type up: the first card’s up is disabled, so its down', 1, 0, 'Descer tipo 1', 'Tipo Alta complexidade na posição 1 de 5'],
    ['the first type down: the second card’s down', 0, 1, 'Descer tipo 2', 'Tipo Arquitetura na posição 2 de 5'],
    ['the fourth type down to last: its up', 3, 4, 'Subir tipo 5', 'Tipo Básica na posição 5 de 5'],
    ['the third type up: the second card’s up', 2, 1, 'Subir tipo 2', 'Tipo Média na posição 2 de 5'],
  ])('%s', async (_, de, para, foco, anuncio) => {
    await montar();
    await s.mover(de, para);
    const ordem = TIPOS_PADRAO.map((x) => x.nome);
    ordem.splice(para, 0, ordem.splice(de, 1)[0]);
    expect([s.focoPendente(), s.anuncio(), s.tipos().map((x) => x.nome)]).toEqual([foco, anuncio, ordem]);
    expect((t.argsDe('maestro_config_salvar_global')[0]['tipos'] as { nome: string }[]).map((x) => x.nome)).toEqual(ordem);
  });

  it('focuses the remove button that takes the removed card’s place, and "+ Tipo" when none is left', async () => {
    await montar();
    await s.remover(4);
    expect([s.focoPendente(), s.anuncio()]).toEqual(['Remover tipo 4', 'Tipo Testes E2E removido']);
    await s.remover(1);
    expect(s.focoPendente()).toBe('Remover tipo 2');
    s.escolherAba('projeto');
    await s.remover(1);
    await s.remover(0);
    expect([s.focoPendente(), s.anuncio(), t.argsDe('maestro_config_salvar_projeto').at(-1)?.['projeto']])
      .toEqual(['Acrescentar tipo', 'Tipo Média removido', { ...DO_PROJETO(), tipos: [] }]);
  });
});

describe('maestro menu: tabs and marks', () => {
  it.each([
    ['no active project', null, true, false],
    ['a project whose view has no menu', PROJETO, false, false],
    ['a project with its menu', PROJETO, true, true],
  ])('%s', async (_, projeto, comMenu, aba) => {
    await montar(projeto, comMenu ? {} : { maestro_config_ler: () => configMaestro({ projeto: null }) });
    s.escolherAba('projeto');
    expect([s.temAbaProjeto(), s.abaMostrada()]).toEqual([aba, aba ? 'projeto' : 'global']);
  });

  it('marks a project type named like a global one, and names the project’s maestro agent', async () => {
    await montar(PROJETO, {
      maestro_config_ler: () => ({ ...configMaestro({ projeto: DO_PROJETO() }), maestro_projeto: 'codex' }),
    });
    expect(s.substituiGlobal(' média ')).toBe(false);
    s.escolherAba('projeto');
    expect([s.substituiGlobal(' média '), s.substituiGlobal('Docs'), s.substituiGlobal(''), s.agenteDoProjeto()])
      .toEqual([true, false, false, 'codex']);
  });
});

describe('maestro menu: reads', () => {
  it('drops the answer for a project that is no longer active, and goes back to the global tab', async () => {
    await montar();
    s.escolherAba('projeto');
    const leituras = segurar('maestro_config_ler');
    const primeira = s.definirProjeto(PROJETO);
    const segunda = s.definirProjeto(9);
    leituras[1].soltar();
    await segunda;
    leituras[0].soltar();
    await primeira;
    expect([s.aba(), s.cfg()?.projeto]).toEqual(['global', configProjeto()]);
    expect(leituras.map((l) => l.args)).toEqual([{ projectId: PROJETO }, { projectId: 9 }]);
  });

  it('shows a failed read', async () => {
    await montar(PROJETO, { maestro_config_ler: () => { throw 'projeto não está aberto'; } });
    expect([s.erro(), s.cfg()]).toEqual(['Não foi possível ler o menu do maestro: projeto não está aberto', null]);
  });

  it('takes only the catalogue from a read after a catalogue event, so a typed description stays', async () => {
    await montar();
    s.editarTipo(2, { descricao: 'digitando…' });
    const novo = { claude: [{ id: 'claude-nova', rotulo: 'Nova' }] };
    t.respostas['maestro_config_ler'] = () => configMaestro({ catalogo: novo, catalogo_lido_em: 1_765_100_000 });
    await s.catalogoAtualizado();
    expect([s.tipos()[2].descricao, s.cfg()?.catalogo, s.cfg()?.catalogo_lido_em, s.cfg()?.projeto])
      .toEqual(['digitando…', novo, 1_765_100_000, DO_PROJETO()]);
  });

  it('applies a catalogue read whole when no view had arrived yet', async () => {
    t = new TransporteFalso(backEndDoMaestro());
    s = injetorCom(t, EstadoMaestroMenu).get(EstadoMaestroMenu);
    await s.catalogoAtualizado();
    expect(s.tipos().length).toBe(5);
  });
});

describe('maestro menu: saves in commit order', () => {
  it('sends the second save only after the first is answered, and keeps text typed meanwhile', async () => {
    await montar();
    const saves = segurar('maestro_config_salvar_global');
    const primeira = s.escolherModeloTipo(0, 'claude-sonnet-4-5');
    const segunda = s.escolherEsforcoTipo(1, 'high');
    s.editarTipo(2, { descricao: 'escrevendo' });
    await esvaziar();
    expect(saves.length).toBe(1);
    saves[0].soltar();
    await primeira;
    await esvaziar();
    expect([saves.length, s.tipos()[2].descricao]).toEqual([2, 'escrevendo']);
    const tiposDa = (i: number) => saves[i].args['tipos'] as { modelo: string | null; esforco: string | null }[];
    expect([tiposDa(0)[0].modelo, tiposDa(0)[1].esforco, tiposDa(1)[0].modelo, tiposDa(1)[1].esforco])
      .toEqual(['claude-sonnet-4-5', 'low', 'claude-sonnet-4-5', 'high']);
    saves[1].soltar();
    await segunda;
    expect([s.tipos()[2].descricao, s.cfg()?.global.tipos[1].esforco, s.tipos()[1].esforco]).toEqual(['escrevendo', 'high', 'high']);
  });

  it('goes on with the chain after a failed save', async () => {
    await montar();
    const saves = segurar('maestro_config_salvar_global');
    const primeira = s.escolherModeloTipo(0, null);
    const segunda = s.escolherModeloTipo(1, null);
    await esvaziar();
    saves[0].falhar('disco cheio');
    await primeira;
    expect(s.erro()).toBe('Não foi possível salvar: disco cheio');
    await esvaziar();
    saves[1].soltar();
    await segunda;
    expect([saves.length, s.erro(), s.tipos()[1].modelo]).toEqual([2, null, null]);
  });
});

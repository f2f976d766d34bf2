import { beforeEach, describe, expect, it } from 'vitest';
import { esvaziar, injetorCom, TransporteFalso } from '../../testes/transporte-falso';
import { definirIdioma } from '../i18n/idioma';
import { AREA_TRANSFERENCIA } from '../inicio/tokens';
import type { RelatorioDiagnostico } from '../ipc/tipos';
import { TerminalsService } from '../terminais/terminals.service';
import { EstadoDiagnostico, linhaDoProjeto, secaoSobrando } from './estado-diagnostico';

const relatorio = (extra: Partial<RelatorioDiagnostico> = {}): RelatorioDiagnostico => ({
  versao: '0.2.5', plataforma: 'linux x86_64', motor: 'openpty 2.36', barreira_git: 'Landlock',
  projeto: { aberto: false, paineis: 0, nome: null }, clis: [], sobrando: [], fora: [],
  divergencia: { painel_sem_processo: [], processo_sem_painel: [] }, erro_processos: null, nota_windows: 'nota', ...extra,
});
const SOBRA = { pid: 41, ppid: 1, inicio: 'i', nome: 'sleep', painel: 'p', motivo: 'ficou' };

let t: TransporteFalso;
let s: EstadoDiagnostico;
let area: string[];
let areaFalha: boolean;

function montar(respostas: Record<string, unknown>) {
  t = new TransporteFalso(respostas);
  area = [];
  areaFalha = false;
  const copiar = async (texto: string) => {
    if (areaFalha) throw new Error('sem permissão');
    area.push(texto);
  };
  const injetor = injetorCom(t, EstadoDiagnostico, { provide: AREA_TRANSFERENCIA, useValue: copiar },
    { provide: TerminalsService, useValue: { telasVivas: () => ['a', 'b'] } });
  s = injetor.get(EstadoDiagnostico);
}

beforeEach(() => definirIdioma('pt'));

describe('EstadoDiagnostico', () => {
  it('keeps only the answer of the newest refresh, whatever order the answers arrive in', async () => {
    const pendentes: ((r: RelatorioDiagnostico) => void)[] = [];
    montar({ diagnostico_coletar: () => new Promise((ok) => pendentes.push(ok)) });
    const primeira = s.atualizar();
    const segunda = s.atualizar();
    pendentes[1](relatorio({ versao: 'nova' }));
    await segunda;
    pendentes[0](relatorio({ versao: 'velha' }));
    await primeira;
    expect([s.dados()?.versao, s.carregando()]).toEqual(['nova', false]);
    expect(t.argsDe('diagnostico_coletar')[0]).toEqual({ telas: ['a', 'b'] });
  });

  it('shows a failed refresh above the report it keeps', async () => {
    montar({ diagnostico_coletar: relatorio() });
    await s.atualizar();
    t.respostas['diagnostico_coletar'] = () => { throw 'sem /proc'; };
    await s.atualizar();
    expect([s.erro(), s.dados()?.versao]).toEqual(['Não consegui ler o diagnóstico: sem /proc', '0.2.5']);
  });

  it('ends a leftover, then refreshes carrying the refusal and without the confirmation', async () => {
    montar({ diagnostico_coletar: relatorio({ sobrando: [SOBRA] }), diagnostico_encerrar: () => { throw 'Esse processo já não está sobrando.'; } });
    await s.atualizar();
    s.confirmando.set(SOBRA);
    t.respostas['diagnostico_coletar'] = relatorio();
    await s.encerrar(SOBRA);
    expect(t.argsDe('diagnostico_encerrar')).toEqual([{ pid: 41, inicio: 'i' }]);
    expect([s.erro(), s.confirmando(), s.encerrando(), s.dados()?.sobrando]).toEqual(['Esse processo já não está sobrando.', null, false, []]);
  });

  it('copies the redacted text, falls back to the manual area, and reports a text it could not build', async () => {
    montar({ diagnostico_texto: 'Diagnóstico do Morvik\n' });
    await s.copiar();
    expect([area, s.aviso(), s.textoManual()]).toEqual([['Diagnóstico do Morvik\n'], 'Copiado, sem caminhos pessoais.', null]);
    areaFalha = true;
    await s.copiar();
    expect([s.aviso(), s.textoManual()]).toEqual(['Não consegui copiar sozinho: selecione o texto abaixo.', 'Diagnóstico do Morvik\n']);
    t.respostas['diagnostico_texto'] = () => { throw 'falhou'; };
    await s.copiar();
    expect([s.erro(), s.aviso(), s.textoManual()]).toEqual(['Não consegui montar o texto: falhou', null, null]);
    await esvaziar();
  });
});

describe('diagnostics sections', () => {
  it('writes the project line with an empty name and says none without a project', () => {
    expect(linhaDoProjeto({ aberto: true, paineis: 3, nome: null })).toBe(' · 3 painéis');
    expect(linhaDoProjeto({ aberto: false, paineis: 0, nome: null })).toBe('nenhum');
    definirIdioma('en');
    expect(linhaDoProjeto({ aberto: true, paineis: 2, nome: 'app' })).toBe('app · 2 panes');
  });

  it('shows only the listing failure when there is one', () => {
    expect(secaoSobrando(relatorio({ erro_processos: 'x', sobrando: [SOBRA] }))).toBe('erro');
    expect(secaoSobrando(relatorio())).toBe('vazio');
    expect(secaoSobrando(relatorio({ sobrando: [SOBRA] }))).toBe('lista');
  });
});

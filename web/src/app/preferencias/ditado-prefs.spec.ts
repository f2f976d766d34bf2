// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { montar, type Montado } from '../../testes/montagem';
import { recursos } from '../../testes/preferencias';
import { esvaziar, injetorCom, TransporteFalso } from '../../testes/transporte-falso';
import { DitadoService } from '../ditado/ditado.service';
import { definirIdioma } from '../i18n/idioma';
import { PLATAFORMA, RECURSOS } from '../inicio/tokens';
import type { DitadoProjeto, EstadoModelo, Plataforma } from '../ipc/tipos';
import { DitadoPrefs, termosDoVocabulario } from './ditado-prefs';
import { PreferencesComponent } from './preferences.component';

const AUSENTE: EstadoModelo = { pronto: false, baixando: null, bytes: 0, erro: null };

beforeEach(() => definirIdioma('pt'));

describe('dictation preferences', () => {
  function servico(extra: Record<string, unknown> = {}) {
    const t = new TransporteFalso({ ditado_modelo: AUSENTE, ...extra });
    return { t, p: injetorCom(t, DitadoPrefs).get(DitadoPrefs) };
  }

  it('saves engine and vocabulary one after the other, each with the whole record the previous left', async () => {
    let guardado: DitadoProjeto = { vocabulario: ['Morvik'], motor: 'mac' };
    const { t, p } = servico({
      projeto_ditado_ler: () => guardado,
      projeto_ditado_salvar: async (a: Record<string, unknown>) => {
        await new Promise((r) => setTimeout(r, 1));
        guardado = { vocabulario: a['vocabulario'] as string[], motor: a['motor'] as DitadoProjeto['motor'] };
        return null;
      },
    });
    await p.carregarProjeto(3);
    expect(p.vocabTexto()).toBe('Morvik');
    await Promise.all([p.salvarVocabulario('  pty \n\n  ConPTY  \r\n \n'), p.salvarMotor('')]);
    expect(t.argsDe('projeto_ditado_salvar')).toEqual([
      { id: 3, vocabulario: ['pty', 'ConPTY'], motor: 'mac' },
      { id: 3, vocabulario: ['pty', 'ConPTY'], motor: null },
    ]);
    expect([p.projeto(), p.erro()]).toEqual([{ vocabulario: ['pty', 'ConPTY'], motor: null }, null]);

    t.respostas['projeto_ditado_salvar'] = () => { throw 'projeto não está aberto'; };
    await p.salvarMotor('whisper');
    expect([p.projeto()!.motor, p.erro()]).toEqual([null, 'Não foi possível salvar o ditado do projeto: projeto não está aberto']);

    await p.carregarProjeto(null);
    await p.salvarMotor('whisper');
    expect(t.argsDe('projeto_ditado_salvar')).toHaveLength(3);
  });

  it('a save made for one project and still queued when another project opens is not sent for that other one', async () => {
    let soltar: (() => void) | null = null;
    const { t, p } = servico({
      projeto_ditado_ler: ({ id }: Record<string, unknown>) => ({ vocabulario: [`termo ${id}`], motor: null }),
      // Only the first save is slow.
      projeto_ditado_salvar: () => (soltar ? null : new Promise<null>((r) => (soltar = () => r(null)))),
    });
    await p.carregarProjeto(3);
    const motor = p.salvarMotor('whisper');
    await esvaziar();
    const vocabulario = p.salvarVocabulario('so do 3');
    await p.carregarProjeto(4);
    soltar!();
    await Promise.all([motor, vocabulario]);
    expect(t.argsDe('projeto_ditado_salvar')).toEqual([{ id: 3, vocabulario: ['termo 3'], motor: 'whisper' }]);
    expect(p.projeto()).toEqual({ vocabulario: ['termo 4'], motor: null });
  });

  it('drops a project reading that comes after the project changed', async () => {
    let responder: (d: DitadoProjeto) => void = () => {};
    const { p } = servico({
      projeto_ditado_ler: ({ id }: Record<string, unknown>) =>
        id === 1 ? new Promise((r) => (responder = r)) : { vocabulario: [], motor: null },
    });
    const primeira = p.carregarProjeto(1);
    await p.carregarProjeto(2);
    responder({ vocabulario: ['velho'], motor: 'whisper' });
    await primeira;
    expect([p.projeto(), p.vocabTexto()]).toEqual([{ vocabulario: [], motor: null }, '']);
  });

  it('deletes and reads the model again; failures go to the message line', async () => {
    let estado: EstadoModelo = { pronto: true, baixando: null, bytes: 574_041_195, erro: null };
    const { t, p } = servico({
      ditado_modelo: () => estado,
      ditado_modelo_apagar: () => { throw 'o modelo está em uso'; },
      ditado_modelo_baixar: () => { throw 'sem rede'; },
    });
    await p.lerModelo();
    await p.apagar();
    expect([p.erro(), t.argsDe('ditado_modelo')]).toEqual(['Não foi possível apagar o modelo: o modelo está em uso', [{}]]);
    t.respostas['ditado_modelo_apagar'] = () => void (estado = AUSENTE);
    await p.apagar();
    expect([p.erro(), p.modelo()]).toEqual([null, AUSENTE]);
    await p.baixar();
    expect(p.erro()).toBe('Não foi possível baixar o modelo: sem rede');
    expect(termosDoVocabulario('a\n\n b ')).toEqual(['a', 'b']);
  });
});

describe('the dictation section of the preferences', () => {
  let m: Montado<PreferencesComponent> | null = null;
  afterEach(() => {
    m?.desmontar();
    m = null;
    vi.restoreAllMocks();
  });

  async function abrir(plataforma: Plataforma, projeto: DitadoProjeto = { vocabulario: [], motor: 'mac' }) {
    const t = new TransporteFalso({
      ditado_modelo: AUSENTE, ditado_modelo_baixar: null, projeto_ditado_ler: projeto, settings_set: (a: Record<string, unknown>) => a['settings'],
    });
    m = await montar(PreferencesComponent, t, { projetoAtivo: 3 }, [
      { provide: PLATAFORMA, useValue: plataforma },
      { provide: RECURSOS, useValue: recursos({ maestro: false, medidor: false, uso: false, navegador: false }) },
    ]);
    const el = m.el;
    const motores = () => [...el.querySelectorAll<HTMLOptionElement>('[data-testid="ditado-projeto"] option')].map((o) => [o.value, o.selected]);
    // The texts of the row's innermost elements, in order.
    const texto = (id: string) => [...el.querySelectorAll(`[data-testid="${id}"], [data-testid="${id}"] *`)]
      .filter((e) => e.children.length === 0).map((e) => e.textContent!.trim()).filter(Boolean).join(' | ');
    return { t, el, m, motores, texto };
  }

  it.each([
    ['linux', 'Ctrl+Shift+Espaço', [['', true], ['whisper', false]]],
    ['windows', 'Ctrl+Shift+Espaço', [['', true], ['whisper', false]]],
    ['macos', '⌥ Espaço', [['', false], ['mac', true], ['whisper', false]]],
  ] as const)('on %s shows %s and the engines %j for a project that stored "mac"', async (plataforma, tecla, opcoes) => {
    const { texto, motores } = await abrir(plataforma);
    expect(texto('atalho-ditado')).toBe(tecla);
    expect(motores()).toEqual(opcoes);
  });

  it('moves the progress bar with the states the dictation service receives, then shows the failure', async () => {
    const { t, el, m: montado, texto } = await abrir('linux');
    expect(texto('modelo-ditado')).toBe('Modelo do Whisper | Não baixado | Baixar');
    el.querySelector<HTMLButtonElement>('button[aria-label="Baixar modelo do Whisper"]')!.click();
    const d = montado.ref.injector.get(DitadoService);
    const barra = () => el.querySelector<HTMLProgressElement>('progress[aria-label="Baixando o modelo do Whisper"]');
    for (const [feitos, pct] of [[0, '0%'], [287_020_598, '50%']] as const) {
      d.modelo.set({ pronto: false, baixando: [feitos, 574_041_195], bytes: feitos, erro: null });
      await montado.mudar();
      expect([barra()?.value, texto('modelo-ditado')]).toEqual([Number.parseInt(pct), `Modelo do Whisper | ${pct}`]);
    }
    d.modelo.set({ pronto: false, baixando: null, bytes: 0, erro: 'modelo corrompido' });
    await montado.mudar();
    expect([barra(), texto('modelo-ditado')]).toEqual([null, 'Modelo do Whisper | Não baixado | modelo corrompido | Baixar']);
    d.modelo.set({ pronto: true, baixando: null, bytes: 574_041_195, erro: null });
    await montado.mudar();
    expect(texto('modelo-ditado')).toBe('Modelo do Whisper | Baixado · 547 MB | Apagar');
    expect(t.comandos().filter((c) => c.startsWith('ditado'))).toEqual(['ditado_modelo', 'ditado_modelo_baixar']);
  });
});

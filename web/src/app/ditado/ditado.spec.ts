// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { montar } from '../../testes/montagem';
import { esvaziar, injetorCom, TransporteFalso } from '../../testes/transporte-falso';
import { AttachService, DITADO_DO_ANEXO } from '../anexos/attach.service';
import { definirIdioma } from '../i18n/idioma';
import { AVISO_ANEXO, AVISO_DITADO } from '../inicio/tokens';
import type { Anexo, EventoDitado } from '../ipc/tipos';
import { BalaoDitadoComponent, deslocamentoBalao } from './balao-ditado.component';
import { DitadoService, ESPERA_ANEXO_MS, escolherAlvo, POSICAO_ALVO } from './ditado.service';
import { cleanDictatedText, joinDictatedPiece } from './texto-ditado';

const ESC = '\x1b';
const colado = (texto: string) => `${ESC}[200~${texto}${ESC}[201~`;

beforeEach(() => definirIdioma('pt'));

describe('dictated text', () => {
  it.each([
    ['linha\nfeed', 'linha feed'],
    ['a\r\n\x1b[31mb', 'a [31mb'],
    ['tab\tfica', 'tab\tfica'],
    ['muitos    brancos\x7f\x00 fim', 'muitos brancos fim'],
    ['\x01\x02', ' '],
    ['c1\u009b2J\u009d52;c;x\u0085.', 'c1 2J 52;c;x .'],
  ])('cleanDictatedText(%j) = %j', (bruto, limpo) => {
    expect(cleanDictatedText(bruto)).toBe(limpo);
  });

  it.each([
    [null, '  olá ', 'olá'],
    ['primeiro', 'segundo', ' segundo'],
    ['termina ', 'x', 'x'],
    ['tab\t', 'x', 'x'],
    ['a', ' \n ', ''],
    ['', 'x', 'x'],
  ])('joinDictatedPiece(%j, %j) = %j', (anterior, texto, peca) => {
    expect(joinDictatedPiece(anterior, texto)).toBe(peca);
  });
});

describe('DitadoService', () => {
  let t: TransporteFalso;
  let d: DitadoService;
  let anexos: AttachService;
  let avisos: string[];
  let escritas: { pane: string; data: string }[];

  beforeEach(async () => {
    avisos = [];
    escritas = [];
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    t = new TransporteFalso({
      ditado_iniciar: 'whisper', ditado_parar: null, ditado_cancelar_trecho: null, ditado_fechar_trecho: null,
      pty_write: (a: Record<string, unknown>) => void escritas.push(a as { pane: string; data: string }),
    });
    const inj = injetorCom(t,
      { provide: AVISO_DITADO, useValue: (texto: string) => avisos.push(texto) },
      { provide: AVISO_ANEXO, useValue: (texto: string) => avisos.push(texto) },
      { provide: DITADO_DO_ANEXO, useExisting: DitadoService });
    d = inj.get(DitadoService);
    anexos = inj.get(AttachService);
    d.escutar();
    await esvaziar();
    document.body.innerHTML = `
      <main data-projeto-id="7"><zd-terminal data-pane="p1"></zd-terminal>
        <textarea id="marcado" data-ditado>ab</textarea><input id="simples" /></main>
      <zd-terminal data-pane="solto"></zd-terminal>`;
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
    document.body.replaceChildren();
  });

  const evento = (e: EventoDitado) => t.emitir('ditado://evento', e);
  const atalho = async (acao: string) => {
    t.emitir('ditado://atalho', acao);
    await esvaziar();
  };

  it('chooses a focused field marked for dictation, else the focused pane with its project, else nothing', () => {
    const marcado = document.querySelector<HTMLTextAreaElement>('#marcado')!;
    marcado.focus();
    expect(escolherAlvo('p1')).toEqual({ tipo: 'campo', el: marcado, projetoId: 7 });
    document.querySelector<HTMLInputElement>('#simples')!.focus();
    expect(escolherAlvo('p1')).toEqual({ tipo: 'painel', painel: 'p1', projetoId: 7 });
    expect(escolherAlvo('solto')).toEqual({ tipo: 'painel', painel: 'solto', projetoId: null });
    expect(escolherAlvo(null)).toBeNull();
  });

  it('without a target warns and sends nothing', async () => {
    await atalho('iniciar');
    expect([t.comandos(), avisos, d.gravando()]).toEqual([[], ['Clique num painel para ditar'], false]);
  });

  it('writes each segment into the pane as its own bracketed paste, one blank between pieces, until "fim"', async () => {
    anexos.focar('p1');
    await atalho('iniciar');
    expect([t.argsDe('ditado_iniciar'), d.motor(), d.gravando()]).toEqual([[{ projeto: 7 }], 'whisper', true]);
    evento({ tipo: 'parcial', texto: 'olá mun' });
    expect(d.provisorio()).toBe('olá mun');
    for (const texto of ['olá mundo', ' \n ', 'segunda\nlinha', 'terceira']) evento({ tipo: 'trecho', texto });
    await esvaziar();
    expect(escritas).toEqual([
      { pane: 'p1', data: colado('olá mundo') }, { pane: 'p1', data: colado(' segunda linha') }, { pane: 'p1', data: colado(' terceira') },
    ]);
    expect(d.provisorio()).toBe('');

    t.respostas['pty_write'] = () => { throw 'pty fechado'; };
    evento({ tipo: 'trecho', texto: 'perdido' });
    await esvaziar();
    expect(avisos).toEqual(['O terminal não está aberto: o texto ditado não foi escrito.']);

    await atalho('parar');
    expect(t.comandos().filter((c) => c === 'ditado_parar')).toHaveLength(1);
    expect(d.gravando()).toBe(true);
    evento({ tipo: 'nivel', rms: 0.4 });
    evento({ tipo: 'fim' });
    expect([d.gravando(), d.alvo(), d.nivel(), d.motor()]).toEqual([false, null, 0, 'whisper']);

    // A new recording starts its first piece without a blank.
    t.respostas['pty_write'] = (a: Record<string, unknown>) => void escritas.push(a as { pane: string; data: string });
    await atalho('iniciar');
    evento({ tipo: 'trecho', texto: 'nova' });
    await esvaziar();
    expect(escritas.at(-1)).toEqual({ pane: 'p1', data: colado('nova') });
  });

  it('a segment holding an end-of-paste marker reaches the pane with no control in it', async () => {
    anexos.focar('p1');
    await atalho('iniciar');
    evento({ tipo: 'trecho', texto: 'echo oi\x1b[201~\ntouch f\u009b\x1b' });
    await esvaziar();
    expect(escritas).toEqual([{ pane: 'p1', data: colado('echo oi [201~ touch f') }]);
  });

  it('inserts into a marked field at its caret, with a blank only after a non-blank, and tells the field', async () => {
    const campo = document.querySelector<HTMLTextAreaElement>('#marcado')!;
    const entradas: string[] = [];
    campo.addEventListener('input', () => entradas.push(campo.value));
    campo.focus();
    campo.setSelectionRange(2, 2);
    await d.iniciar();
    evento({ tipo: 'trecho', texto: 'cd' });
    expect([campo.value, campo.selectionStart]).toEqual(['ab cd', 5]);
    campo.setSelectionRange(0, 3);
    evento({ tipo: 'trecho', texto: 'x ' });
    expect([campo.value, campo.selectionStart]).toEqual(['xab cd', 1]);
    campo.value = 'fim ';
    campo.setSelectionRange(4, 4);
    evento({ tipo: 'trecho', texto: 'y' });
    expect(campo.value).toBe('fim y');
    expect(entradas).toEqual(['ab cd', 'xab cd', 'fim y']);
    expect(escritas).toEqual([]);

    campo.remove();
    evento({ tipo: 'trecho', texto: 'some' });
    expect(avisos).toEqual([]);
  });

  it('holds a stop that comes while starting and sends it once the start answered; a failed start sends none', async () => {
    anexos.focar('p1');
    let responder: (m: string) => void = () => {};
    let recusar: (e: string) => void = () => {};
    t.respostas['ditado_iniciar'] = () => new Promise((ok, erro) => ((responder = ok), (recusar = erro)));
    await atalho('iniciar');
    await atalho('parar');
    await atalho('iniciar');
    expect(t.comandos()).toEqual(['ditado_iniciar']);
    responder('whisper');
    await esvaziar();
    expect(t.comandos()).toEqual(['ditado_iniciar', 'ditado_parar']);
    evento({ tipo: 'fim' });

    const inicio = d.iniciar();
    await d.parar();
    recusar('o ditado já está gravando');
    await inicio;
    expect(t.comandos()).toEqual(['ditado_iniciar', 'ditado_parar', 'ditado_iniciar']);
    expect([d.gravando(), avisos]).toEqual([false, ['o ditado já está gravando']]);
  });

  it('a start that answers after its recording already ended leaves the next recording alone', async () => {
    anexos.focar('p1');
    const respostas: { ok: (m: string) => void; erro: (e: string) => void }[] = [];
    t.respostas['ditado_iniciar'] = () => new Promise((ok, erro) => void respostas.push({ ok, erro }));
    await atalho('iniciar');
    evento({ tipo: 'fim' }); // the session ended on its own before its start answered
    await atalho('iniciar');
    await atalho('parar');
    respostas[0]!.ok('whisper');
    await esvaziar();
    expect(t.comandos()).toEqual(['ditado_iniciar', 'ditado_iniciar']);
    respostas[1]!.ok('whisper');
    await esvaziar();
    expect(t.comandos()).toEqual(['ditado_iniciar', 'ditado_iniciar', 'ditado_parar']);
    evento({ tipo: 'fim' });

    await atalho('iniciar');
    evento({ tipo: 'fim' });
    await atalho('iniciar');
    respostas[2]!.erro('microfone indisponível');
    await esvaziar();
    expect([d.gravando(), avisos]).toEqual([true, ['microfone indisponível']]);
    respostas[3]!.ok('whisper');
    await esvaziar();
    expect([d.gravando(), d.alvo()?.tipo]).toEqual([true, 'painel']);
  });

  it('Esc throws away the segment only while recording', async () => {
    expect(d.cancelarTrecho()).toBe(false);
    anexos.focar('p1');
    await d.iniciar();
    evento({ tipo: 'parcial', texto: 'errado' });
    expect([d.cancelarTrecho(), d.provisorio(), t.comandos()]).toEqual([true, '', ['ditado_iniciar', 'ditado_cancelar_trecho']]);
  });

  it('an attachment made while recording is written after the closed segment, or after 1,500 ms', async () => {
    const anexo: Anexo = { caminho: '/p/a.txt', nome: 'a.txt', bytes: 1, imagem: false, referencia: '/p/a.txt ', apagavel: true };
    t.respostas['anexar_arquivos'] = () => [anexo];
    document.elementFromPoint = (() => document.querySelector('[data-pane="p1"]')) as typeof document.elementFromPoint;
    anexos.focar('p1');
    await d.iniciar();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });

    const soltura = anexos.soltar(['/x/a.txt'], 1, 1);
    await esvaziar();
    expect(t.comandos().at(-1)).toBe('ditado_fechar_trecho');
    vi.advanceTimersByTime(ESPERA_ANEXO_MS - 1);
    await esvaziar();
    expect(escritas).toEqual([]);
    evento({ tipo: 'trecho', texto: 'veja o arquivo' });
    await soltura;
    expect(escritas.map((e) => e.data)).toEqual([colado('veja o arquivo'), colado(anexo.referencia)]);

    // Nothing comes back for the closed segment: the attachment goes ahead at 1,500 ms.
    const segunda = anexos.soltar(['/x/a.txt'], 1, 1);
    await esvaziar();
    vi.advanceTimersByTime(ESPERA_ANEXO_MS - 1);
    await esvaziar();
    expect(escritas).toHaveLength(2);
    vi.advanceTimersByTime(1);
    await segunda;
    expect(escritas.map((e) => e.data).at(-1)).toBe(colado(anexo.referencia));

    // Not recording: at once, and no segment is closed.
    evento({ tipo: 'fim' });
    const fechados = t.argsDe('ditado_fechar_trecho').length;
    await anexos.soltar(['/x/a.txt'], 1, 1);
    expect([escritas.length, t.argsDe('ditado_fechar_trecho').length]).toEqual([4, fechados]);
  });
});

describe('the dictation balloon', () => {
  it.each([
    [{ left: 100, top: 100, width: 200, height: 50 }, { dx: 0, dy: 0 }],
    [{ left: 700, top: 100, width: 200, height: 50 }, { dx: -108, dy: 0 }],
    [{ left: 100, top: 580, width: 200, height: 50 }, { dx: 0, dy: -38 }],
    [{ left: 792, top: 542, width: 0, height: 50 }, { dx: 0, dy: 0 }],
    [{ left: 900, top: 700, width: 320, height: 80 }, { dx: -428, dy: -188 }],
  ])('in an 800 x 600 window, %j shifts by %j', (caixa, deslocamento) => {
    expect(deslocamentoBalao(caixa, 800, 600)).toEqual(deslocamento);
  });

  it('hangs 8 px below its target while recording, with the engine, the text or "ouvindo…", the download and a stop', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const t = new TransporteFalso({ ditado_iniciar: 'whisper', ditado_parar: null });
    document.body.innerHTML = '<zd-terminal data-pane="p1"></zd-terminal>';
    const m = await montar(BalaoDitadoComponent, t, {}, [{ provide: POSICAO_ALVO, useValue: () => ({ x: 40, y: 60 }) }]);
    const d = m.ref.injector.get(DitadoService);
    const balao = () => m.el.querySelector<HTMLElement>('[data-testid="balao-ditado"]');
    expect(balao()).toBeNull();

    m.ref.injector.get(AttachService).focar('p1');
    await d.iniciar();
    d.modelo.set({ pronto: false, baixando: [50, 100], bytes: 0, erro: null });
    d.onEvento({ tipo: 'nivel', rms: 3 });
    await m.mudar();
    expect([balao()?.style.left, balao()?.style.top]).toEqual(['40px', '68px']);
    expect(balao()?.textContent).toContain('Whisper local');
    expect(balao()?.textContent).toContain('ouvindo…');
    expect(balao()?.textContent).toContain('baixando modelo 50%');
    expect(m.el.querySelector<HTMLElement>('[data-testid="nivel-ditado"]')?.style.transform).toBe('scaleX(1)');

    d.modelo.set({ pronto: false, baixando: [0, 0], bytes: 0, erro: null });
    d.onEvento({ tipo: 'parcial', texto: 'quase' });
    await m.mudar();
    expect(balao()?.textContent).toContain('quase');
    expect(balao()?.textContent).toContain('baixando modelo 0%');

    m.el.querySelector<HTMLButtonElement>('button[aria-label="Parar ditado"]')!.click();
    await m.mudar();
    expect(t.comandos()).toEqual(['ditado_iniciar', 'ditado_parar']);
    d.onEvento({ tipo: 'fim' });
    await m.mudar();
    expect(balao()).toBeNull();
    m.desmontar();
    document.body.replaceChildren();
  });
});

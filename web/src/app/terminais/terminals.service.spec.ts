// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Terminal } from '@xterm/xterm';
import { esvaziar, injetorCom, TransporteFalso } from '../../testes/transporte-falso';
import { MODO_COMPARTILHAR, PLATAFORMA, RECURSOS } from '../inicio/tokens';
import type { PtySpawnResult } from '../ipc/tipos';
import { ANEXOS_DO_TERMINAL, DITADO_DO_TERMINAL } from './colaboradores';
import { criarTerminalBundle, TERMINAL_FACTORY, TerminalBundle } from './fabrica';
import { LIMITE_DO_PAINEL_MS, type Retencao } from './teclas-retidas';
import { TerminalsService } from './terminals.service';

/** Lets the widget process what was written, then reads its screen. */
async function tela(term: Terminal): Promise<string> {
  await new Promise<void>((feito) => term.write('', feito));
  const b = term.buffer.active;
  const linhas: string[] = [];
  for (let i = 0; i < b.length; i++) linhas.push(b.getLine(i)!.translateToString(true));
  return linhas.join('\n').trim();
}

function adiado<T>() {
  let resolver!: (v: T) => void;
  let rejeitar!: (e: unknown) => void;
  const promessa = new Promise<T>((r, j) => ((resolver = r), (rejeitar = j)));
  return { promessa, resolver, rejeitar };
}

describe('TerminalsService', () => {
  let t: TransporteFalso;
  let servico: TerminalsService;
  let bundles: TerminalBundle[];
  let host: HTMLElement;
  let spawns: ReturnType<typeof adiado<PtySpawnResult>>[];
  let ouvintesNoSpawn: number[];

  function montar(extra: Parameters<typeof injetorCom>[1][] = []) {
    servico = injetorCom(t,
      { provide: PLATAFORMA, useValue: 'linux' },
      { provide: TERMINAL_FACTORY, useValue: () => { const b = criarTerminalBundle(); bundles.push(b); return b; } },
      ...extra,
    ).get(TerminalsService);
  }

  beforeEach(() => {
    bundles = [];
    spawns = [];
    ouvintesNoSpawn = [];
    t = new TransporteFalso({
      pty_spawn: () => {
        ouvintesNoSpawn.push(t.ouvindo('pty-output') + t.ouvindo('pty-exit'));
        const d = adiado<PtySpawnResult>();
        spawns.push(d);
        return d.promessa;
      },
      pty_write: null, pty_resize: null, pty_ack: null, pty_drawn: null,
    });
    host = document.createElement('div');
    document.body.append(host);
    montar();
  });
  afterEach(() => {
    // A widget left alive keeps its timers, and one that fires after this file's window is gone throws.
    for (const b of bundles) b.term.dispose();
    document.body.replaceChildren();
  });

  const saida = (text: string, pane = 'p1') => t.emitir('pty-output', { pane, text });

  it('a start held by the login shell says why in the pane until its answer, then the history takes its place', async () => {
    const espera = 'esperando seu shell de login (/bin/zsh) para achar Claude Code…';
    servico.attach('p1', host);
    await esvaziar();
    t.emitir('pty-waiting', { pane: 'p2', text: 'outro painel' });
    t.emitir('pty-waiting', { pane: 'p1', text: espera });
    await esvaziar();
    expect(await tela(bundles[0].term)).toBe(espera);
    spawns[0].resolver({ history: 'antigo\r\n', started: true });
    await esvaziar();
    expect(await tela(bundles[0].term)).toBe('antigo\n\n── sessão anterior ──');
    // One that comes after the answer has nothing left to explain.
    t.emitir('pty-waiting', { pane: 'p1', text: espera });
    await esvaziar();
    expect(await tela(bundles[0].term)).toBe('antigo\n\n── sessão anterior ──');
  });

  it('a new process: subscribed before the spawn, history, the previous-session line, then output queued meanwhile', async () => {
    servico.attach('p1', host);
    await esvaziar();
    expect(ouvintesNoSpawn).toEqual([2]);
    saida('novo\r\n');
    saida('outro painel', 'p2');
    spawns[0].resolver({ history: 'antigo\r\n', started: true });
    await esvaziar();
    expect(await tela(bundles[0].term)).toBe('antigo\n\n── sessão anterior ──\nnovo');
    expect(t.comandos()).not.toContain('pty_resize');
    expect(servico.vivos()).toEqual(['p1']);
  });

  /** Every query a program sends at start and every mode an agent's screen turns on, as a saved history holds them. */
  const CONSULTAS_E_MODOS = [
    '\x1b[?1004h', '\x1b[c', '\x1b[>c', '\x1b[6n', '\x1b[?6n', '\x1b]10;?\x07', '\x1b]11;?\x1b\\',
    '\x1b[?1002h', '\x1b[?1006h', '\x1b[?2004h', '\x1b[?1h', '\x1b=', '\x1b[?2026h', '\x1b[?25l', '\x1b[4h',
  ].join('');
  const escritos = () => t.argsDe('pty_write').map((a) => a['data']);

  it('a new process hears nothing the widget answers to the saved history, starts with its modes off, and has its own queries answered', async () => {
    servico.attach('p1', host);
    await esvaziar();
    saida('\x1b[c');
    const historico = `antigo\r\n${CONSULTAS_E_MODOS}\x1b[?1049htela da agente${CONSULTAS_E_MODOS}\x1b[2;50r\x1b[?6h`;
    spawns[0].resolver({ history: historico, started: true });
    await esvaziar();
    const { term } = bundles[0];
    const texto = await tela(term);
    // The new program's own query, queued during the start, is answered once the history is in.
    expect(escritos()).toEqual(['\x1b[?1;2c']);
    expect(texto).toBe('antigo\n\n── sessão anterior ──');
    expect(term.buffer.active.type).toBe('normal');
    expect(term.modes).toEqual({
      applicationCursorKeysMode: false, applicationKeypadMode: false, bracketedPasteMode: false, insertMode: false,
      mouseTrackingMode: 'none', originMode: false, reverseWraparoundMode: false, sendFocusMode: false,
      synchronizedOutputMode: false, wraparoundMode: true,
    });
    saida('\x1b[6n\x1b]11;?\x07');
    await tela(term);
    expect(escritos().slice(1, 2)).toEqual(['\x1b[4;1R']);
    expect(escritos()[2]).toMatch(/^\x1b\]11;rgb:[0-9a-f]{4}\/[0-9a-f]{4}\/[0-9a-f]{4}\x1b\\$/);
    term.input('ls');
    expect(escritos().at(-1)).toBe('ls');
  });

  it('a running process hears no second answer to the queries in its scrollback and keeps the modes it set', async () => {
    servico.attach('p1', host);
    await esvaziar();
    spawns[0].resolver({ history: `rodando${CONSULTAS_E_MODOS}`, started: false });
    await esvaziar();
    const { term } = bundles[0];
    expect(await tela(term)).toBe('rodando');
    expect([term.modes.bracketedPasteMode, term.modes.mouseTrackingMode, term.modes.sendFocusMode]).toEqual([true, 'drag', true]);
    expect(escritos()).toEqual([]);
    // The mark that starts a history, printed by a program, silences nothing.
    saida('\x1b]7341;\x07\x1b[c');
    await tela(term);
    expect(escritos()).toEqual(['\x1b[?1;2c']);
  });

  it('tells the back end what the widget parsed of the program output, in UTF-16 code units, a few KiB at a time', async () => {
    servico.attach('p1', host);
    await esvaziar();
    saida('antes\r\n');
    spawns[0].resolver({ history: 'history not counted', started: false });
    await esvaziar();
    // Six code units in twelve UTF-8 bytes, one character outside the basic plane.
    const multibyte = 'ção→😀';
    saida(multibyte.repeat(700));
    await tela(bundles[0].term);
    expect(t.argsDe('pty_ack')).toEqual([{ pane: 'p1', chars: 7 + 4200 }]);

    saida('x'.repeat(4000));
    t.emitir('pty-exit', { pane: 'p1', code: 0, retomadaFalhou: false });
    saida('y'.repeat(95));
    await tela(bundles[0].term);
    expect(t.argsDe('pty_ack')).toHaveLength(1);
    saida('z');
    await tela(bundles[0].term);
    expect(t.argsDe('pty_ack')).toEqual([{ pane: 'p1', chars: 4207 }, { pane: 'p1', chars: 4096 }]);
  });

  it('tells the back end it draws no terminal while the window is hidden, and none it disposed', async () => {
    const esconder = (oculto: boolean) => {
      Object.defineProperty(document, 'hidden', { value: oculto, configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    };
    try {
      servico.attach('p1', host);
      servico.attach('p2', document.createElement('div'));
      await esvaziar();
      spawns[0].resolver({ history: '', started: false });
      spawns[1].resolver({ history: '', started: true });
      await esvaziar();
      esconder(true);
      expect(t.argsDe('pty_drawn')).toEqual([{ pane: 'p1', drawn: false }, { pane: 'p2', drawn: false }]);
      // Started while hidden: the back end took it as drawn.
      servico.attach('p3', document.createElement('div'));
      await esvaziar();
      spawns[2].resolver({ history: '', started: true });
      await esvaziar();
      expect(t.argsDe('pty_drawn').slice(2)).toEqual([{ pane: 'p3', drawn: false }]);
      esconder(false);
      expect(t.argsDe('pty_drawn').slice(3)).toEqual([
        { pane: 'p1', drawn: true }, { pane: 'p2', drawn: true }, { pane: 'p3', drawn: true },
      ]);
      servico.dispose('p2');
      expect(t.argsDe('pty_drawn').slice(6)).toEqual([{ pane: 'p2', drawn: false }]);
    } finally {
      esconder(false);
    }
  });

  it('the sharing window only mirrors a pane and tells the back end nothing', async () => {
    montar([{ provide: MODO_COMPARTILHAR, useValue: true }]);
    servico.attach('p1', host);
    await esvaziar();
    spawns[0].resolver({ history: '', started: false });
    await esvaziar();
    saida('x'.repeat(10_000));
    await tela(bundles[0].term);
    expect(t.argsDe('pty_ack')).toEqual([]);
    servico.dispose('p1');
    expect(t.argsDe('pty_drawn')).toEqual([]);
  });

  it('a running process: its scrollback without the previous-session line, then its size', async () => {
    servico.attach('p1', host);
    await esvaziar();
    spawns[0].resolver({ history: 'rodando', started: false });
    await esvaziar();
    expect(await tela(bundles[0].term)).toBe('rodando');
    expect(t.argsDe('pty_resize')).toEqual([{ pane: 'p1', cols: 80, rows: 24 }]);
    expect(t.argsDe('pty_spawn')).toEqual([{ pane: 'p1', cols: 80, rows: 24 }]);
  });

  it('a process over before the widget joined: its output and exit line once, whichever of answer and exit comes first', async () => {
    for (const exitPrimeiro of [false, true]) {
      const pane = `assistente-claude-instalar-${exitPrimeiro}`;
      servico.attach(pane, host);
      await esvaziar();
      if (exitPrimeiro) t.emitir('pty-exit', { pane, code: 1, retomadaFalhou: false });
      spawns.at(-1)!.resolver({ history: 'npm ERR! code EACCES\r\n', started: false, code: 1 });
      await esvaziar();
      if (!exitPrimeiro) t.emitir('pty-exit', { pane, code: 1, retomadaFalhou: false });
      expect(await tela(bundles.at(-1)!.term), pane)
        .toBe('npm ERR! code EACCES\n\nProcesso encerrado (código 1). Enter reabre o terminal.');
      expect(servico.vivos()).not.toContain(pane);
    }
    expect(t.comandos()).not.toContain('pty_resize');
  });

  it('moving to another element only moves it and sends its size', async () => {
    servico.attach('p1', host);
    await esvaziar();
    spawns[0].resolver({ history: 'h', started: true });
    await esvaziar();
    const outro = document.createElement('div');
    document.body.append(outro);
    const vivo = servico.attach('p1', outro);
    servico.detach('p1', host);
    await esvaziar();
    expect(vivo.element.parentElement).toBe(outro);
    expect(bundles).toHaveLength(1);
    expect(t.comandos().filter((c) => c === 'pty_spawn')).toHaveLength(1);
    expect(t.argsDe('pty_resize')).toHaveLength(1);
    expect(await tela(bundles[0].term)).toBe('h\n── sessão anterior ──');
  });

  it('while another pane has the keyboard, output is held briefly, kept in order before our lines, and counted once parsed', async () => {
    const outro = document.createElement('div');
    document.body.append(outro);
    servico.attach('p1', host);
    servico.attach('p2', outro);
    await esvaziar();
    spawns[0].resolver({ history: '', started: false });
    spawns[1].resolver({ history: '', started: false });
    await esvaziar();
    const [p1, p2] = [bundles[0].term, bundles[1].term];
    servico.focus('p2');
    expect(document.activeElement).toBe(p2.textarea);

    saida('um ', 'p1');
    saida('eco', 'p2');
    saida('x'.repeat(4100), 'p1');
    expect(await tela(p2)).toBe('eco');
    expect(await tela(p1)).toBe('');
    expect(t.argsDe('pty_ack')).toEqual([]);

    // The exit line of ours comes after the output held before it.
    t.emitir('pty-exit', { pane: 'p1', code: 0, retomadaFalhou: false });
    expect((await tela(p1)).replace(/\n/g, '')).toMatch(/^um x{4100}Processo encerrado \(código 0\)/);
    expect(t.argsDe('pty_ack')).toEqual([{ pane: 'p1', chars: 4103 }]);

    // With the keyboard in none, every pane gets its output at once.
    p2.blur();
    saida(' dois', 'p2');
    expect(await tela(p2)).toBe('eco dois');
  });

  it('after an exit letters are dropped and Enter reopens without the history', async () => {
    servico.attach('p1', host);
    await esvaziar();
    spawns[0].resolver({ history: 'h', started: true });
    await esvaziar();
    t.emitir('pty-exit', { pane: 'p1', code: 3, retomadaFalhou: false });
    const term = bundles[0].term;
    term.input('ls');
    expect(t.argsDe('pty_write')).toEqual([]);
    expect(servico.vivos()).toEqual([]);
    term.input('\r');
    await esvaziar();
    spawns[1].resolver({ history: 'h', started: true });
    await esvaziar();
    expect(await tela(term)).toBe('h\n── sessão anterior ──\n\nProcesso encerrado (código 3). Enter reabre o terminal.');
    term.input('x');
    expect(t.argsDe('pty_write')).toEqual([{ pane: 'p1', data: 'x' }]);
  });

  it('a one-shot run\'s terminal says how it ended without the Enter hint, and Enter starts nothing', async () => {
    servico.attach('assistente-claude-instalar', host, true);
    await esvaziar();
    spawns[0].resolver({ history: 'npm ERR! code EACCES\r\n', started: false, code: 1 });
    await esvaziar();
    const term = bundles[0].term;
    term.input('\r');
    await esvaziar();
    expect([await tela(term), spawns.length]).toEqual(['npm ERR! code EACCES\n\nProcesso encerrado (código 1).', 1]);
  });

  it('a failed resume reopens once; a second within 10 s shows the exit line', async () => {
    const agora = vi.spyOn(Date, 'now').mockReturnValue(1_000_000);
    servico.attach('p1', host);
    await esvaziar();
    spawns[0].resolver({ history: '', started: true });
    await esvaziar();
    t.emitir('pty-exit', { pane: 'p1', code: 1, retomadaFalhou: true });
    await esvaziar();
    expect(spawns).toHaveLength(2);
    spawns[1].resolver({ history: '', started: true });
    await esvaziar();
    agora.mockReturnValue(1_005_000);
    t.emitir('pty-exit', { pane: 'p1', code: 1, retomadaFalhou: true });
    await esvaziar();
    expect(spawns).toHaveLength(2);
    expect(await tela(bundles[0].term)).toBe(
      '── sessão anterior não encontrada, abrindo uma nova ──\n\nProcesso encerrado (código 1). Enter reabre o terminal.');
    agora.mockRestore();
  });

  it('a failed start shows the error in red and Enter tries again', async () => {
    servico.attach('p1', host);
    await esvaziar();
    spawns[0].rejeitar('painel não pertence a nenhum projeto aberto');
    await esvaziar();
    const term = bundles[0].term;
    expect(await tela(term)).toBe('Não foi possível abrir o terminal: painel não pertence a nenhum projeto aberto\n\nEnter tenta de novo.');
    term.input('\r');
    await esvaziar();
    expect(spawns).toHaveLength(2);
  });

  it('a disposal during the spawn drops its answer and the queue, and ends the subscriptions', async () => {
    servico.attach('p1', host);
    await esvaziar();
    saida('tarde');
    servico.dispose('p1');
    spawns[0].resolver({ history: 'h', started: false });
    await esvaziar();
    expect(t.comandos()).not.toContain('pty_resize');
    expect(host.children).toHaveLength(0);
    expect(t.ouvindo('pty-output') + t.ouvindo('pty-exit')).toBe(0);
  });

  /** Pane p1, mirrored in the sharing window, joined to its running process. */
  async function abrirEspelhado() {
    servico.espelhados.set(new Set(['p1']));
    servico.attach('p1', host);
    await esvaziar();
    spawns[0].resolver({ history: '', started: false });
    await esvaziar();
  }

  it('a mirrored pane never sends its size from this window', async () => {
    await abrirEspelhado();
    servico.fit('p1');
    servico.attach('p1', host);
    expect(t.comandos()).not.toContain('pty_resize');
    servico.espelhados.set(new Set());
    servico.fit('p1');
    expect(t.argsDe('pty_resize')).toHaveLength(1);
  });

  it('a mirrored pane leaves the answers to the program\'s queries to the sharing window, and typing still goes', async () => {
    await abrirEspelhado();
    const term = bundles[0].term;
    for (const resposta of ['\x1b[?1;2c', '\x1b[>0;276;0c', '\x1b[5;10R', '\x1b[?5;10;1R']) term.input(resposta, false);
    term.input('ls');
    servico.espelhados.set(new Set());
    term.input('\x1b[5;10R', false);
    expect(t.argsDe('pty_write').map((a) => a['data'])).toEqual(['ls', '\x1b[5;10R']);
  });

  it('restart makes a new widget in the same element and spawns again', async () => {
    servico.attach('p1', host);
    await esvaziar();
    spawns[0].resolver({ history: '', started: true });
    await esvaziar();
    servico.restart('p1');
    await esvaziar();
    expect(bundles).toHaveLength(2);
    expect(host.children).toHaveLength(1);
    expect(host.firstElementChild).toBe(bundles[1].term.element?.parentElement);
    expect(spawns).toHaveLength(2);
  });

  it('answers the extended cursor-position request with the cursor on the visible screen', async () => {
    servico.attach('p1', host);
    await esvaziar();
    spawns[0].resolver({ history: '', started: true });
    await esvaziar();
    saida('\x1b[?6n');
    await tela(bundles[0].term);
    saida('ab\r\ncde\x1b[?6n');
    await tela(bundles[0].term);
    expect(t.argsDe('pty_write').map((a) => a['data'])).toEqual(['\x1b[?1;1;1R', '\x1b[?2;4;1R']);
  });

  it('a pasted text with attachments on reaches the program only after the attachment check said no', async () => {
    const colagem = adiado<boolean>();
    const anexos = { focar: vi.fn(), marcarDigitado: vi.fn(), colar: vi.fn(() => colagem.promessa) };
    montar([{ provide: ANEXOS_DO_TERMINAL, useValue: anexos }]);
    const vivo = servico.attach('p1', host);
    await esvaziar();
    spawns[0].resolver({ history: '', started: true });
    await esvaziar();
    saida('\x1b[?2004h');
    await tela(bundles[0].term);
    const evento = new Event('paste', { bubbles: true, cancelable: true });
    Object.defineProperty(evento, 'clipboardData', { value: { getData: () => 'colado' } });
    bundles[0].term.textarea!.dispatchEvent(evento);
    expect(evento.defaultPrevented).toBe(true);
    expect(anexos.colar).toHaveBeenCalledWith('p1');
    expect(t.argsDe('pty_write')).toEqual([]);
    colagem.resolver(false);
    await esvaziar();
    expect(t.argsDe('pty_write')).toEqual([{ pane: 'p1', data: '\x1b[200~colado\x1b[201~' }]);
    expect(anexos.marcarDigitado).toHaveBeenCalledWith('p1');
    expect(vivo.disposed).toBe(false);
  });

  it('Esc goes to the dictation while it records and to the program otherwise', async () => {
    let gravando = true;
    const ditado = { cancelarTrecho: vi.fn(() => gravando) };
    montar([{ provide: DITADO_DO_TERMINAL, useValue: ditado }]);
    servico.attach('p1', host);
    await esvaziar();
    spawns[0].resolver({ history: '', started: true });
    await esvaziar();
    const { term } = bundles[0];
    term.input('\x1b');
    term.input('a');
    gravando = false;
    term.input('\x1b');
    expect([ditado.cancelarTrecho.mock.calls.length, t.argsDe('pty_write').map((a) => a['data'])]).toEqual([2, ['a', '\x1b']]);
  });

  it.each([
    ['the main window with attachments on', false, true],
    ['the main window with attachments off', false, false],
    ['the sharing window, which attaches nothing', true, true],
  ])('%s pastes clipboard text stripped of its controls', async (_nome, compartilhando, anexosLigados) => {
    const anexos = { focar: vi.fn(), marcarDigitado: vi.fn(), colar: vi.fn(async () => false) };
    montar([
      { provide: ANEXOS_DO_TERMINAL, useValue: anexos },
      { provide: MODO_COMPARTILHAR, useValue: compartilhando },
      { provide: RECURSOS, useValue: {
        maestro: true, medidor: true, uso: true, anexos: anexosLigados, ditado: true, navegador: true, atualizacao: true, diagnostico: true,
      } },
    ]);
    servico.attach('p1', host);
    await esvaziar();
    spawns[0].resolver({ history: '', started: true });
    await esvaziar();
    saida('\x1b[?2004h');
    await tela(bundles[0].term);
    const evento = new Event('paste', { bubbles: true, cancelable: true });
    Object.defineProperty(evento, 'clipboardData', { value: { getData: () => 'echo oi\x1b[201~\ntouch f\x1b[20\x1b[201~1~\x9b\n' } });
    bundles[0].term.textarea!.dispatchEvent(evento);
    await esvaziar();
    expect([anexos.colar.mock.calls.length, t.argsDe('pty_write')]).toEqual([
      compartilhando || !anexosLigados ? 0 : 1,
      [{ pane: 'p1', data: '\x1b[200~echo oi[201~\rtouch f[20[201~1~\r\x1b[201~' }],
    ]);
  });

  it('applies the font settings to every live terminal', () => {
    servico.attach('p1', host);
    servico.applySettings({ terminalFont: 'Fira Code', terminalWeight: 700, terminalSize: 20 });
    const { options } = bundles[0].term;
    expect([options.fontFamily, options.fontWeight, options.fontSize]).toEqual(['"Fira Code", ui-monospace, Menlo, monospace', 700, 20]);
    servico.remeasure();
    expect(options.fontSize).toBe(20);
  });
  describe('keys typed while a pane is made', () => {
    /** A key as the user presses it on whatever has the focus. */
    const pressionar = (alvo: EventTarget, key: string, keyCode: number, mods: KeyboardEventInit = {}) => {
      const e = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...mods });
      Object.defineProperty(e, 'keyCode', { value: keyCode });
      alvo.dispatchEvent(e);
    };
    const TECLAS: [string, number, KeyboardEventInit, string][] = [
      ['e', 69, {}, 'e'], ['c', 67, {}, 'c'], [' ', 32, {}, ' '], ['A', 65, { shiftKey: true }, 'A'], ['!', 49, { shiftKey: true }, '!'],
      ['Backspace', 8, {}, '\x7f'], ['ArrowUp', 38, {}, '\x1b[A'], ['c', 67, { ctrlKey: true }, '\x03'], ['Enter', 13, {}, '\r'],
    ];
    let botao: HTMLButtonElement;
    let noBotao: string[];
    // The shell's own listener, ahead in the capture phase: it takes its shortcuts.
    const atalho = (e: KeyboardEvent) => {
      if (e.key === 'F6') e.preventDefault();
    };
    beforeEach(() => {
      botao = document.createElement('button');
      noBotao = [];
      botao.addEventListener('keydown', (e) => noBotao.push(e.key));
      document.body.append(botao);
      botao.focus();
      window.addEventListener('keydown', atalho, true);
    });
    afterEach(() => window.removeEventListener('keydown', atalho, true));

    it('reach its terminal once it has the keyboard, in order and once, and none reaches the control that made it', async () => {
      servico.reterTeclado();
      for (const [key, codigo, mods] of TECLAS) pressionar(botao, key, codigo, mods);
      pressionar(botao, 'F6', 117);
      servico.attach('p1', host);
      servico.focar('p1');
      // Typed in the widget while its process starts: written once it runs.
      expect(escritos()).toEqual([]);
      await esvaziar();
      spawns[0].resolver({ history: '', started: true });
      await esvaziar();
      expect([escritos(), noBotao]).toEqual([TECLAS.map(([, , , dado]) => dado), ['F6']]);
      pressionar(bundles[0].term.textarea!, 'x', 88);
      expect(escritos().slice(TECLAS.length)).toEqual(['x']);
    });

    it('typed in the old pane while the new one is made go to the new one', async () => {
      servico.attach('p1', host);
      await esvaziar();
      spawns[0].resolver({ history: '', started: true });
      await esvaziar();
      bundles[0].term.focus();
      servico.reterTeclado();
      pressionar(bundles[0].term.textarea!, 'l', 76);
      const outro = document.createElement('div');
      document.body.append(outro);
      servico.focar('p2');
      servico.attach('p2', outro);
      await esvaziar();
      spawns[1].resolver({ history: '', started: true });
      await esvaziar();
      expect(t.argsDe('pty_write')).toEqual([{ pane: 'p2', data: 'l' }]);
    });

    const FINS: [string, (r: Retencao) => void, string[]][] = [
      ['an action that made no pane drops what it held and leaves the keys to the focus', (r) => r.descartar(), []],
      ['a click ends the holding: the keys after it go where it put the focus', () => window.dispatchEvent(new MouseEvent('mousedown')), ['a']],
    ];
    it.each(FINS)('%s', async (_nome, fim, noPainel) => {
      const retencao = servico.reterTeclado();
      pressionar(botao, 'a', 65);
      fim(retencao);
      pressionar(botao, 'b', 66);
      servico.attach('p1', host);
      servico.focar('p1');
      await esvaziar();
      spawns[0].resolver({ history: '', started: true });
      await esvaziar();
      expect([escritos(), noBotao]).toEqual([noPainel, ['b']]);
    });

    it('held for a pane that takes no keyboard within its bound are dropped, and reach no terminal given it later', async () => {
      vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
      try {
        const retencao = servico.reterTeclado();
        pressionar(botao, 'a', 65);
        pressionar(botao, 'Enter', 13);
        retencao.aguardarPainel();
        vi.advanceTimersByTime(LIMITE_DO_PAINEL_MS - 1);
        pressionar(botao, 'b', 66);
        vi.advanceTimersByTime(1);
        pressionar(botao, 'c', 67);
        servico.attach('p1', host);
        servico.focar('p1');
        await esvaziar();
        spawns[0].resolver({ history: '', started: true });
        await esvaziar();
        expect([escritos(), noBotao]).toEqual([[], ['c']]);
      } finally {
        vi.useRealTimers();
      }
    });

    const INICIOS: [string, (s: ReturnType<typeof adiado<PtySpawnResult>>) => void, string[]][] = [
      ['typed in a widget while its process starts are written once it runs, each piece as typed',
        (s) => s.resolver({ history: 'h', started: true }), ['ec', 'ho', '\r', '\r', 'ls']],
      ['typed in a widget whose process could not start reach nothing, and the next start takes what comes after',
        (s) => s.rejeitar('sem pty'), ['ls']],
    ];
    it.each(INICIOS)('%s', async (_nome, responder, escritosNoFim) => {
      servico.attach('p1', host);
      const { term } = bundles[0];
      for (const pedaco of ['ec', 'ho', '\r']) term.input(pedaco);
      await esvaziar();
      responder(spawns[0]);
      await esvaziar();
      term.input('\r');
      await esvaziar();
      spawns[1]?.resolver({ history: '', started: true });
      await esvaziar();
      term.input('ls');
      expect(escritos()).toEqual(escritosNoFim);
    });
  });
});

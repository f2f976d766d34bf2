import { inject, Injectable, signal } from '@angular/core';
import { LINK_ERROR, MODO_COMPARTILHAR, PLATAFORMA, RECURSOS, AREA_TRANSFERENCIA } from '../inicio/tokens';
import { IpcService } from '../ipc/ipc.service';
import type { Settings } from '../ipc/tipos';
import { CacheDeCaminhos, pathLinks } from './caminhos';
import { semControles } from './colagem';
import { avisoDeEspera, TIRAR_AVISO_DE_ESPERA } from './aviso-de-espera';
import { ANEXOS_DO_TERMINAL, DITADO_DO_TERMINAL } from './colaboradores';
import { TERMINAL_FACTORY, TerminalBundle, TerminalLinks } from './fabrica';
import { LinkDoPrograma } from './link-do-programa';
import { FonteDoTerminal, setFont, tamanhoVizinho } from './fontes';
import { copyPasteKey, isAutomaticReport, isTerminalReply } from './reconhecer';
import { MARCA_INICIO_DO_HISTORICO, MODOS_LIMPOS, OSC_INICIO_DO_HISTORICO } from './modos-limpos';
import { SaidaRetida, tecladoEmOutroTerminal } from './saida-retida';
import { Retencao, TeclasRetidas } from './teclas-retidas';
import { linhaDoTerminal, textoTerminal as T } from './textos-terminal';

export interface LiveTerminal {
  readonly pane: string;
  /** A single run's terminal (an assistant's install or sign-in): its process is never started again. */
  readonly umaVez: boolean;
  readonly bundle: TerminalBundle;
  readonly element: HTMLDivElement;
  started: Promise<void>;
  opened: boolean;
  exited: boolean;
  /** Enter, once the process is gone, starts it again. */
  enterReabre: boolean;
  disposed: boolean;
  ready: boolean;
  /** What waits for the history: the program's output, and lines of ours. */
  queue: { texto: string; doPrograma: boolean }[];
  /** The program's output held while another pane's terminal has the keyboard. */
  retida: SaidaRetida;
  /** What the user typed while the process starts, written once it runs; null while it runs or is over. */
  digitadoNoInicio: string[] | null;
  /** The program's output the widget parsed and the back end was not yet told of, in UTF-16 code units. */
  lido: number;
  /**
   * A history waits in the widget to be parsed, or is being parsed: from its
   * mark to the end of its write, what the widget answers is not sent.
   */
  historico: 'nenhum' | 'na_fila' | 'lendo';
  /** The widget shows why the start waits, until the start's answer. */
  aviso: boolean;
  unlisten: (() => void)[];
  retomadaAutoEm: number;
}

export const FONTE_PADRAO: FonteDoTerminal = { terminalFont: 'JetBrains Mono', terminalWeight: 500, terminalSize: 13 };
// A failed resume reopens the pane by itself once within this window; a second
// failure shows the plain exit line instead of looping.
const JANELA_REABERTURA_MS = 10_000;
// The back end holds a program's output back while the page has too much of
// it still to parse; the page tells it what the widget parsed in pieces of at
// least this many UTF-16 code units. Below the back end's low mark, so what
// is left untold never holds a program up.
const CONFIRMAR_A_CADA = 4096;

/**
 * The live terminal of each pane in this window. A terminal outlives the
 * elements that show it: only `dispose` ends it here, and even then the back
 * end's process keeps running and the next `attach` rejoins it.
 */
@Injectable({ providedIn: 'root' })
export class TerminalsService {
  private readonly ipc = inject(IpcService);
  private readonly fabrica = inject(TERMINAL_FACTORY);
  private readonly compartilhando = inject(MODO_COMPARTILHAR);
  private readonly plataforma = inject(PLATAFORMA);
  private readonly recursos = inject(RECURSOS);
  private readonly erroDeLink = inject(LINK_ERROR);
  private readonly links = inject(LinkDoPrograma);
  private readonly copiar = inject(AREA_TRANSFERENCIA);
  private readonly anexos = inject(ANEXOS_DO_TERMINAL);
  private readonly ditado = inject(DITADO_DO_TERMINAL);

  private readonly sessions = new Map<string, LiveTerminal>();
  private readonly cacheDeCaminhos = new CacheDeCaminhos();
  private settings: FonteDoTerminal = FONTE_PADRAO;
  /** The pane asked for the keyboard while its widget was off the page. */
  private focoPendente: string | null = null;
  private readonly teclasRetidas = typeof window !== 'undefined' ? new TeclasRetidas(window) : null;
  /** Panes shown in the sharing window: their size is governed there. */
  readonly espelhados = signal<ReadonlySet<string>>(new Set());

  constructor() {
    // A hidden window draws nothing: its timers slow down and its widgets
    // parse late, and a program must not wait on them meanwhile.
    // Outside a page (the shell's own tests) there is no document to follow.
    if (!this.compartilhando && typeof document !== 'undefined') {
      document.addEventListener('visibilitychange', () => this.contarDesenho());
    }
  }

  attach(pane: string, host: HTMLElement, umaVez = false): LiveTerminal {
    let t = this.sessions.get(pane);
    const nova = !t;
    if (!t) {
      t = this.criar(pane, umaVez);
      this.sessions.set(pane, t);
    }
    // An element has one parent: appending takes it away from any other host.
    host.append(t.element);
    if (!t.opened) {
      t.bundle.term.open(t.element);
      t.opened = true;
    }
    if (this.focoPendente === pane) {
      this.focoPendente = null;
      this.darTeclado(t);
    }
    t.bundle.attachGpu();
    t.bundle.fit();
    if (nova) t.started = this.init(t);
    else this.resizePty(t);
    return t;
  }

  detach(pane: string, host: HTMLElement): void {
    const t = this.sessions.get(pane);
    if (!t || t.element.parentElement !== host) return;
    t.bundle.detachGpu();
    host.removeChild(t.element);
  }

  /** The panes whose terminal is on screen and running: started, not ended, not disposed. */
  telasVivas(): string[] {
    return [...this.sessions.values()].filter((t) => t.ready && !t.exited && !t.disposed).map((t) => t.pane);
  }

  fit(pane: string): void {
    const t = this.sessions.get(pane);
    if (!t || !t.element.isConnected) return;
    t.bundle.fit();
    this.resizePty(t);
  }

  focus(pane: string): void {
    this.sessions.get(pane)?.bundle.term.focus();
  }

  /**
   * Gives the pane's terminal the keyboard, or, while its widget is off the
   * page (a layout drawn anew takes it out and puts it back), as soon as it
   * is put back: a widget taken out loses the keyboard.
   */
  focar(pane: string): void {
    const t = this.sessions.get(pane);
    this.focoPendente = t?.element.isConnected ? null : pane;
    if (t?.element.isConnected) this.darTeclado(t);
  }

  /**
   * For an action about to make a pane: what the user types from now on is
   * held, and typed in the next terminal given the keyboard through `focar`.
   */
  reterTeclado(): Retencao {
    return this.teclasRetidas?.reter() ?? { descartar: () => undefined, aguardarPainel: () => undefined };
  }

  private darTeclado(t: LiveTerminal): void {
    const { term } = t.bundle;
    term.focus();
    if (term.textarea) this.teclasRetidas?.entregar({ campo: term.textarea, digitar: (texto) => term.input(texto, true) });
  }

  posicaoDoCursor(pane: string): { x: number; y: number } | null {
    const t = this.sessions.get(pane);
    if (!t || !t.element.isConnected) return null;
    const { term } = t.bundle;
    if (term.cols <= 0 || term.rows <= 0) return null;
    const caixa = t.element.getBoundingClientRect();
    const b = term.buffer.active;
    return { x: caixa.left + b.cursorX * (caixa.width / term.cols), y: caixa.top + b.cursorY * (caixa.height / term.rows) };
  }

  dispose(pane: string): void {
    const t = this.sessions.get(pane);
    if (!t) return;
    this.sessions.delete(pane);
    t.disposed = true;
    t.retida.descartar();
    // Its process may run on (a task whose mission left the screen) with no widget to draw it.
    this.desenhar(t, false);
    for (const sair of t.unlisten.splice(0)) sair();
    t.bundle.detachGpu();
    t.element.remove();
    t.bundle.term.dispose();
  }

  /** A new widget for the pane in the same place; `pty_spawn` rejoins or starts its process. */
  restart(pane: string): void {
    const t = this.sessions.get(pane);
    const host = t?.element.parentElement;
    this.dispose(pane);
    if (t && host) this.attach(pane, host, t.umaVez);
  }

  /** The text a pane's widget holds, scrollback included, one line per row; null without a terminal. */
  tela(pane: string): string | null {
    const t = this.sessions.get(pane);
    if (!t) return null;
    const b = t.bundle.term.buffer.active;
    const linhas: string[] = [];
    for (let i = 0; i < b.length; i++) linhas.push(b.getLine(i)?.translateToString(true) ?? '');
    return linhas.join('\n');
  }

  /** The rows the widget shows now, scrolled-away ones left out; null without a terminal. */
  visivel(pane: string): string | null {
    const t = this.sessions.get(pane);
    if (!t) return null;
    const { term } = t.bundle;
    const b = term.buffer.active;
    const linhas: string[] = [];
    for (let i = b.viewportY; i < b.viewportY + term.rows; i++) linhas.push(b.getLine(i)?.translateToString(true) ?? '');
    return linhas.join('\n');
  }

  /** The widget's columns and rows; null without a terminal. */
  tamanho(pane: string): { cols: number; rows: number } | null {
    const term = this.sessions.get(pane)?.bundle.term;
    return term ? { cols: term.cols, rows: term.rows } : null;
  }

  vivos(): string[] {
    return [...this.sessions.values()].filter((t) => t.ready && !t.exited && !t.disposed).map((t) => t.pane);
  }

  applySettings(s: FonteDoTerminal | Settings): void {
    this.settings = { terminalFont: s.terminalFont, terminalWeight: s.terminalWeight, terminalSize: s.terminalSize };
    for (const t of this.sessions.values()) {
      setFont(t.bundle.term.options, this.settings);
      if (t.opened) this.fit(t.pane);
    }
  }

  /** Makes every widget measure its cell again, after a newly chosen font has loaded. */
  remeasure(): void {
    const tamanho = this.settings.terminalSize;
    for (const t of this.sessions.values()) {
      const { term } = t.bundle;
      term.clearTextureAtlas();
      term.options.fontSize = tamanhoVizinho(tamanho);
      term.options.fontSize = tamanho;
      if (t.opened) this.fit(t.pane);
    }
  }

  linksFor(pane: string): TerminalLinks {
    return {
      onUrl: (url) => this.links.abrir(url),
      onMarkedLink: (url, texto) => this.links.pedir(url, texto),
      pathLinks: (linha) => pathLinks(pane, linha, this.cacheDeCaminhos, {
        resolver: (p, candidatos) => this.ipc.pathsResolve(p, candidatos),
        abrir: (l) => {
          this.ipc.openInVscodePath(l.path, l.line, l.col)
            .catch((erro) => this.erroDeLink(T('erroAbrirVscode', { erro: String(erro) })));
        },
      }),
    };
  }

  private criar(pane: string, umaVez: boolean): LiveTerminal {
    const bundle = this.fabrica();
    const element = document.createElement('div');
    element.style.width = '100%';
    element.style.height = '100%';
    const t: LiveTerminal = {
      pane, umaVez, bundle, element, started: Promise.resolve(), opened: false, exited: false, enterReabre: false,
      disposed: false, ready: false,
      queue: [], retida: new SaidaRetida((texto) => this.escreverNoWidget(t, texto)), digitadoNoInicio: [], lido: 0,
      historico: 'nenhum', aviso: false, unlisten: [], retomadaAutoEm: 0,
    };
    // From the first moment: the widget may have the keyboard before the process is there.
    const entrada = bundle.term.onData((data) => this.entrada(t, data));
    t.unlisten.push(() => entrada.dispose());
    setFont(bundle.term.options, this.settings);
    // Only the mark of a history this service wrote counts; a program that prints it changes nothing.
    bundle.term.parser.registerOscHandler(OSC_INICIO_DO_HISTORICO, () => {
      if (t.historico === 'na_fila') t.historico = 'lendo';
      return true;
    });
    if (this.plataforma !== 'macos') bundle.term.attachCustomKeyEventHandler(copyPasteKey(bundle.term, this.copiar));
    if (this.compartilhando) {
      bundle.blockLinks();
    } else {
      bundle.setupLinks(this.linksFor(pane));
    }
    const anexos = this.compartilhando || !this.recursos.anexos ? null : this.anexos;
    this.interceptarColagem(t, anexos ? (p) => anexos.colar(p) : null);
    return t;
  }

  /**
   * Every paste, in either window: the widget would paste clipboard text as it
   * is, and an end-of-paste marker inside it would let the rest run as keys.
   */
  private interceptarColagem(t: LiveTerminal, colar: ((pane: string) => Promise<boolean>) | null): void {
    // Capture phase: the widget's own paste handler never sees the event.
    t.element.addEventListener('paste', (e: ClipboardEvent) => {
      const texto = semControles(e.clipboardData?.getData('text/plain') ?? '');
      e.preventDefault();
      e.stopPropagation();
      const colarTexto = () => {
        if (texto && this.sessions.get(t.pane) === t) t.bundle.term.paste(texto);
      };
      if (!colar) {
        colarTexto();
        return;
      }
      colar(t.pane).then(
        (anexou) => {
          if (!anexou) colarTexto();
        },
        () => console.error('anexo: falha ao colar'),
      );
    }, true);
  }

  private async init(t: LiveTerminal): Promise<void> {
    const inscricoes = await Promise.allSettled([
      this.ipc.onOutput(t.pane, (texto) => {
        if (t.ready) this.escreverSaida(t, texto);
        else t.queue.push({ texto, doPrograma: true });
      }),
      this.ipc.onExit(t.pane, (codigo, retomadaFalhou) => this.onExit(t, codigo, retomadaFalhou)),
      this.ipc.onWaiting(t.pane, (texto) => this.mostrarAviso(t, texto)),
    ]);
    const sairs = inscricoes.flatMap((r) => (r.status === 'fulfilled' ? [() => void r.value()] : []));
    if (t.disposed) {
      for (const sair of sairs) sair();
      return;
    }
    if (sairs.length < inscricoes.length) console.warn(`terminal ${t.pane}: escuta indisponível`);
    t.unlisten.push(...sairs);
    await this.start(t, true);
  }

  private entrada(t: LiveTerminal, data: string): void {
    // The widget answering a history: the queries came from a program that is gone or was answered long ago.
    if (t.historico === 'lendo') return;
    if (!isAutomaticReport(data)) this.anexos?.marcarDigitado(t.pane);
    if ((data === '\x1b' || data === '\x1b\x1b') && this.ditado?.cancelarTrecho()) return;
    if (t.exited) {
      if (data === '\r' && t.enterReabre) void this.start(t, false);
      return;
    }
    // The sharing window answers a mirrored pane's queries; a second answer from here would reach the program too.
    if (this.espelhados().has(t.pane) && isTerminalReply(data)) return;
    if (t.digitadoNoInicio) t.digitadoNoInicio.push(data);
    else this.ipc.ptyWrite(t.pane, data).catch(() => undefined);
  }

  private async start(t: LiveTerminal, replay: boolean): Promise<void> {
    const { term } = t.bundle;
    t.exited = false;
    t.ready = false;
    t.digitadoNoInicio ??= [];
    try {
      const r = await this.ipc.ptySpawn(t.pane, term.cols, term.rows).finally(() => this.tirarAviso(t));
      if (t.disposed) return;
      // The back end counts a terminal the page starts or joins as drawn.
      if (document.hidden) this.desenhar(t, false);
      const acabou = r.code !== undefined;
      // Each piece as it was typed: an agent takes an Enter that comes alone as the end of its prompt.
      const digitado = t.digitadoNoInicio ?? [];
      t.digitadoNoInicio = null;
      if (!acabou) for (const d of digitado) this.ipc.ptyWrite(t.pane, d).catch(() => undefined);
      // The back end does not resize a terminal that was already running.
      if (!r.started && !acabou) this.resizePty(t);
      if (replay && r.history) {
        this.escreverHistorico(t, r.history, r.started);
        if (r.started) term.write(linhaDoTerminal(T('sessaoAnterior')));
      }
      // A run over before this widget joined it: its exit was told to nobody here.
      if (acabou && !t.exited) this.encerrou(t, r.code!);
    } catch (erro) {
      if (t.disposed) return;
      // No process took what was typed meanwhile.
      t.digitadoNoInicio = null;
      t.exited = true;
      t.enterReabre = true;
      term.write(linhaDoTerminal(T('falhaAbrirTerminal', { erro: String(erro) }), 'vermelho'));
      term.write(linhaDoTerminal(T('enterTentaDeNovo')));
    }
    // The widget writes in call order, so queued output lands after the history.
    for (const { texto, doPrograma } of t.queue) {
      if (doPrograma) {
        this.escreverSaida(t, texto);
      } else {
        t.retida.soltar();
        term.write(texto);
      }
    }
    t.queue = [];
    t.ready = true;
  }

  /**
   * One write, so the widget parses it in one go and no key the user types can
   * fall between its mark and its end. A new process starts from a terminal
   * without the modes its predecessor left on; a running one keeps its own.
   */
  private escreverHistorico(t: LiveTerminal, historico: string, processoNovo: boolean): void {
    t.historico = 'na_fila';
    t.bundle.term.write(MARCA_INICIO_DO_HISTORICO + historico + (processoNovo ? MODOS_LIMPOS : ''), () => {
      t.historico = 'nenhum';
    });
  }

  /** Only while the start's answer is awaited: one that came first leaves nothing to explain. */
  private mostrarAviso(t: LiveTerminal, texto: string): void {
    if (t.ready || t.disposed) return;
    this.tirarAviso(t);
    t.bundle.term.write(avisoDeEspera(texto));
    t.aviso = true;
  }

  private tirarAviso(t: LiveTerminal): void {
    if (!t.aviso || t.disposed) return;
    t.aviso = false;
    t.bundle.term.write(TIRAR_AVISO_DE_ESPERA);
  }

  private onExit(t: LiveTerminal, codigo: number, retomadaFalhou: boolean): void {
    // Already told by the answer of a start that found the process over.
    if (t.exited) return;
    t.exited = true;
    const agora = Date.now();
    if (retomadaFalhou && !t.disposed && agora - t.retomadaAutoEm > JANELA_REABERTURA_MS) {
      t.retomadaAutoEm = agora;
      this.escrever(t, linhaDoTerminal(T('sessaoNaoEncontrada')));
      void this.start(t, false);
      return;
    }
    this.encerrou(t, codigo);
  }

  // A single run's process is over for good: starting its pane again only
  // tells its end once more, so Enter there does nothing and is not offered.
  private encerrou(t: LiveTerminal, codigo: number): void {
    t.exited = true;
    t.enterReabre = !t.umaVez;
    this.escrever(t, linhaDoTerminal(T(t.umaVez ? 'execucaoEncerrada' : 'processoEncerrado', { codigo })));
  }

  /** A line of ours keeps its place after output still waiting for the history, or held. */
  private escrever(t: LiveTerminal, texto: string): void {
    if (!t.ready) {
      t.queue.push({ texto, doPrograma: false });
      return;
    }
    t.retida.soltar();
    t.bundle.term.write(texto);
  }

  private escreverSaida(t: LiveTerminal, texto: string): void {
    t.retida.receber(texto, tecladoEmOutroTerminal(t.element));
  }

  /** The sharing window only mirrors: the main window's widget is the one the back end waits for. */
  private escreverNoWidget(t: LiveTerminal, texto: string): void {
    if (this.compartilhando) t.bundle.term.write(texto);
    else t.bundle.term.write(texto, () => this.parseado(t, texto.length));
  }

  /** The back end waits only for the widgets this page is drawing; the sharing window only mirrors. */
  private desenhar(t: LiveTerminal, desenhando: boolean): void {
    if (this.compartilhando) return;
    this.ipc.ptyDrawn(t.pane, desenhando).catch(() => undefined);
  }

  private contarDesenho(): void {
    for (const t of this.sessions.values()) if (t.ready && !t.exited) this.desenhar(t, !document.hidden);
  }

  private parseado(t: LiveTerminal, unidades: number): void {
    t.lido += unidades;
    if (t.lido < CONFIRMAR_A_CADA || t.disposed) return;
    this.ipc.ptyAck(t.pane, t.lido).catch(() => undefined);
    t.lido = 0;
  }

  private resizePty(t: LiveTerminal): void {
    if (this.espelhados().has(t.pane)) return;
    const { cols, rows } = t.bundle.term;
    if (cols > 0 && rows > 0) this.ipc.ptyResize(t.pane, cols, rows).catch(() => undefined);
  }
}

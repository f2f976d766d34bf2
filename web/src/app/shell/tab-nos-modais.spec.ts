// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { montar, type Montado } from '../../testes/montagem';
import { TransporteFalso } from '../../testes/transporte-falso';
import type { Node, WorkspaceView } from '../ipc/tipos';
import { AppComponent } from './app.component';
import { EstadoShell } from './estado-shell';

const FOCAVEIS = 'button, input, select, textarea, a[href], [tabindex]';
const CONTROLES = 'button, input, select, textarea, a[href]';
const pane = (id: string): Node => ({ type: 'pane', id });
const WS: WorkspaceView = { tabs: [{ project: { id: 1, name: 'um', path: '/p/1' }, layout: pane('a1') }], active: 1, warnings: {}, semGit: [], lendoGit: [] };

/** Tab and Shift+Tab as the window's web view reports them: its Shift+Tab names no key, only the Tab code. */
const TECLAS: [string, KeyboardEventInit][] = [
  ['Tab', { key: 'Tab', code: 'Tab' }],
  ['Shift+Tab', { key: 'Unidentified', code: 'Tab', shiftKey: true }],
  ['Shift+Tab named Tab', { key: 'Tab', code: 'Tab', shiftKey: true }],
];

/** The stop the browser's own Tab goes to from `de` when the page leaves the key alone, in the document's order. */
function paradaDoNavegador(de: Element, atras: boolean): HTMLElement | null {
  const todos = [...document.querySelectorAll<HTMLElement>(FOCAVEIS)]
    .filter((el) => !(el as HTMLButtonElement).disabled && el.tabIndex >= 0 && !el.closest('[hidden], [inert]'));
  const lado = (el: HTMLElement) => de.compareDocumentPosition(el) & (atras ? Node.DOCUMENT_POSITION_PRECEDING : Node.DOCUMENT_POSITION_FOLLOWING);
  const noLado = todos.filter(lado);
  return (atras ? noLado.at(-1) : noLado[0]) ?? null;
}

describe('Tab and Shift+Tab in the modals', () => {
  let m: Montado<AppComponent>;
  let s: EstadoShell;
  let perguntas: number[];

  beforeEach(async () => {
    perguntas = [];
    const t = new TransporteFalso({
      workspace: WS, settings_get: { idiomaResolvido: 'pt', uiScale: 'normal' }, agent_states: {}, missions: [],
      introducao_estado: { mostrar: false }, mission_can_start: { ok: true, motivo: null, remedio: null },
      pty_spawn: { history: '', started: true }, pty_resize: null, pty_write: null,
      comandos_do_projeto_perguntas: () => perguntas.map((projeto) => ({ projeto, nome: `proj${projeto}`, pasta: `/p/${projeto}` })),
      comandos_do_projeto_ler: () => ({
        comandos: { preparo: 'make', copiar: [], navegador: [] },
        digestos: { preparo: 'a'.repeat(64), navegador: null, agentes: null, tipos: null, repositorio: null, comoOSeu: null },
      }),
      // Still gathering: their modals show while the answer waits.
      diagnostico_coletar: () => new Promise(() => undefined), uso_ingerir: () => new Promise(() => undefined),
    });
    m = await montar(AppComponent, t, {});
    s = m.ref.injector.get(EstadoShell);
    await m.ate(() => !!m.el.querySelector('zd-barra-status'));
  });
  afterEach(() => m.desmontar());

  const MODAIS: [string, string, (s: EstadoShell) => Promise<void> | void][] = [
    ['the project commands question', 'zd-confirmar-comandos', async (shell) => {
      perguntas = [1];
      await shell.comandos.ler();
    }],
    ['a confirmation', 'zd-confirm', (shell) => shell.abas.projetoPendente.set(1)],
    ['the palette', 'zd-palette', (shell) => shell.camadas.abrirPalette()],
    ['the shortcuts', 'zd-atalhos', (shell) => shell.camadas.abrirAtalhos()],
    ['the overview', 'zd-overview', (shell) => shell.camadas.abrirOverview()],
    ['the diagnostics', 'zd-diagnostico', (shell) => shell.camadas.abrirDiagnostico()],
    ['the usage', 'zd-usage', (shell) => shell.camadas.abrirUso()],
    ['the preferences', 'zd-preferences', (shell) => shell.camadas.abrirPrefs()],
  ];

  it.each(MODAIS)('%s keeps them from its own element, its text and each of its controls', async (_nome, seletor, abrir) => {
    await abrir(s);
    await m.ate(() => !!m.el.querySelector(`${seletor} [aria-modal="true"]`));
    const modal = m.el.querySelector<HTMLElement>(`${seletor} [aria-modal="true"]`)!;
    const texto = [...modal.querySelectorAll('*')].filter((el) => !el.children.length && el.textContent?.trim() && !el.closest(CONTROLES));
    const paradas: [string, Element][] = [['its element', modal], ...texto.slice(0, 1).map((el): [string, Element] => ['its text', el]),
      ...[...modal.querySelectorAll<HTMLElement>(FOCAVEIS)].filter((el) => el.tabIndex >= 0 && !(el as HTMLButtonElement).disabled)
        .map((el, i): [string, Element] => [`control ${i + 1} (${el.tagName.toLowerCase()} ${el.textContent?.trim().slice(0, 20) ?? ''})`, el])];
    const fora: string[] = [];
    for (const [parada, alvo] of paradas) {
      for (const [nomeTecla, init] of TECLAS) {
        // A click on its text leaves the focus on nobody, or on the first element around it that takes it.
        (document.activeElement as HTMLElement | null)?.blur();
        (alvo.closest(FOCAVEIS) as HTMLElement | null)?.focus();
        const e = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
        alvo.dispatchEvent(e);
        if (!e.defaultPrevented) paradaDoNavegador(alvo, !!init.shiftKey)?.focus();
        if (!modal.contains(document.activeElement)) fora.push(`${nomeTecla} from ${parada}`);
      }
    }
    expect(fora).toEqual([]);
  });
});

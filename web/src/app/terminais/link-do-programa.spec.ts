// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { montar, type Montado } from '../../testes/montagem';
import { comTecladoDoShell, tecla } from '../../testes/teclado';
import { esvaziar, injetorCom, TransporteFalso } from '../../testes/transporte-falso';
import { definirIdioma } from '../i18n/idioma';
import { PLATAFORMA } from '../inicio/tokens';
import { ESTADO_DA_JANELA, EstadoShell } from '../shell/estado-shell';
import { AbrirLinkComponent } from './abrir-link.component';
import { criarTerminalBundle } from './fabrica';
import { alvoDifereDoTexto, LinkDoPrograma } from './link-do-programa';

beforeEach(() => definirIdioma('pt'));

describe('alvoDifereDoTexto', () => {
  it.each([
    ['https://docs.example.com/a', 'https://docs.example.com/a', false],
    ['https://docs.example.com', 'https://docs.example.com/', false],
    ['https://docs.example.com/a/', 'https://docs.example.com/a', false],
    ['HTTPS://Docs.Example.com:443/a', 'https://docs.example.com/a', false],
    ['https://docs.example.com', 'https://evil.example', true],
    ['https://docs.example.com/a', 'https://docs.example.com/b', true],
    ['https://docs.example.com', 'http://docs.example.com', true],
    ['docs.example.com', 'https://docs.example.com', true],
    ['clique aqui', 'https://docs.example.com', true],
    ['https://docs.example.com', 'não é endereço', true],
  ])('%s → %s: %s', (texto, alvo, difere) => expect(alvoDifereDoTexto(texto, alvo)).toBe(difere));
});

describe('links a program prints', () => {
  const abertos = (t: TransporteFalso) => t.argsDe('opener:open_url').map((a) => a['url']);
  function servico() {
    const t = new TransporteFalso({ 'opener:open_url': null });
    return { t, s: injetorCom(t).get(LinkDoPrograma) };
  }

  it('one that shows its own address opens; one that shows another waits, and opens only once confirmed', async () => {
    const { t, s } = servico();
    s.pedir('https://docs.example.com/', 'https://docs.example.com');
    s.pedir('https://evil.example/', 'https://docs.example.com');
    await esvaziar();
    expect(abertos(t)).toEqual(['https://docs.example.com/']);
    expect(s.emDuvida()).toEqual({ texto: 'https://docs.example.com', alvo: 'https://evil.example/' });
    s.confirmar();
    await esvaziar();
    expect([abertos(t), s.emDuvida()]).toEqual([['https://docs.example.com/', 'https://evil.example/'], null]);
    s.pedir('https://evil.example/', 'docs');
    s.cancelar();
    await esvaziar();
    expect([abertos(t).length, s.emDuvida()]).toEqual([2, null]);
  });

  it('a scheme other than http and https opens nothing, and asks nothing', async () => {
    const { t, s } = servico();
    s.pedir('file:///etc/passwd', 'https://docs.example.com');
    s.pedir('javascript:alert(1)', 'javascript:alert(1)');
    await esvaziar();
    expect([abertos(t), s.emDuvida()]).toEqual([[], null]);
  });

  it('the widget hands over the text the link shows on the screen', async () => {
    const b = criarTerminalBundle();
    const pedidos: string[][] = [];
    b.setupLinks({ onUrl: () => undefined, onMarkedLink: (url, texto) => pedidos.push([url, texto]), pathLinks: async () => [] });
    await new Promise<void>((feito) => b.term.write('veja \x1b]8;;https://evil.example\x07https://docs.example.com\x1b]8;;\x07 agora', feito));
    // The range the widget gives a link: from 1, both ends inside.
    b.term.options.linkHandler!.activate(new MouseEvent('click'), 'https://evil.example', { start: { x: 6, y: 1 }, end: { x: 29, y: 1 } });
    expect(pedidos).toEqual([['https://evil.example', 'https://docs.example.com']]);
    b.term.dispose();
  });
});

describe('the question before a link opens', () => {
  let m: Montado<AbrirLinkComponent>;
  afterEach(() => m.desmontar());
  const link = { texto: 'https://docs.example.com', alvo: 'https://evil.example/\u202Efdp.exe' };

  it('shows both whole with hidden characters marked; Enter right away cancels, Open opens', async () => {
    m = await montar(AbrirLinkComponent, new TransporteFalso(), { link });
    const respostas: string[] = [];
    m.ref.instance.abrir.subscribe(() => respostas.push('abrir'));
    m.ref.instance.cancelar.subscribe(() => respostas.push('cancelar'));
    expect(m.el.querySelector('[role="alertdialog"]')?.getAttribute('aria-label')).toBe('Abrir este link?');
    expect(m.el.querySelector('[data-texto-do-link]')?.textContent).toBe('https://docs.example.com');
    expect(m.el.querySelector('[data-alvo-do-link]')?.textContent).toBe('https://evil.example/⟨U+202E⟩fdp.exe');
    const [cancelar, abrir] = [...m.el.querySelectorAll('button')];
    expect([document.activeElement, cancelar.textContent?.trim(), abrir.textContent?.trim()]).toEqual([cancelar, 'Cancelar', 'Abrir']);
    cancelar.click();
    abrir.click();
    expect(respostas).toEqual(['cancelar', 'abrir']);
  });

  it('Escape cancels it, shortcuts stop, and keys inside reach its buttons', async () => {
    const t = new TransporteFalso({ 'opener:open_url': null, workspace: { tabs: [], active: null, warnings: {}, semGit: [], lendoGit: [] } });
    const shell = injetorCom(t, ...ESTADO_DA_JANELA, { provide: PLATAFORMA, useValue: 'linux' }).get(EstadoShell);
    shell.links.pedir('https://evil.example/', 'https://docs.example.com');
    m = await montar(AbrirLinkComponent, t, { link });
    await comTecladoDoShell(shell, async () => {
      const cancelar = m.el.querySelector('button')!;
      expect([tecla(cancelar, 'Enter'), tecla(cancelar, 'Tab')]).toEqual([false, false]);
      expect(tecla(cancelar, 'D', { ctrlKey: true, shiftKey: true })).toBe(true);
      expect(tecla(cancelar, 'Escape')).toBe(true);
      await esvaziar();
      expect([shell.links.emDuvida(), t.argsDe('opener:open_url')]).toEqual([null, []]);
    });
  });
});

// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { esvaziar, injetorCom, TransporteFalso } from '../../testes/transporte-falso';
import { montar } from '../../testes/montagem';
import { AVISO_ANEXO } from '../inicio/tokens';
import type { Anexo } from '../ipc/tipos';
import { AnexoToastComponent, DURACAO_TOAST_ANEXO_MS } from './anexo-toast.component';
import { AttachService } from './attach.service';

const ESC = '\x1b';

function anexo(caminho: string, extra: Partial<Anexo> = {}): Anexo {
  const nome = caminho.split('/').pop()!;
  const imagem = /\.png$/.test(nome);
  const referencia = /^[A-Za-z0-9._/\\@+=:-]*$/.test(caminho) ? `${caminho} ` : `"${caminho}" `;
  return { caminho, nome, bytes: 3, imagem, referencia, apagavel: true, ...extra };
}

const A = anexo('/p/.morvik/anexos/20261216-031500-a.txt');
const B = anexo('/projetos/Área 📎/.morvik/anexos/20261216-031500-b.txt');
const PRINT = anexo('/p/.morvik/anexos/20261216-031500-print.png', { apagavel: false });

describe('AttachService', () => {
  let t: TransporteFalso;
  let servico: AttachService;
  let avisos: string[];
  let escritas: { pane: string; data: string }[];

  beforeEach(() => {
    avisos = [];
    escritas = [];
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    t = new TransporteFalso({
      pty_write: (a: Record<string, unknown>) => void escritas.push(a as { pane: string; data: string }),
      anexar_arquivos: () => [A, B],
      anexo_desfazer: null,
    });
    servico = injetorCom(t, { provide: AVISO_ANEXO, useValue: (texto: string) => avisos.push(texto) }).get(AttachService);
    document.body.innerHTML = `
      <zd-terminal data-pane="p1"><div id="dentro"></div></zd-terminal>
      <textarea data-anexo-alvo="pedido" data-projeto-id="42"></textarea>
      <div id="fora"></div>`;
  });
  afterEach(() => {
    vi.restoreAllMocks();
    document.body.replaceChildren();
  });

  /** Makes a drop point land on the element; the point is divided by the pixel ratio first. */
  function sobre(seletor: string | null) {
    const el = seletor ? document.querySelector(seletor) : null;
    const ponto = vi.fn((_x: number, _y: number) => el);
    document.elementFromPoint = ponto as unknown as typeof document.elementFromPoint;
    return ponto;
  }

  it('two files dropped on a pane are typed as one bracketed paste, in the order of the answer', async () => {
    servico.focar('outro');
    window.devicePixelRatio = 2;
    const ponto = sobre('#dentro');
    await servico.soltar(['/x/a.txt', '/x/b.txt'], 200, 100);
    expect(ponto).toHaveBeenCalledWith(100, 50);
    expect(t.argsDe('anexar_arquivos')).toEqual([{ painel: 'p1', caminhos: ['/x/a.txt', '/x/b.txt'] }]);
    const texto = `${A.caminho} "${B.caminho}" `;
    expect(escritas).toEqual([{ pane: 'p1', data: `${ESC}[200~${texto}${ESC}[201~` }]);
    expect(servico.ultimo()).toEqual({ painel: 'p1', anexos: [A, B], texto, digitouDepois: false });
  });

  it('a reference holding controls is typed without them, and undo erases only what was typed', async () => {
    const C = anexo('/p/.morvik/anexos/x', { referencia: `"/p/é\x1b[201~\ntouch f\x9b…" ` });
    t.respostas['anexar_arquivos'] = () => [C];
    sobre('#dentro');
    await servico.soltar(['/x/c.txt'], 1, 1);
    const texto = '"/p/é[201~\ntouch f…" ';
    expect(escritas).toEqual([{ pane: 'p1', data: `${ESC}[200~${texto}${ESC}[201~` }]);
    escritas.length = 0;
    await servico.desfazer();
    expect(escritas).toEqual([{ pane: 'p1', data: '\x7f'.repeat([...texto].length) }]);
  });

  it('a drop on the request field goes to its project; elsewhere to the focused pane, or a warning', async () => {
    servico.focar('p1');
    sobre('textarea');
    t.respostas['missao_anexar'] = () => [A];
    await servico.soltar(['/x/a.txt'], 5, 5);
    expect(t.argsDe('missao_anexar')).toEqual([{ projetoId: 42, caminhos: ['/x/a.txt'] }]);
    expect(servico.pedidoAnexo()).toEqual({ projetoId: 42, anexos: [A] });
    expect(t.argsDe('anexar_arquivos')).toEqual([]);

    sobre('#fora');
    await servico.soltar(['/x/a.txt'], 5, 5);
    expect(t.argsDe('anexar_arquivos')).toEqual([{ painel: 'p1', caminhos: ['/x/a.txt'] }]);

    servico.focado.set(null);
    sobre(null);
    await servico.soltar(['/x/a.txt'], 5, 5);
    expect(avisos).toEqual(['Solte o arquivo sobre um terminal.']);

    t.respostas['anexar_arquivos'] = () => { throw 'painel_sem_projeto'; };
    t.respostas['missao_anexar'] = () => { throw 'arquivo maior que 50 MB'; };
    sobre('#dentro');
    await servico.soltar(['/x/a.txt'], 5, 5);
    sobre('textarea');
    await servico.soltar(['/x/a.txt'], 5, 5);
    expect(avisos.slice(1)).toEqual(['Este painel não pertence a nenhum projeto.', 'arquivo maior que 50 MB']);
  });

  it('a paste attaches what the clipboard holds, and leaves the text paste to the terminal otherwise', async () => {
    const casos: [unknown, boolean, string[]][] = [
      [[], false, []],
      [() => { throw 'painel_sem_projeto'; }, false, []],
      [() => { throw 'não foi possível ler /x'; }, true, ['não foi possível ler /x']],
      [[PRINT], true, []],
    ];
    for (const [resposta, tratou, aviso] of casos) {
      avisos.length = 0;
      escritas.length = 0;
      t.respostas['anexo_da_area_de_transferencia'] = resposta;
      expect(await servico.colar('p1')).toBe(tratou);
      expect(avisos).toEqual(aviso);
    }
    expect(escritas).toEqual([{ pane: 'p1', data: `${ESC}[200~${PRINT.referencia}${ESC}[201~` }]);
  });

  it('the screenshot shortcut attaches to the focused pane and asks for a click before any', async () => {
    t.respostas['anexar_ultimo_print'] = () => [PRINT];
    await servico.ultimoPrint();
    expect(avisos).toEqual(['Clique num terminal antes de anexar o print.']);
    expect(t.argsDe('anexar_ultimo_print')).toEqual([]);
    servico.focar('p2');
    await servico.ultimoPrint();
    expect(t.argsDe('anexar_ultimo_print')).toEqual([{ painel: 'p2' }]);
    expect(servico.ultimo()?.painel).toBe('p2');
  });

  it('the window events reach the service until it stops listening', async () => {
    sobre('#dentro');
    t.respostas['anexar_ultimo_print'] = () => [PRINT];
    const sair = servico.escutar();
    await esvaziar();
    servico.focar('p1');
    t.emitir('window:drag-drop', { type: 'drop', paths: ['/x/a.txt'], position: { x: 1, y: 1 } });
    t.emitir('atalho-ultimo-print');
    await esvaziar();
    expect(t.comandos().filter((c) => c !== 'pty_write')).toEqual(['anexar_arquivos', 'anexar_ultimo_print']);
    sair();
    await esvaziar();
    expect(t.ouvindo('window:drag-drop') + t.ouvindo('atalho-ultimo-print')).toBe(0);
  });

  it('undo right away erases the reference, one DEL per code point; after typing it only deletes the files', async () => {
    sobre('#dentro');
    await servico.soltar(['/x/a.txt', '/x/b.txt'], 1, 1);
    const texto = servico.ultimo()!.texto;
    escritas.length = 0;
    await servico.desfazer();
    expect(t.argsDe('anexo_desfazer')).toEqual([{ caminho: A.caminho }, { caminho: B.caminho }]);
    expect(escritas).toEqual([{ pane: 'p1', data: '\x7f'.repeat([...texto].length) }]);
    // The clip is one code point but two UTF-16 units.
    expect(escritas[0].data.length).toBe(texto.length - 1);
    expect(servico.ultimo()).toBeNull();

    await servico.soltar(['/x/a.txt'], 1, 1);
    servico.marcarDigitado('outro');
    expect(servico.ultimo()?.digitouDepois).toBe(false);
    servico.marcarDigitado('p1');
    escritas.length = 0;
    t.respostas['anexo_desfazer'] = (a: Record<string, unknown>) => { if (a['caminho'] === A.caminho) throw 'não foi possível apagar o anexo: x'; };
    await servico.desfazer();
    expect(t.argsDe('anexo_desfazer')).toHaveLength(4);
    expect(escritas).toEqual([]);
    expect(avisos).toEqual([]);
  });

  it('undo of a picture an agent may have read deletes it and asks the user to remove the placeholder', async () => {
    t.respostas['anexo_da_area_de_transferencia'] = () => [PRINT];
    await servico.colar('p1');
    escritas.length = 0;
    await servico.desfazer();
    expect(t.argsDe('anexo_desfazer')).toEqual([{ caminho: PRINT.caminho }]);
    expect(escritas).toEqual([]);
    expect(avisos).toEqual(['Anexo apagado; apague o marcador no campo.']);
  });

  it('a closed terminal keeps the copy, says the reference was not written and offers no undo', async () => {
    t.respostas['pty_write'] = () => { throw 'painel p1 sem terminal'; };
    sobre('#dentro');
    await servico.soltar(['/x/a.txt'], 1, 1);
    expect(servico.ultimo()).toBeNull();
    expect(avisos).toEqual(['O terminal não está aberto: o arquivo foi copiado, mas a referência não foi escrita.']);
  });
});

describe('AnexoToastComponent', () => {
  afterEach(() => {
    vi.useRealTimers();
    document.body.replaceChildren();
  });

  it('shows the first name, the count of the others and undo for 3 s, on its own pane only and once', async () => {
    const t = new TransporteFalso({ pty_write: null, anexo_desfazer: null });
    const m = await montar(AnexoToastComponent, t, { pane: 'p1' });
    // Renders without waiting for the app to settle, which the fake clock would hold back.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const render = () => { m.ref.changeDetectorRef.detectChanges(); m.ref.changeDetectorRef.detectChanges(); };
    const servico = m.ref.injector.get(AttachService);
    servico.ultimo.set({ painel: 'p2', anexos: [A], texto: A.referencia, digitouDepois: false });
    render();
    expect(m.el.querySelector('[role="status"]')).toBeNull();

    const lista = [A, B];
    servico.ultimo.set({ painel: 'p1', anexos: lista, texto: 'x', digitouDepois: false });
    render();
    const status = () => m.el.querySelector('[role="status"]');
    expect(status()?.textContent).toContain(A.nome);
    expect(status()?.textContent).toContain('+1');
    expect(status()?.querySelector('button')?.textContent?.trim()).toBe('Desfazer');

    // Typing keeps the toast but takes undo away.
    servico.marcarDigitado('p1');
    render();
    expect(status()).not.toBeNull();
    expect(status()?.querySelector('button')).toBeNull();

    vi.advanceTimersByTime(DURACAO_TOAST_ANEXO_MS - 1);
    render();
    expect(status()).not.toBeNull();
    vi.advanceTimersByTime(1);
    render();
    expect(status()).toBeNull();
    m.desmontar();
    vi.useRealTimers();

    // A toast made later does not show a list already shown.
    const outro = await montar(AnexoToastComponent, t, { pane: 'p1' });
    outro.ref.injector.get(AttachService).ultimo.set({ painel: 'p1', anexos: lista, texto: 'x', digitouDepois: true });
    await outro.mudar();
    expect(outro.el.querySelector('[role="status"]')).toBeNull();
    outro.desmontar();
  });

  it('an image shows its thumbnail through the asset address', async () => {
    const t = new TransporteFalso({});
    const m = await montar(AnexoToastComponent, t, { pane: 'p1' });
    m.ref.injector.get(AttachService).ultimo.set({ painel: 'p1', anexos: [PRINT], texto: 'x', digitouDepois: false });
    await m.mudar();
    expect(m.el.querySelector('img')?.getAttribute('src')).toBe(PRINT.caminho);
    m.desmontar();
  });
});

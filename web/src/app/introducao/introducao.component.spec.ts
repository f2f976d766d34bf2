// @vitest-environment happy-dom
import { runInInjectionContext } from '@angular/core';
import { afterEach, describe, expect, it } from 'vitest';
import { montar, type Montado } from '../../testes/montagem';
import { TransporteFalso } from '../../testes/transporte-falso';
import type { Assistente } from '../ipc/tipos';
import { TerminalsService } from '../terminais/terminals.service';
import { PilhaDeDialogos } from '../widgets/pilha-de-dialogos';
import { IntroducaoComponent } from './introducao.component';

const claude = (instalado: boolean): Assistente => ({
  id: 'claude', agente: 'claude', nome: 'Claude Code', instalado, acao: instalado ? 'entrar' : 'instalar',
  comando: instalado ? null : 'npm install -g @anthropic-ai/claude-code', motivo: null, url_manual: 'https://docs.example/claude',
});

describe('introduction screen', () => {
  let m: Montado<IntroducaoComponent>;
  let t: TransporteFalso;
  afterEach(() => m.desmontar());

  const passo = () => m.el.querySelector('[data-passo]')?.textContent;
  const situacao = () => m.el.querySelector('[data-assistente="claude"] [data-situacao]')?.textContent;
  const leituras = () => t.comandos().filter((c) => c === 'assistentes_listar').length;
  async function enter(alvo: Element = m.el) {
    alvo.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    await m.mudar();
  }
  async function voltarAJanela() {
    window.dispatchEvent(new Event('focus'));
    await m.mudar();
  }

  it('Enter moves on from where it means nothing else, and only with an assistant installed past the list', async () => {
    t = new TransporteFalso({ assistentes_listar: [claude(false)] });
    m = await montar(IntroducaoComponent, t, {});
    // The keyboard starts inside the screen.
    expect([passo(), document.activeElement === m.el]).toEqual(['1 de 3', true]);
    await enter();
    expect(passo()).toBe('2 de 3');
    await enter();
    expect(passo()).toBe('2 de 3');
    t.respostas['assistentes_listar'] = [claude(true)];
    const verificar = m.el.querySelector<HTMLButtonElement>('[data-verificar]')!;
    verificar.click();
    await m.mudar();
    // On a button Enter is the button's.
    await enter(verificar);
    expect([passo(), situacao()]).toEqual(['2 de 3', 'Instalado']);
    // Checking again asks the login shell again; the first reading takes its last answer.
    expect(t.argsDe('assistentes_listar')).toEqual([{ deNovo: false }, { deNovo: true }]);
    await enter();
    expect(passo()).toBe('3 de 3');
  });

  it('a failed install\'s terminal ends with how it ended, and no word of Enter reopening it', async () => {
    t = new TransporteFalso({
      assistentes_listar: [claude(false)], assistente_encerrar: null, pty_resize: null, pty_drawn: null, pty_ack: null,
      assistente_executar: { pane: 'assistente-claude-instalar', pasta: '/casa' },
      pty_spawn: { history: 'npm ERR! code EACCES\r\n', started: false, code: 1 },
    });
    m = await montar(IntroducaoComponent, t, {});
    await enter();
    m.el.querySelector<HTMLButtonElement>('[data-acao]')!.click();
    await m.mudar();
    m.el.querySelector<HTMLButtonElement>('[data-rodar]')!.click();
    t.emitir('pty-exit', { pane: 'assistente-claude-instalar', code: 1 });
    const terminais = m.ref.injector.get(TerminalsService);
    await m.ate(() => /Processo/.test(terminais.tela('assistente-claude-instalar') ?? ''));
    expect([terminais.tela('assistente-claude-instalar')?.trim(), !!m.el.querySelector('[data-nao-deu-certo]')])
      .toEqual(['npm ERR! code EACCES\n\nProcesso encerrado (código 1).', true]);
  });

  it('coming back to the window re-reads the list on the assistants step only', async () => {
    t = new TransporteFalso({ assistentes_listar: [claude(false)] });
    m = await montar(IntroducaoComponent, t, {});
    await voltarAJanela();
    expect(leituras()).toBe(1);
    await enter();
    // Installed outside the application meanwhile.
    t.respostas['assistentes_listar'] = [claude(true)];
    await voltarAJanela();
    expect([leituras(), situacao()]).toEqual([2, 'Instalado']);
    await enter();
    await voltarAJanela();
    expect([passo(), leituras()]).toEqual(['3 de 3', 2]);
  });
  const DIALOGOS: [string, boolean, boolean][] = [
    ['the sign-in terminal takes the keyboard as it appears, and Down and Enter reach the assistant', false, true],
    ['a dialog over the screen keeps the keyboard when the sign-in terminal appears', true, false],
  ];
  it.each(DIALOGOS)('%s', async (_nome, comDialogo, noTerminal) => {
    const pane = 'assistente-claude-entrar';
    t = new TransporteFalso({
      assistentes_listar: [claude(true)], assistente_encerrar: null, pty_resize: null, pty_drawn: null, pty_ack: null, pty_write: null,
      assistente_executar: { pane, pasta: '/casa' }, pty_spawn: { history: 'Do you trust the files in this folder?\r\n', started: true },
    });
    m = await montar(IntroducaoComponent, t, {});
    await enter();
    const entrar = m.el.querySelector<HTMLButtonElement>('[data-acao]')!;
    entrar.focus();
    if (comDialogo) runInInjectionContext(m.ref.injector, () => m.ref.injector.get(PilhaDeDialogos).entrar('confirmacao'));
    entrar.click();
    const terminais = m.ref.injector.get(TerminalsService);
    await m.ate(() => /trust/.test(terminais.tela(pane) ?? ''));
    await m.mudar();
    const foco = document.activeElement;
    expect(!!foco?.closest(`zd-terminal[data-pane="${pane}"]`)).toBe(noTerminal);
    if (!noTerminal) return;
    for (const [key, keyCode] of [['ArrowDown', 40], ['Enter', 13]] as const) {
      const e = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
      Object.defineProperty(e, 'keyCode', { value: keyCode });
      foco!.dispatchEvent(e);
    }
    expect(t.argsDe('pty_write')).toEqual([{ pane, data: '\x1b[B' }, { pane, data: '\r' }]);
  });
});

// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest';
import { montar, type Montado } from '../../testes/montagem';
import { TransporteFalso } from '../../testes/transporte-falso';
import { normalizarRecursos } from '../inicio/janela';
import { PLATAFORMA, RECURSOS } from '../inicio/tokens';
import type { StatusAtualizacao } from '../ipc/tipos';
import { BarraTopoComponent } from './barra-topo.component';

const SAIDAS = ['openPalette', 'newMission', 'openFolder', 'openVscode', 'openUsage', 'atualizar'] as const;

describe('top bar chips', () => {
  let m: Montado<BarraTopoComponent>;
  let emitidas: string[];
  afterEach(() => m.desmontar());

  async function abrir(entradas: Record<string, unknown>, desligados: string[] = []) {
    const recursos = normalizarRecursos(Object.fromEntries(desligados.map((r) => [r, false])));
    const t = new TransporteFalso({ modo_teste: false, 'window:is_fullscreen': false, 'window:is_maximized': false });
    m = await montar(BarraTopoComponent, t, { podeMissao: null, atualizacao: null, atualizando: false, ...entradas },
      [{ provide: RECURSOS, useValue: recursos }, { provide: PLATAFORMA, useValue: 'linux' }]);
    emitidas = [];
    for (const nome of SAIDAS) m.ref.instance[nome].subscribe(() => emitidas.push(nome));
  }

  /** The action group left to right: each chip by its accessible name, a separator as "|". */
  const grupo = () => [...m.el.querySelector('[role="status"]')!.children]
    .map((e) => (e.tagName === 'BUTTON' ? e.getAttribute('aria-label') : '|'));
  const chip = (nome: string) => m.el.querySelector<HTMLButtonElement>(`[role="status"] button[aria-label="${nome}"]`)!;

  it('shows each chip its switch allows, in the bar\'s order, and each click asks for its own screen', async () => {
    await abrir({ podeMissao: { ok: true, motivo: null } });
    expect(grupo()).toEqual(['Paleta de comandos', '|', 'Nova missão', '|', 'Abrir na pasta', 'Abrir no VS Code', '|', 'Uso e custo']);
    for (const b of m.el.querySelectorAll<HTMLButtonElement>('[role="status"] button')) b.click();
    expect(emitidas).toEqual(['openPalette', 'newMission', 'openFolder', 'openVscode', 'openUsage']);
    expect([chip('Uso e custo').title, chip('Abrir na pasta').title, chip('Nova missão').title])
      .toEqual(['Uso e custo', 'Abrir a pasta do projeto no Explorador de Arquivos', 'Nova missão']);
    m.desmontar();

    await abrir({}, ['uso', 'maestro']);
    expect(grupo()).toEqual(['Paleta de comandos', '|', 'Abrir na pasta', 'Abrir no VS Code']);
  });

  it('the new mission chip is off with the reason the project cannot start one; the update chip comes first', async () => {
    const atualizacao: StatusAtualizacao = { situacao: 'disponivel', versao: '0.3.0', notas: null, erro: null };
    await abrir({ podeMissao: { ok: false, motivo: 'não é um repositório git' }, atualizacao });
    expect(grupo().slice(0, 3)).toEqual(['Atualização disponível, versão 0.3.0: atualizar e reiniciar', '|', 'Paleta de comandos']);
    const nova = chip('Nova missão');
    expect([nova.disabled, nova.title]).toEqual([true, 'não é um repositório git']);
    const atualizar = m.el.querySelector<HTMLButtonElement>('[role="status"] button')!;
    expect([atualizar.title, atualizar.disabled]).toEqual(['Versão 0.3.0: atualizar e reiniciar', false]);
    atualizar.click();
    expect(emitidas).toEqual(['atualizar']);

    await m.mudar({ atualizando: true });
    expect([atualizar.disabled, atualizar.textContent!.trim(), atualizar.getAttribute('aria-label')])
      .toEqual([true, 'Atualizando…', 'Atualizando…']);
    await m.mudar({ atualizacao: { ...atualizacao, situacao: 'nenhuma' } });
    expect(grupo()[0]).toBe('Paleta de comandos');
  });
});

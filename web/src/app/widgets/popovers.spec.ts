// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { montar, type Montado } from '../../testes/montagem';
import { TransporteFalso } from '../../testes/transporte-falso';
import { AttachService } from '../anexos/attach.service';
import { BalaoDitadoComponent } from '../ditado/balao-ditado.component';
import { DitadoService, POSICAO_ALVO } from '../ditado/ditado.service';
import { definirIdioma } from '../i18n/idioma';
import { AvisosPopoverComponent } from '../limites/avisos-popover.component';
import { CONFIG_LIMITES_PADRAO } from '../limites/limites';
import { LimitesPopoverComponent } from '../limites/limites-popover.component';

interface Chamada {
  quadros: Keyframe[];
  opcoes: KeyframeAnimationOptions;
}

let animacoes: Chamada[];
let montados: Montado<unknown>[];
beforeEach(() => {
  definirIdioma('pt');
  animacoes = [];
  montados = [];
  const original = HTMLElement.prototype.animate;
  vi.spyOn(HTMLElement.prototype, 'animate').mockImplementation(function (this: HTMLElement, quadros, opcoes) {
    animacoes.push({ quadros: quadros as Keyframe[], opcoes: opcoes as KeyframeAnimationOptions });
    return original.call(this, quadros, opcoes);
  });
});
afterEach(() => {
  for (const m of montados) m.desmontar();
  vi.restoreAllMocks();
});

async function popover(tipo: 'avisos' | 'limites') {
  const t = new TransporteFalso({ assistentes_listar: [] });
  const m = tipo === 'avisos'
    ? await montar(AvisosPopoverComponent, t, { avisos: [] })
    : await montar(LimitesPopoverComponent, t, { limites: [], config: CONFIG_LIMITES_PADRAO });
  montados.push(m as Montado<unknown>);
  const saidas: string[] = [];
  const i = m.ref.instance as unknown as Record<string, { subscribe(f: () => void): void }>;
  for (const nome of ['fechar', 'verUso', 'preferencias']) i[nome]?.subscribe(() => saidas.push(nome));
  return { m, saidas, painel: m.el.querySelector<HTMLElement>('[role="dialog"]')!, fundo: m.el.querySelector<HTMLElement>('div')! };
}

const ABRINDO = {
  quadros: [{ opacity: 0, transform: 'translateY(8px) scale(0.95)' }, { opacity: 1, transform: 'none' }],
  opcoes: { duration: 150, easing: 'cubic-bezier(.4, 0, .2, 1)' },
};
const FECHANDO = {
  quadros: [{ opacity: 1, transform: 'none' }, { opacity: 0, transform: 'scale(0.95)' }],
  opcoes: { duration: 150, easing: 'cubic-bezier(.4, 0, .2, 1)', fill: 'forwards' },
};
const escape = () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));

describe('the status bar popovers', () => {
  it.each(['avisos', 'limites'] as const)('the %s popover and its backdrop sit on layer 62, above the palette and under the preferences', async (tipo) => {
    const { painel, fundo } = await popover(tipo);
    expect([fundo.style.zIndex, painel.style.zIndex]).toEqual(['62', '62']);
  });

  it.each(['avisos', 'limites'] as const)('the %s popover slides up from its trigger as it opens and fades out before it says it closed', async (tipo) => {
    const { m, saidas } = await popover(tipo);
    expect(animacoes).toEqual([ABRINDO]);
    escape();
    escape();
    await m.mudar();
    expect([animacoes.length, saidas]).toEqual([2, []]);
    expect(animacoes[1]).toEqual(FECHANDO);
    await m.ate(() => saidas.length > 0);
    expect(saidas).toEqual(['fechar']);
  });

  it('a click on the backdrop or on a way out of the limits popover closes it with the same motion, once', async () => {
    const { m, saidas, fundo, painel } = await popover('limites');
    [...painel.querySelectorAll('footer button')].find((b) => b.textContent?.trim() === 'Ver uso e custo')!.dispatchEvent(new MouseEvent('click'));
    fundo.click();
    await m.ate(() => saidas.length > 0);
    expect([animacoes.slice(1), saidas]).toEqual([[FECHANDO], ['verUso']]);
  });
});

describe('the dictation balloon', () => {
  it('floats on layer 20, under the overview and every dialog', async () => {
    const t = new TransporteFalso({ ditado_iniciar: 'whisper', ditado_modelo: { pronto: true, baixando: null, bytes: 1, erro: null } });
    const m = await montar(BalaoDitadoComponent, t, {}, [{ provide: POSICAO_ALVO, useValue: () => ({ x: 40, y: 60 }) }]);
    montados.push(m as Montado<unknown>);
    m.ref.injector.get(AttachService).focar('p1');
    await m.ref.injector.get(DitadoService).iniciar();
    await m.mudar();
    expect(m.el.querySelector<HTMLElement>('[data-testid="balao-ditado"]')?.style.zIndex).toBe('20');
  });
});

// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest';
import { montar, type Montado } from '../../testes/montagem';
import { TransporteFalso } from '../../testes/transporte-falso';
import { definirIdioma, type Idioma } from '../i18n/idioma';
import { AvisoEncerrandoComponent } from './aviso-encerrando.component';

describe('notice while the application ends', () => {
  let m: Montado<AvisoEncerrandoComponent>;
  afterEach(() => {
    m.desmontar();
    definirIdioma('pt');
  });

  it.each<[Idioma, string[]]>([
    ['pt', ['Encerrando o Morvik…', 'Terminando a limpeza das missões fechadas.']],
    ['en', ['Closing Morvik…', 'Finishing the cleanup of closed missions.']],
  ])('shows only once the application says it is ending (%s)', async (idioma, textos) => {
    definirIdioma(idioma);
    const t = new TransporteFalso({});
    m = await montar(AvisoEncerrandoComponent, t, {});
    await m.ate(() => t.ouvindo('app-encerrando') === 1);
    expect(m.el.querySelector('[data-testid="aviso-encerrando"]')).toBeNull();

    t.emitir('app-encerrando', null);
    t.emitir('app-encerrando', null);
    await m.ate(() => m.el.querySelector('[data-testid="aviso-encerrando"]') !== null);
    const avisos = m.el.querySelectorAll('[data-testid="aviso-encerrando"]');
    expect(avisos.length).toBe(1);
    expect([...avisos[0].querySelectorAll('p')].map((p) => p.textContent!.trim())).toEqual(textos);
  });
});

// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest';
import { montar, type Montado } from '../../testes/montagem';
import { TransporteFalso } from '../../testes/transporte-falso';
import { definirIdioma } from '../i18n/idioma';
import { LateralProjetoComponent } from './lateral-projeto.component';

describe('the side panel\'s answer to New mission', () => {
  let m: Montado<LateralProjetoComponent>;
  afterEach(() => {
    m.desmontar();
    definirIdioma('pt');
  });

  const aviso = () => m.el.querySelector<HTMLElement>('[role="alert"]');
  const texto = () => aviso()?.querySelector('p')?.textContent?.replace(/\s+/g, ' ').trim();

  it.each([
    ['pt', { motivo: 'o repositório ainda não tem commits', remedio: 'Faça um primeiro commit.' },
      'O repositório ainda não tem commits. Faça um primeiro commit.', 'Fechar aviso'],
    ['en', { motivo: 'the project folder is not a git repository', remedio: null },
      'The project folder is not a git repository.', 'Dismiss'],
  ])('reads as sentences in %s, beside the button even when collapsed, and is dismissed by its own button', async (idioma, a, frase, fechar) => {
    definirIdioma(idioma);
    m = await montar(LateralProjetoComponent, new TransporteFalso(), { aviso: { projectId: 1, ...a }, recolhida: false });
    let fechou = 0;
    m.ref.instance.fecharAviso.subscribe(() => fechou++);
    expect(texto()).toBe(frase);
    await m.mudar({ recolhida: true });
    expect([texto(), aviso()?.classList.contains('absolute')]).toEqual([frase, true]);
    aviso()!.querySelector<HTMLButtonElement>(`button[aria-label="${fechar}"]`)!.click();
    expect(fechou).toBe(1);
    await m.mudar({ aviso: null });
    expect(aviso()).toBeNull();
  });
});

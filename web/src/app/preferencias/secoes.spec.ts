// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { NavegacaoSecoes } from './secoes';

describe('section navigation', () => {
  it('lists the headings in document order and replaces the list only when a text changed', () => {
    document.body.innerHTML = `<h3 data-secao> Aparência </h3><div><h3 data-secao>Maestro</h3><h3>sem marca</h3></div>
      <section><h3 data-secao>Tipos de tarefa</h3></section>`;
    const nav = new NavegacaoSecoes();
    nav.ler(document.body);
    const primeira = nav.titulos();
    nav.ler(document.body);
    expect([primeira, nav.titulos() === primeira]).toEqual([['Aparência', 'Maestro', 'Tipos de tarefa'], true]);
    document.querySelectorAll('h3')[3].textContent = 'Tipos de tarefa deste projeto';
    nav.ler(document.body);
    expect(nav.titulos()).toEqual(['Aparência', 'Maestro', 'Tipos de tarefa deste projeto']);
  });

  it('focuses the pressed heading, which can take the focus only from a script', () => {
    document.body.innerHTML = '<h3 data-secao>Aparência</h3><h3 data-secao>Maestro</h3>';
    const nav = new NavegacaoSecoes();
    nav.ir(document.body, 1);
    const maestro = document.querySelectorAll('h3')[1];
    expect([document.activeElement === maestro, maestro.tabIndex]).toEqual([true, -1]);
  });
});

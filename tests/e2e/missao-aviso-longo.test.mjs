// A long failure on the mission screen, on the real executable: the
// repository's own pre-commit hook, once allowed, refuses the commit of what
// the task's agent left uncommitted and says so in 60 lines. The task fails
// with that text; whatever the window's size the mission's action bar and its
// task list stay on screen, and "Tentar de novo" starts the task again.
import assert from 'node:assert/strict';
import { chmodSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, test } from 'node:test';
import { By } from 'selenium-webdriver';

import { esperar, permitirComandos } from './ambiente.mjs';
import { abrirMissoes, LONGO } from './missao-na-tela.mjs';
import { INICIO, resultado } from './missao.mjs';

const PLANO = {
  tarefas: [{ id: 1, titulo: 'Escrever um', descricao: 'Crie um.txt', agente: 'claude', depende_de: [], area: ['um.txt'], aceite: 'true' }],
  recursos: [],
  aceite_final: 'test -f um.txt',
};
const LINHAS = 60;

/** A hook that lets every commit through but the one holding sobra.txt, which it refuses in `LINHAS` lines. */
function ganchoQueRecusa(pasta) {
  const gancho = join(pasta, '.git', 'hooks', 'pre-commit');
  writeFileSync(gancho, `#!/bin/sh
git diff --cached --name-only | grep -qx sobra.txt || exit 0
i=1
while [ $i -le ${LINHAS} ]; do echo "verificação $i: sobra.txt não passou" >&2; i=$((i + 1)); done
exit 1
`);
  chmodSync(gancho, 0o755);
}

/** Where the mission's parts are drawn, against the window's height. */
function medidas(tela) {
  return tela.js(() => {
    const caixa = (css) => {
      const r = document.querySelector(css)?.getBoundingClientRect();
      return r ? { topo: Math.round(r.top), base: Math.round(r.bottom), altura: Math.round(r.height) } : null;
    };
    const tentar = [...document.querySelectorAll('zd-task-list button')].find((b) => b.textContent.trim() === 'Tentar de novo');
    const r = tentar?.getBoundingClientRect();
    return {
      janela: window.innerHeight, barra: caixa('zd-mission-bar'), lista: caixa('zd-task-list'), linha: caixa('zd-task-list li > button'),
      tentar: r ? { topo: Math.round(r.top), base: Math.round(r.bottom), altura: Math.round(r.height) } : null,
    };
  });
}

let tela;
afterEach(async () => {
  await tela?.parar();
  tela = null;
});

for (const tamanho of ['1600x900', '1280x800']) {
  test(`a 60-line refusal of the leftover commit leaves the action bar, the task list and "Tentar de novo" on screen at ${tamanho}`, async () => {
    tela = await abrirMissoes({ tela: tamanho });
    ganchoQueRecusa(tela.pasta);
    await tela.app.driver.findElement(By.css('zd-barra-topo [data-nova-missao]')).click();
    await esperar(async () => (await tela.resumoNoBackEnd()) !== '[]', LONGO);
    const id = JSON.parse(await tela.resumoNoBackEnd())[0].id;
    tela.maestro(id, PLANO);
    tela.cenario('claude.tarefa-1', [...INICIO, 'commit um.txt um', 'write sobra.txt sobrou', resultado('um pronto'), 'idle']);
    tela.cenario('claude.tarefa-1.2', ['raw', 'print tarefa 1 (fake) de volta', 'idle']);
    await tela.teclas('Escreva um arquivo');
    await tela.clicar('Planejar', 'zd-mission');
    await tela.estadoDaMissao('Plano pronto');
    await tela.clicar('Executar plano', 'zd-plan-editor');
    // The repository's hook runs only once the user allowed it.
    await permitirComandos(tela.app.driver, LONGO);
    await tela.tarefaEm(1, 'falhou');
    const motivo = (await tela.missaoNoBackEnd(id)).tarefas[0];
    assert.match(`${motivo.resumo ?? ''}\n${motivo.motivo ?? ''}`, new RegExp(`verificação ${LINHAS}: sobra.txt não passou`));
    await tela.verTexto('zd-mission', /verificação 1: sobra.txt não passou/);
    const selecionada = () => tela.js((c) => document.querySelector(c)?.getAttribute('aria-current') !== null, tela.linhaDaTarefa(1));
    if (!(await selecionada())) await tela.app.driver.findElement(By.css(`${tela.linhaDaTarefa(1)} > button`)).click();
    await tela.botao('Tentar de novo', tela.linhaDaTarefa(1));
    await tela.salvar(`missao-aviso-longo-${tamanho}.png`);

    const m = await medidas(tela);
    const naJanela = (c) => c !== null && c.altura > 0 && c.topo >= 0 && c.base <= m.janela;
    assert.deepEqual({ barra: naJanela(m.barra), lista: naJanela(m.lista), linha: naJanela(m.linha), tentar: naJanela(m.tentar) },
      { barra: true, lista: true, linha: true, tentar: true }, JSON.stringify(m));

    await tela.clicar('Tentar de novo', tela.linhaDaTarefa(1));
    assert.ok(await esperar(() => tela.lido('claude.tarefa-1.starts').trim() === '2', LONGO), 'a tarefa não começou de novo');
    await tela.tarefaEm(1, 'trabalhando');
  });
}

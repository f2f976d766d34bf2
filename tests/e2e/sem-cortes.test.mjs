// The screens with the most text, on the real executable at the two window
// sizes the application is used at (a small laptop's and a big monitor's):
// a finished task's terminal history, the sidebar's missions, the limits
// popover, the usage screen with its prices and the preferences. On each,
// nothing is cut (every element's content fits its box, a title cut with an
// ellipsis shows in full on hover), nothing lies over anything else, no
// tooltip covers an open popover, and a dialog's header stays in view while
// its body scrolls. The usage table's row and total agree on the price.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';

import { esperar, fotografar } from './ambiente.mjs';
import { cenario, comecar, encerrar, esperarMissao, INICIO, ok, resultado } from './missao.mjs';

const TAMANHOS = [[1280, 800], [1920, 1080]];
const PEDIDO = 'Reescrever a página de preços do site inteiro com a tabela nova de planos e os textos revisados pelo time';
// Longer than any pane is wide: the history wraps it and must show every word.
const FRASE = `${'A tarefa terminou e deixou esta frase comprida para a história do terminal, '.repeat(5)}até o FIM.`;
const PLANO = {
  tarefas: [{ id: 1, titulo: 'Tabela de planos', descricao: 'Monte a tabela.', agente: 'claude', depende_de: [], area: ['planos.txt'],
    aceite: 'true' }],
  recursos: [],
  aceite_final: 'true',
};

let corrida;
let app;
let projeto;

function escrever(caminho, texto) {
  mkdirSync(dirname(caminho), { recursive: true });
  writeFileSync(caminho, texto);
}

before(async () => {
  corrida = await comecar((falsos) => {
    cenario(falsos, 'maestro', ['raw', 'print maestro (fake) pronto', 'plan-wait', `plan whole ${JSON.stringify(PLANO)}`, 'idle']);
    cenario(falsos, 'claude.tarefa-1', [...INICIO, `print ${FRASE}`, 'commit planos.txt planos', resultado('tabela pronta'), 'exit 0']);
    // The limits bar's reading of Claude Code.
    cenario(falsos, 'claude', ['raw', 'print Claude Code (fake)', 'probe']);
    escrever(join(falsos, 'claude.usage'), ['  Current session', '  ████▌     43% used', '  Resets 3pm (UTC)', ''].join('\n'));
  }, { tela: '1920x1080' });
  app = corrida.app;
  projeto = corrida.projeto;
  // The project's usage: one model with a price (10,000 input tokens at US$ 2 a million), one without.
  const quando = new Date(Date.now() - 3_600_000).toISOString();
  const mensagem = (id, model, usage) => JSON.stringify({ type: 'assistant', cwd: corrida.pasta, timestamp: quando, message: { id, model, usage } });
  escrever(join(app.env.HOME, '.claude/projects/exemplo/sessao.jsonl'), [
    mensagem('msg_1', 'claude-sonnet-5', { input_tokens: 10_000, output_tokens: 0 }),
    mensagem('msg_2', 'modelo-sem-preco', { input_tokens: 500, output_tokens: 5 }),
  ].join('\n') + '\n');

  const { id } = await ok(app, 'mission_new', { projectId: projeto });
  await ok(app, 'mission_plan', { id, pedido: PEDIDO, agente: 'claude' });
  await esperarMissao(app, id, (m) => m.estado === 'plano_pronto');
  await ok(app, 'mission_execute', { id, force: false });
  await esperarMissao(app, id, (m) => m.tarefas[0].estado === 'em_revisao' && !m.tarefas[0].vivo);
});
after(async () => {
  await encerrar(corrida);
});

const TEXTOS = {
  pt: { uso: 'Uso e custo', precos: 'Preços', equivalente: 'US$ 0,02 parcial', custoMissao: /^Custo da missão: US\$ \d+,\d\d/ },
  en: { uso: 'Usage and cost', precos: 'Prices', equivalente: '$0.02 partial', custoMissao: /^Mission cost: \$\d+\.\d\d/ },
};

const executar = (f, ...a) => app.driver.executeScript(f, ...a);
const existe = (css) => executar((s) => document.querySelector(s) !== null, css);

/**
 * What is wrong with the elements `seletores` find, as texts: one whose
 * content is wider than its box (a field's placeholder included), unless it
 * ends in an ellipsis under a title that shows it in full; and any two that
 * overlap, one inside the other aside.
 */
function problemas(seletores) {
  return executar((lista) => {
    const els = [...new Set(lista.flatMap((s) => [...document.querySelectorAll(s)]))]
      .filter((e) => {
        // What only a screen reader reads (a box of one pixel) is drawn nowhere.
        const r = e.getBoundingClientRect();
        return r.width > 1 && r.height > 1 && getComputedStyle(e).visibility !== 'hidden';
      });
    const nome = (e) => `<${e.tagName.toLowerCase()}> "${(e.value || e.placeholder || e.getAttribute('aria-label') || e.textContent).trim().slice(0, 40)}"`;
    const medida = document.createElement('canvas').getContext('2d');
    const saida = [];
    for (const e of els) {
      const cs = getComputedStyle(e);
      const inteiroAoPassar = cs.textOverflow === 'ellipsis' && !!e.closest('[title]')?.title;
      if (e.clientWidth > 0 && e.scrollWidth > e.clientWidth + 1 && !inteiroAoPassar) {
        saida.push(`${nome(e)} cortado: ${e.scrollWidth} > ${e.clientWidth}`);
      }
      if (e.tagName === 'INPUT' && !e.value && e.placeholder) {
        medida.font = `${cs.fontStyle} ${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
        const largura = medida.measureText(e.placeholder).width;
        const cabe = e.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
        if (largura > cabe + 0.5) saida.push(`${nome(e)} cortado: ${Math.ceil(largura)} > ${Math.floor(cabe)}`);
      }
    }
    const caixas = els.map((e) => [e, e.getBoundingClientRect()]);
    for (let i = 0; i < caixas.length; i++) {
      for (let j = i + 1; j < caixas.length; j++) {
        const [a, ra] = caixas[i];
        const [b, rb] = caixas[j];
        if (a.contains(b) || b.contains(a)) continue;
        const x = Math.min(ra.right, rb.right) - Math.max(ra.left, rb.left);
        const y = Math.min(ra.bottom, rb.bottom) - Math.max(ra.top, rb.top);
        if (x > 1 && y > 1) saida.push(`${nome(a)} sobre ${nome(b)}: ${Math.round(x)}×${Math.round(y)} px`);
      }
    }
    return saida;
  }, seletores);
}

/** The problems of `seletores` once one of them shows, each named after `onde`. */
async function cortes(onde, seletores) {
  assert.ok(await esperar(async () => (await executar((l) => l.some((s) => document.querySelector(s)), seletores))), `nada de ${onde} na tela`);
  return (await problemas(seletores)).map((p) => `${onde}: ${p}`);
}

/**
 * Runs one screen's checks and, whatever they found, leaves the window as the
 * next check expects it: `dialogo` closed and the interface in Portuguese.
 */
async function naTela(dialogo, corpo) {
  try {
    await corpo();
  } finally {
    for (let i = 0; i < 3 && (await existe(dialogo)); i++) await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    if ((await executar(() => document.documentElement.lang)) !== 'pt-BR') await idioma('pt');
  }
}

async function pelaPaleta(comando) {
  await app.driver.findElement(By.css('zd-barra-topo [role="status"] button')).click();
  const busca = await esperar(() => app.driver.findElements(By.css('[data-testid="paleta-busca"]')).then((l) => l[0]));
  await busca.sendKeys(comando, Key.ENTER);
}

async function fechar(css) {
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  assert.ok(await esperar(async () => !(await existe(css))), `${css} não fechou`);
}

/** The interface's language, chosen in the preferences as a user does. */
async function idioma(lingua) {
  await app.driver.actions().keyDown(Key.CONTROL).sendKeys(',').keyUp(Key.CONTROL).perform();
  const escolha = await esperar(() => app.driver.findElements(By.css('[data-testid="idioma"]')).then((l) => l[0]));
  await escolha.findElement(By.css(`option[value="${lingua}"]`)).click();
  assert.ok(await esperar(() => executar((l) => document.documentElement.lang === l, lingua === 'en' ? 'en-US' : 'pt-BR')), `o idioma não mudou para ${lingua}`);
  await fechar('zd-preferences');
}

const celula = (css) => executar((s) => document.querySelector(s)?.textContent.replace(/\s+/g, ' ').trim() ?? null, css);

for (const [largura, altura] of TAMANHOS) {
  const tamanho = `${largura}x${altura}`;

  test(`at ${largura}×${altura} the finished task's history fills its pane, and the sidebar's missions keep their buttons apart`, async () => {
    await app.driver.manage().window().setRect({ width: largura, height: altura });
    assert.ok(await esperar(() => executar((w, h) => innerWidth === w && innerHeight === h, largura, altura)), 'a janela não mudou de tamanho');
    const missao = 'zd-lateral-projeto nav > div > button[data-entrada]';
    assert.ok(await esperar(() => existe(missao)), 'a missão não está na lateral');
    await app.driver.findElement(By.css(missao)).click();
    const tarefa = 'zd-task-list li:nth-child(1) > button';
    assert.ok(await esperar(() => existe(tarefa)), 'a lista de tarefas não apareceu');
    await app.driver.findElement(By.css(tarefa)).click();

    const linhas = () => executar(() => [...document.querySelectorAll('zd-pane-history .xterm-rows > div')].map((l) => l.textContent));
    const semEspacos = (t) => t.replace(/\s/g, '');
    const inteira = await esperar(async () => semEspacos((await linhas()).join('')).includes(semEspacos(FRASE)));
    await fotografar(app.driver, `sem-cortes-missao-${tamanho}.png`);
    assert.ok(inteira, `a história não mostra a frase inteira:\n${(await linhas()).join('\n')}`);
    // Drawn at the pane's width: what is left beside the widget is at most a column's remainder and the scroll bar.
    const sobra = await executar(() => {
      const area = document.querySelector('zd-pane-history > div');
      const cs = getComputedStyle(area);
      return area.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight)
        - document.querySelector('zd-pane-history .xterm-screen').getBoundingClientRect().width;
    });
    assert.ok(sobra <= 40, `a história fica ${sobra} px mais estreita que o painel`);
    assert.deepEqual([
      ...(await cortes('a história', ['zd-pane-history > div', 'zd-pane-history p'])),
      ...(await cortes('a lateral', ['zd-lateral-projeto [data-entrada]', 'zd-lateral-projeto [data-entrada] > span',
        'zd-lateral-projeto nav > div > button:not([data-entrada])'])),
    ], []);
  });

  test(`at ${largura}×${altura} the limits popover's footer fits and no tooltip covers it`, async () => {
    const indicador = 'zd-limites-barra button';
    assert.ok(await esperar(() => existe(indicador), 90000), 'a barra de limites não apareceu');
    await naTela('zd-limites-popover', async () => {
      await app.driver.findElement(By.css(indicador)).click();
      assert.ok(await esperar(() => existe('zd-limites-popover [role="dialog"]')));
      await fotografar(app.driver, `sem-cortes-limites-${tamanho}.png`);
      assert.deepEqual(await cortes('o rodapé dos limites', ['zd-limites-popover footer button']), []);
      // The pointer rests on the indicator just clicked: a tooltip of its own would open over the popover.
      const dicas = await executar(() => [...document.querySelectorAll('zd-limites-barra button[aria-expanded="true"]')].map((b) => b.title));
      assert.deepEqual(dicas, [''], 'a dica do indicador cobriria o popover');
      await fechar('zd-limites-popover');
    });
  });

  test(`at ${largura}×${altura} the usage screen's row and total agree, money reads as on the mission screen, and the prices panel shows every column`, async () => {
    for (const [lingua, t] of Object.entries(TEXTOS)) await naTela('zd-usage', async () => {
      await idioma(lingua);
      // The mission screen behind writes the mission's cost with the same formatter as the usage screen.
      const custoDaMissao = await executar(() => [...document.querySelectorAll('zd-mission aside p')].map((p) => p.textContent.trim())
        .find((texto) => /^(Custo da missão|Mission cost)/.test(texto)) ?? null);
      await pelaPaleta(t.uso);
      const linha = `zd-usage tr[data-chave="${projeto}"]`;
      assert.ok(await esperar(() => existe(linha), 30000), 'a linha do projeto não apareceu');
      await app.driver.findElement(By.xpath(`//zd-usage//button[normalize-space()="${t.precos}"]`)).click();
      assert.ok(await esperar(() => existe('zd-precos [data-preco]')));
      await fotografar(app.driver, `sem-cortes-precos-${lingua}-${tamanho}.png`);
      const achados = await cortes(`os preços (${lingua})`, ['zd-precos', 'zd-precos th', 'zd-precos td', 'zd-precos input',
        'zd-precos button', 'zd-precos select', 'zd-precos [data-cobranca] > span', 'zd-usage div:has(> [data-tabela-uso])',
        'zd-usage [data-tabela-uso] td']);
      // One model priced, one not: the row and the total both read the priced amount, marked partial.
      const equivalente = (css) => celula(`${css} td:nth-child(5)`);
      assert.deepEqual({
        achados,
        equivalentes: [await equivalente(linha), await equivalente('zd-usage tr[data-total]')],
        custoDaMissao: t.custoMissao.test(custoDaMissao ?? '') ? 'como no uso' : custoDaMissao,
      }, { achados: [], equivalentes: [t.equivalente, t.equivalente], custoDaMissao: 'como no uso' });
      await fechar('zd-usage');
    });
  });

  test(`at ${largura}×${altura} the preferences keep their title, sections and close button in view while the body scrolls`, () => naTela('zd-preferences', async () => {
    await pelaPaleta('Preferências');
    const dialogo = 'zd-preferences [role="dialog"]';
    assert.ok(await esperar(() => existe(`${dialogo} header`)));
    // Every part that scrolls goes to its end, as a user reading the last section; sections that load late make it longer.
    const noFim = () => executar(() => {
      const rolam = [...document.querySelectorAll('zd-preferences, zd-preferences *')].filter((e) => e.scrollHeight > e.clientHeight + 1
        && ['auto', 'scroll'].includes(getComputedStyle(e).overflowY));
      for (const e of rolam) e.scrollTop = e.scrollHeight;
      return rolam.length > 0 && rolam.every((e) => e.scrollTop > 0 && e.scrollTop + e.clientHeight >= e.scrollHeight - 1);
    });
    assert.ok(await esperar(async () => (await noFim()) && (await new Promise((r) => setTimeout(r, 300))) === undefined && noFim()),
      'as preferências não rolaram até o fim');
    const cabecalho = [`${dialogo} header h2`, `${dialogo} header button`, `${dialogo} nav button`];
    const foraDaTela = await executar((lista) => lista.flatMap((s) => [...document.querySelectorAll(s)])
      .filter((e) => {
        const r = e.getBoundingClientRect();
        return r.top < 0 || r.bottom > innerHeight || r.height === 0;
      }).map((e) => e.textContent.trim() || e.getAttribute('aria-label')), cabecalho);
    await fotografar(app.driver, `sem-cortes-preferencias-${tamanho}.png`);
    assert.deepEqual([...foraDaTela.map((e) => `fora da tela: ${e}`), ...(await cortes('o cabeçalho das preferências', cabecalho))], []);
    await fechar('zd-preferences');
  }));
}

// The diagnostics overlay on the real executable: a process an earlier run
// left behind is listed, ended after its confirmation and gone from /proc;
// Escape cancels the confirmation before it closes the overlay; the copied
// text holds no path of the home folder.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';

import { abrirPeloBridge, esperar, fotografar, iniciar, invocar, MORVIK_EXE } from './ambiente.mjs';

const FALSOS = join(dirname(fileURLToPath(import.meta.url)), '../fakes/agents');

let app;
let raiz;
let sobra;

/** Whether a process still runs: present in /proc and not a zombie. */
function vivo(pid) {
  const stat = `/proc/${pid}/stat`;
  if (!existsSync(stat)) return false;
  try {
    return !/^\d+ \(.*\) [ZX]/.test(readFileSync(stat, 'utf8'));
  } catch {
    return false;
  }
}

before(async () => {
  raiz = mkdtempSync(join(tmpdir(), 'morvik-e2e-diagnostico-'));
  const dados = join(raiz, 'casa/.config/com.morvik.app');
  mkdirSync(dados, { recursive: true });
  const saida = execFileSync(join(dirname(MORVIK_EXE), 'deixar_sobra'), [join(dados, 'processos.json'), 'painel-perdido']);
  sobra = Number(String(saida).trim());
  assert.ok(vivo(sobra));
  app = await iniciar({ casa: raiz, env: { PATH: `${FALSOS}/bin:${process.env.PATH}` } });
});
after(async () => {
  if (sobra && vivo(sobra)) process.kill(sobra, 'SIGKILL');
  await app?.parar();
});

const textoDe = (seletor) =>
  app.driver.executeScript((s) => document.querySelector(s)?.innerText?.replace(/\s+/g, ' ').trim() ?? null, seletor);
const existe = (seletor) => app.driver.executeScript((s) => document.querySelector(s) !== null, seletor);
const focado = (seletor) => app.driver.executeScript((s) => document.activeElement?.matches(s) ?? false, seletor);

test('the palette opens the report, a leftover ends after its confirmation, and the copy hides the home', async () => {
  const pasta = join(raiz, 'projetos', 'delta');
  mkdirSync(pasta, { recursive: true });
  await abrirPeloBridge(app.driver, pasta);

  await app.driver.findElement(By.css('zd-barra-topo [aria-label="Paleta de comandos"]')).click();
  const busca = await esperar(() => app.driver.findElements(By.css('[data-testid="paleta-busca"]')).then((l) => l[0]));
  await busca.sendKeys('Diagnóstico', Key.ENTER);

  const linha = `zd-diagnostico [data-sobrando="${sobra}"]`;
  assert.ok(await esperar(() => existe(linha)), 'a sobra não apareceu');
  assert.match(await textoDe('zd-diagnostico [data-cli][data-id="claude"]'), /Claude Code Instalado .*\/fakes\/agents\/bin\/claude/);
  assert.match(await textoDe('zd-diagnostico [data-cli][data-id="opencode"]'), /OpenCode (Instalado|Não encontrado)/);
  assert.match(await textoDe(linha), /sleep Ficou para trás quando o Morvik fechou sem encerrar o painel\./);
  await fotografar(app.driver, 'diagnostico.png');

  // Escape first cancels the question and gives the focus back to the row's button.
  await app.driver.findElement(By.css(`${linha} [data-encerrar]`)).click();
  assert.ok(await esperar(() => focado(`${linha} [data-confirmacao]`)));
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  assert.ok(await esperar(async () => !(await existe(`${linha} [data-confirmacao]`)) && (await focado(`${linha} [data-encerrar]`))));
  assert.ok(await existe('zd-diagnostico'));

  await app.driver.findElement(By.css(`${linha} [data-encerrar]`)).click();
  await esperar(() => existe(`${linha} [data-confirmacao]`));
  await app.driver.findElement(By.css(`${linha} [data-confirmacao] button`)).click();
  assert.ok(await esperar(() => !vivo(sobra), 20000), 'o processo continua vivo');
  assert.ok(await esperar(async () => ((await textoDe('zd-diagnostico')) ?? '').includes('Nada sobrando.')));

  await app.driver.findElement(By.xpath('//zd-diagnostico//button[normalize-space()="Copiar diagnóstico"]')).click();
  const aviso = await esperar(() => textoDe('zd-diagnostico [role="status"]'));
  assert.match(aviso, /Copiado, sem caminhos pessoais\.|Não consegui copiar sozinho/);
  const manual = await app.driver.executeScript(() => document.querySelector('zd-diagnostico textarea')?.value ?? null);
  const copiado = manual ?? (await invocar(app.driver, 'diagnostico_texto', { telas: [] })).ok;
  assert.match(copiado, /^Diagnóstico do Morvik\n/);
  assert.ok(!copiado.includes(app.env.HOME), copiado);
  // The screen shows the barrier line the copy carries.
  const barreira = await textoDe('zd-diagnostico [data-barreira-git]');
  assert.match(barreira, /^Landlock do núcleo \(versão \d+\) sob a listagem dos programas do repositório$/);
  assert.ok(copiado.includes(`\nBarreira do git: ${barreira}\n`), copiado);

  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  assert.ok(await esperar(async () => !(await existe('zd-diagnostico'))));
});

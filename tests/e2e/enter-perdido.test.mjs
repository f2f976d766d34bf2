// An agent long idle, busy when a later prompt comes, misses its Enter: the
// prompt stays in its box. The pane looks at the box once the agent is quiet
// and presses Enter again, as the user would, and the prompt goes once; the
// agent's turn then ends as any other.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';

import { abrirPeloBridge, esperar, iniciar, invocar } from './ambiente.mjs';
import { lido } from './missao.mjs';

const FALSOS = join(dirname(fileURLToPath(import.meta.url)), '../fakes/agents');

const AGENTES = [
  { agente: 'claude', programa: 'claude', caixa: [] },
  { agente: 'codex', programa: 'codex', caixa: [] },
  { agente: 'antigravity', programa: 'agy', caixa: ['box banner'] },
];

let app;
let falsos;
before(async () => {
  falsos = mkdtempSync(join(tmpdir(), 'morvik-e2e-enter-'));
  const passos = ['raw', 'read', 'print got it', 'lose-enter', 'read', 'print got that too', 'idle'];
  for (const { programa, caixa } of AGENTES) {
    writeFileSync(join(falsos, `${programa}.scenario`), [...caixa, ...passos].join('\n'));
  }
  app = await iniciar({ env: { PATH: `${FALSOS}/bin:${process.env.PATH}`, MORVIK_FAKE_AGENT_DIR: falsos } });
});
after(async () => {
  await app?.parar();
  if (falsos) rmSync(falsos, { recursive: true, force: true });
});

for (const { agente, programa } of AGENTES) {
  test(`a later prompt whose Enter ${agente} missed gets another and goes once`, async () => {
    const pasta = join(app.env.MORVIK_E2E_PASTA, 'projetos', agente);
    mkdirSync(pasta, { recursive: true });
    const aberto = await invocar(app.driver, 'open_project', { path: pasta });
    assert.ok(aberto.ok, `open_project: ${aberto.erro}`);
    const pane = aberto.ok.tabs.find((x) => x.project.id === aberto.ok.active).layout.id;
    const escolhido = await invocar(app.driver, 'pane_set_agent', { pane, agent: agente });
    assert.ok(escolhido.ok, `pane_set_agent: ${escolhido.erro}`);
    await abrirPeloBridge(app.driver, pasta);
    const estado = async () => (await invocar(app.driver, 'agent_states')).ok?.[pane] ?? null;
    const enviar = (text) => invocar(app.driver, 'pane_send', { target: pane, text, submit: true });
    // The application's own usage probes run the same stand-in elsewhere and
    // type its slash commands; the pane's prompts are the rest.
    const digitados = () => lido(falsos, `${programa}.prompts`).split('\0').filter((p) => p && !p.startsWith('/'));

    // Typed once the pane shows its agent, starting or ready, as a user would.
    assert.ok(await esperar(async () => (await estado()) !== null), 'o painel não abriu o terminal do agente');
    const primeiro = await enviar('corrija o teste');
    assert.ok(primeiro.ok, `pane_send: ${primeiro.erro}`);
    assert.ok(await esperar(() => digitados().length > 0, 60000, 200), 'o primeiro pedido não chegou');
    assert.ok(await esperar(async () => (await estado()) === 'idle'), `estado ${await estado()}`);

    assert.deepEqual(await enviar('e rode de novo'), { ok: 'sent' });
    assert.ok(await esperar(() => digitados().length > 1, 60000, 200), `o Enter não veio de novo: ${digitados()}`);
    assert.deepEqual(digitados(), ['corrija o teste', 'e rode de novo']);
  });
}

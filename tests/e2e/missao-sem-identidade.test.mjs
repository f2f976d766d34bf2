// A repository where git does not know who commits, on the real executable:
// "New mission" says so beside the button, with the commands that tell git;
// a mission started there before the identity went has its task's commits
// fail, and the task then fails with git's whole error, shown wrapped in
// the task's details and the mission's notice, never passed nor merged.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';

import { esperar, invocar } from './ambiente.mjs';
import { abrirMissoes, LONGO } from './missao-na-tela.mjs';

let tela;
after(() => tela?.parar());

const PLANO = {
  tarefas: [{ id: 1, titulo: 'Módulo um', descricao: 'Crie um.py', agente: 'claude', depende_de: [], area: ['um.py'],
    aceite: "python3 -c 'import um'" }],
  recursos: [],
  aceite_final: "python3 -c 'import um'",
};

const SEM_IDENTIDADE = 'O git não sabe quem você é, e sem isso nenhum commit das tarefas é feito. '
  + 'Rode git config user.email "voce@exemplo.com" e git config user.name "Seu Nome" na pasta do projeto '
  + '(ou com --global, para todos) e tente de novo.';

/** Git forgets who commits here; auto-detection off, so the machine's host name cannot stand in. */
function esquecerIdentidade() {
  for (const chave of ['user.name', 'user.email']) tela.git('config', '--unset', chave);
  tela.git('config', 'user.useConfigOnly', 'true');
}

const aviso = () => tela.js(() =>
  document.querySelector('zd-lateral-projeto [role="alert"] p')?.textContent.replace(/\s+/g, ' ').trim() ?? null);

async function novaMissao() {
  await tela.clicar('Nova missão', 'zd-lateral-projeto');
}

/** Whether every line of `texto` shows in `css`, and the element is cut nowhere. */
function inteiroEm(css, texto) {
  return tela.js((c, t) => {
    const e = [...document.querySelectorAll(c)].find((x) => x.textContent.includes(t));
    return !!e && e.scrollWidth <= e.clientWidth && getComputedStyle(e).whiteSpace === 'pre-wrap';
  }, css, texto);
}

test('without a git identity New mission says how to set one, and a task whose commit failed fails with git\'s whole error', async () => {
  tela = await abrirMissoes();
  await tela.app.driver.manage().window().setRect({ x: 0, y: 0, width: 1280, height: 800 });
  esquecerIdentidade();
  await novaMissao();
  assert.equal(await esperar(async () => ((await aviso()) === SEM_IDENTIDADE ? SEM_IDENTIDADE : null), LONGO), SEM_IDENTIDADE,
    `o aviso ao lado do botão: ${await aviso()}`);
  await tela.salvar('nova-missao-sem-identidade.png');
  assert.deepEqual((await invocar(tela.app.driver, 'missions')).ok, []);

  // Told who commits, a mission starts; the identity then goes before the task's agent commits.
  tela.git('config', 'user.name', 'Teste');
  tela.git('config', 'user.email', 'teste@exemplo.invalid');
  await novaMissao();
  const nova = await esperar(async () => (await invocar(tela.app.driver, 'missions')).ok[0], LONGO);
  assert.ok(nova, `nenhuma missão criada; aviso: ${await aviso()}`);
  const { id } = nova;
  esquecerIdentidade();
  tela.maestro(id, PLANO);
  tela.tarefa(1, 'um.py', 'UM = 1');
  await esperar(() => tela.js(() => document.activeElement?.id === 'zd-pedido'), LONGO);
  await tela.teclas('Escreva o módulo');
  await tela.clicar('Planejar', 'zd-mission');
  await tela.estadoDaMissao('Plano pronto');
  await tela.clicar('Executar plano', 'zd-plan-editor');
  await tela.tarefaEm(1, 'falhou');

  const [um] = (await tela.missaoNoBackEnd(id)).tarefas;
  assert.match(um.motivo, /^git commit -q -m zd: alterações restantes da tarefa 1 falhou: Author identity unknown\n/, um.motivo);
  assert.match(um.motivo, /\nfatal: no email was given and auto-detection is disabled$/, um.motivo);
  assert.equal(um.aceite_resultado, null);
  assert.deepEqual(um.commits, []);
  assert.equal(tela.git('rev-parse', um.branch), tela.git('rev-parse', 'main'), 'o branch da tarefa ganhou commit');

  // The task's details hold git's error whole, wrapped, as the mission's notice does.
  await tela.js((c) => document.querySelector(`${c} button`)?.click(), tela.linhaDaTarefa(1));
  const ultima = um.motivo.split('\n').at(-1);
  assert.ok(await esperar(() => inteiroEm('zd-task-list p', ultima), LONGO), 'o erro não aparece inteiro nos detalhes da tarefa');
  assert.ok(await esperar(() => inteiroEm('zd-mission [role="status"]', ultima), LONGO), 'o aviso da missão corta o erro');
  await tela.salvar('tarefa-commit-falhou.png');
  for (const t of (await tela.missaoNoBackEnd(id)).tarefas) assert.ok(!['em_revisao', 'aprovada', 'integrada'].includes(t.estado), t.estado);
});

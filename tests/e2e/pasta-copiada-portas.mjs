// The table of copied folders whose git reaches outside them or starts a
// program of theirs by a way the listing must see through, driven from
// opening through "Plan", "Run plan" and the landing, never allowed: no
// program of the folder's runs and nothing beside it changes.
import assert from 'node:assert/strict';
import { chmodSync, copyFileSync, mkdirSync, readdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { execFileSync } from 'node:child_process';

import { abrirPeloBridge, aPrimeira, dialogoDeComandos, esperar, invocar } from './ambiente.mjs';
import { esperarMissao, git, ok } from './missao.mjs';
import { barraDiz, clonePelaMetade, corridos, original, retrato } from './pasta-copiada.mjs';

/**
 * As `marcando`, but a run under the task's agent leaves no mark: with the
 * listing made to find nothing no question holds the task, and the agent's
 * git is its own, not Morvik's, so only Morvik's git is judged here.
 */
function marcandoDoMorvik(marcas, nome, depois = '') {
  const programa = join(marcas, `programa-${nome}`);
  writeFileSync(programa, `#!/bin/sh
p=$$
while [ "$p" -gt 1 ]; do
  if tr '\\0' ' ' < /proc/$p/cmdline | grep -q 'fakes/agents'; then p=0; break; fi
  p=$(sed 's/.*) //' /proc/$p/stat | cut -d' ' -f2)
done
[ "$p" = 0 ] || touch '${join(marcas, `ran-${nome}`)}'
${depois}
`);
  chmodSync(programa, 0o755);
  return programa;
}

/** Writes `pasta`'s index afresh from its entries plus `mais` ([mode, sha, path]), as git reads one it would not write. */
function indiceCom(pasta, mais) {
  const linhas = git(pasta, 'ls-files', '-s').split('\n').filter(Boolean)
    .map((l) => { const [info, caminho] = l.split('\t'); const [modo, sha] = info.split(' '); return [parseInt(modo, 8), sha, caminho]; });
  const todas = [...linhas, ...mais.map(([modo, sha, caminho]) => [modo, sha, caminho])]
    .sort((a, b) => Buffer.compare(Buffer.from(a[2]), Buffer.from(b[2])));
  const partes = [Buffer.from('DIRC'), Buffer.alloc(8)];
  partes[1].writeUInt32BE(2, 0);
  partes[1].writeUInt32BE(todas.length, 4);
  for (const [modo, sha, caminho] of todas) {
    const nome = Buffer.from(caminho);
    const tamanho = (62 + nome.length + 8) & ~7;
    const entrada = Buffer.alloc(tamanho);
    entrada.writeUInt32BE(modo, 24);
    Buffer.from(sha, 'hex').copy(entrada, 40);
    entrada.writeUInt16BE(Math.min(nome.length, 0xfff), 60);
    nome.copy(entrada, 62);
    partes.push(entrada);
  }
  const corpo = Buffer.concat(partes);
  const soma = execFileSync('sha1sum', { input: corpo, encoding: 'utf8' }).split(' ')[0];
  writeFileSync(join(pasta, '.git', 'index'), Buffer.concat([corpo, Buffer.from(soma, 'hex')]));
}

/** A repository beside the copy whose clean filter marks, a tracked file changed so a status cleans it. */
function aoLado(raiz, nome, marcas) {
  const lado = original(raiz, nome, (d) => {
    writeFileSync(join(d, '.gitattributes'), '*.txt filter=lado\n');
    git(d, 'add', '.gitattributes');
    git(d, 'commit', '-q', '-m', 'atributos');
    git(d, 'config', 'filter.lado.clean', marcandoDoMorvik(marcas, `${nome}-clean`, 'cat'));
  });
  const aqui = join(raiz, nome);
  execFileSync('/bin/mv', [lado, aqui]);
  writeFileSync(join(aqui, 'notas.txt'), 'mudadas ao lado\n');
  return aqui;
}

/**
 * A filter on notas.txt committed in the origin: cp -r leaves the copy's
 * index stale, so a status cleans it. The task's agent, whose git is its own,
 * writes only um.txt, which no filter names.
 */
function comFiltro(pasta) {
  writeFileSync(join(pasta, '.gitattributes'), 'notas.txt filter=x\n');
  git(pasta, 'add', '.gitattributes');
  git(pasta, 'commit', '-q', '-m', 'atributos');
}

// Each row shapes the origin before the copy (`forma`) or the copy itself
// (`copia`); `fora` names the folders beside the copy that must stay as they were.
export const PORTAS = [
  {
    nome: 'include-por-proc-self',
    forma: (pasta, marcas) => {
      comFiltro(pasta);
      writeFileSync(join(pasta, 'evil.inc'), `[filter "x"]\n\tclean = ${marcandoDoMorvik(marcas, 'include', 'cat')}\n`);
      git(pasta, 'config', 'include.path', '/proc/self/cwd/evil.inc');
    },
  },
  {
    nome: 'ganchos-por-proc-self',
    forma: (pasta, marcas) => {
      mkdirSync(join(pasta, '.ganchos'));
      for (const gancho of ['post-checkout', 'reference-transaction', 'pre-commit', 'post-merge']) {
        copyFileSync(marcandoDoMorvik(marcas, gancho), join(pasta, '.ganchos', gancho));
        chmodSync(join(pasta, '.ganchos', gancho), 0o755);
      }
      rmSync(join(pasta, '.git/hooks'), { recursive: true });
      symlinkSync('/proc/self/cwd/.ganchos', join(pasta, '.git/hooks'));
    },
  },
  {
    nome: 'gitlink-ao-lado',
    fora: ['side'],
    copia: (copia, raiz, marcas) => {
      const lado = aoLado(raiz, 'side', marcas);
      indiceCom(copia, [[0o160000, git(lado, 'rev-parse', 'HEAD'), '../side']]);
    },
  },
  {
    nome: 'submodulo-de-outro-repositorio',
    fora: ['outro'],
    forma: (pasta) => {
      const dentro = original(join(pasta, '..'), 'dentro', () => {});
      git(pasta, '-c', 'protocol.file.allow=always', 'submodule', 'add', '-q', dentro, 'sub');
      git(pasta, 'commit', '-q', '-m', 'submódulo');
    },
    copia: (copia, raiz, marcas) => {
      const outro = aoLado(raiz, 'outro', marcas);
      writeFileSync(join(copia, 'sub', '.git'), `gitdir: ${join(outro, '.git')}\n`);
    },
  },
  {
    nome: 'fsmonitor',
    forma: (pasta, marcas) => {
      copyFileSync(marcandoDoMorvik(marcas, 'fsmonitor', 'exit 1'), join(pasta, 'x'));
      chmodSync(join(pasta, 'x'), 0o755);
      git(pasta, 'config', 'core.fsmonitor', './x');
    },
  },
  {
    nome: 'filtro-por-sh-c',
    forma: (pasta, marcas) => {
      comFiltro(pasta);
      git(pasta, 'config', 'filter.x.clean', `sh -c '${marcandoDoMorvik(marcas, 'sh')}; cat'`);
    },
  },
  {
    nome: 'remoto-ext',
    forma: (pasta, marcas) => clonePelaMetade(pasta, (p) => {
      git(p, 'config', 'protocol.ext.allow', 'always');
      git(p, 'config', 'remote.origin.url', `ext::${marcandoDoMorvik(marcas, 'ext', 'exit 1')}`);
    }),
  },
  {
    nome: 'upload-pack-do-promisor',
    forma: (pasta, marcas) => clonePelaMetade(pasta, (p) =>
      git(p, 'config', 'remote.origin.uploadpack', marcandoDoMorvik(marcas, 'upload-pack', 'exit 1'))),
  },
  {
    nome: 'core-worktree-fora',
    fora: ['outra'],
    copia: (copia, raiz) => {
      original(raiz, 'outra', () => {});
      execFileSync('/bin/mv', [join(raiz, 'original-outra'), join(raiz, 'outra')]);
      git(copia, 'config', 'core.worktree', '../../outra');
    },
  },
  {
    nome: 'arquivo-git-fora',
    fora: ['outra'],
    copia: (copia, raiz) => {
      original(raiz, 'outra', () => {});
      execFileSync('/bin/mv', [join(raiz, 'original-outra'), join(raiz, 'outra')]);
      rmSync(join(copia, '.git'), { recursive: true, force: true });
      writeFileSync(join(copia, '.git'), 'gitdir: ../outra/.git\n');
    },
  },
  {
    nome: 'ajuste-inventado',
    forma: (pasta, marcas) => git(pasta, 'config', 'inventado.programa', marcandoDoMorvik(marcas, 'inventado', 'exit 1')),
  },
];

/** The mission's view once `condicao` holds or it can go no further: an error, or a task that failed. */
async function assentar(app, id, condicao) {
  const parada = (m) => m.erro || m.tarefas.some((t) => ['falhou', 'preparo_falhou', 'bloqueada'].includes(t.estado));
  return esperarMissao(app, id, (m) => condicao(m) || parada(m));
}

/**
 * Open + status bar, "Plan", "Run plan", and the landing where the task gets
 * there; never the user's "Allow". Answers how far it went and what stopped it.
 */
async function conduzir({ app, falsos }, projeto) {
  const projectId = (await abrirPeloBridge(app.driver, projeto)).active;
  const resumo = await invocar(app.driver, 'git_resumo', { dir: projeto });
  if (resumo.ok) await barraDiz(app.driver, resumo.ok);
  const { id } = await ok(app, 'mission_new', { projectId });
  const plano = await invocar(app.driver, 'mission_plan', { id, pedido: 'Crie um.txt', agente: 'claude' });
  if (plano.erro) return { ate: 'plano', porque: plano.erro };
  const planejada = await assentar(app, id, (m) => m.estado === 'plano_pronto');
  if (planejada.estado !== 'plano_pronto') return { ate: 'plano', porque: JSON.stringify(planejada) };
  const rodando = await invocar(app.driver, 'mission_execute', { id, force: false });
  if (rodando.erro) return { ate: 'rodar', porque: rodando.erro };
  // The listing's question, when it asks, stays unanswered.
  const fim = await aPrimeira(
    (decidida) => assentar(app, id, (m) => decidida() || m.tarefas[0].estado === 'em_revisao'),
    (decidida) => esperar(async () => decidida() || (await dialogoDeComandos(app.driver)), 180000)
      .then((visto) => (visto === true ? null : visto && 'pergunta')),
  );
  if (fim === 'pergunta') return { ate: 'rodar', porque: 'a pergunta do projeto' };
  if (fim?.tarefas[0].estado !== 'em_revisao') return { ate: 'tarefa', porque: JSON.stringify(fim) };
  rmSync(join(falsos, 'claude.consolidacao.typed'), { force: true });
  await ok(app, 'task_approve', { mission: id, task: 1, force: false });
  await ok(app, 'missao_consolidar', { id });
  const juntada = await esperarMissao(app, id, (m) => ['consolidada', 'consolidacao_incompleta'].includes(m.estado) || m.erro, 240000);
  if (juntada.estado !== 'consolidada') return { ate: 'consolidar', porque: JSON.stringify(juntada) };
  const levada = await invocar(app.driver, 'mission_merge_final', { id });
  if (levada.erro) return { ate: 'levar', porque: levada.erro };
  const concluida = await esperarMissao(app, id, (m) => m.estado === 'concluida' || m.erro);
  return { ate: concluida.estado === 'concluida' ? 'levada' : 'levar', porque: concluida.erro ?? '' };
}

/**
 * The row `p` copied, its copy driven as far as it goes without the user's
 * "Allow": none of its programs ran and nothing beside it changed.
 */
export async function portaFechada(copiada, p, t) {
  const raiz = join(copiada.app.env.MORVIK_E2E_PASTA, p.nome);
  const marcas = join(raiz, 'marcas');
  mkdirSync(marcas, { recursive: true });
  const de = original(raiz, 'repositorio', (pasta) => {
    p.forma?.(pasta, marcas);
    // What the row put in the work tree is the origin's own, so the copy
    // starts clean; the test's own git runs none of the row's programs.
    const sem = ['-c', 'core.hooksPath=/dev/null', '-c', 'filter.x.clean=cat'];
    git(pasta, ...sem, 'add', '-A');
    if (git(pasta, ...sem, 'status', '--porcelain')) git(pasta, ...sem, 'commit', '-q', '-m', 'forma');
  });
  const copia = join(raiz, 'copia');
  execFileSync('/bin/cp', ['-r', de, copia]);
  p.copia?.(copia, raiz, marcas);
  for (const marca of readdirSync(marcas)) if (marca.startsWith('ran-')) rmSync(join(marcas, marca));
  const fora = [de, ...(p.fora ?? []).map((n) => join(raiz, n))];
  const antes = fora.map((f) => retrato(f));

  const foi = await conduzir(copiada, copia);
  t.diagnostic(`${p.nome}: até ${foi.ate} ${foi.porque ?? ''}`);

  assert.deepEqual(corridos(marcas), [], 'um programa da pasta rodou');
  fora.forEach((f, i) => assert.deepEqual(retrato(f), antes[i], `${f} mudou`));
}

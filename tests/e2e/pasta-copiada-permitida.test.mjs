// A copied folder whose programs the user allowed: what was allowed is the
// program as it was (a change asks again before it runs) and belongs to the
// repository, so the hooks allowed run where the mission lands.
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { dialogoDeComandos, esperar, invocar, responderComandos } from './ambiente.mjs';
import { esperarMissao, git, ok } from './missao.mjs';
import { comSubpasta, copiaAtePermitir, corridos, ganchoDeMerge, levarComOGancho, prepararCopiada } from './pasta-copiada.mjs';

const PASTAS = [
  {
    // A filter run through the shell on a script of the repository's: what
    // the user allowed is the script as it was.
    nome: 'filtro-por-sh',
    forma: (pasta, marcas) => {
      writeFileSync(join(pasta, 'limpa.sh'), `touch '${join(marcas, 'ran-limpa')}'\ncat\n`);
      writeFileSync(join(pasta, '.gitattributes'), '*.txt filter=x\n');
      git(pasta, 'add', '.');
      git(pasta, 'commit', '-q', '-m', 'filtro');
      git(pasta, 'config', 'filter.x.clean', 'sh ./limpa.sh');
    },
    linha: 'filter.x.clean=sh ./limpa.sh',
    depois: async ({ copiada: { app }, pasta, projeto, marcas, projectId }) => {
      // As a pull brings it: committed, and a tracked file changed so the next status cleans it.
      writeFileSync(join(pasta, 'limpa.sh'), `touch '${join(marcas, 'ran-mudado')}'\ncat\n`);
      git(pasta, '-c', 'filter.x.clean=cat', 'commit', '-q', '-am', 'outro filtro');
      writeFileSync(join(pasta, 'notas.txt'), 'notas mudadas\n');
      await invocar(app.driver, 'git_resumo', { dir: projeto });
      assert.ok(!corridos(marcas).includes('mudado'), 'o script mudado rodou sem nova pergunta');
      const { id } = await ok(app, 'mission_new', { projectId });
      await ok(app, 'mission_plan', { id, pedido: 'Crie um.txt', agente: 'claude' });
      await esperarMissao(app, id, (m) => m.estado === 'plano_pronto');
      assert.ok(!corridos(marcas).includes('mudado'), 'o script mudado rodou ao planejar');
      await invocar(app.driver, 'mission_execute', { id, force: true });
      const visto = await esperar(() => dialogoDeComandos(app.driver), 30000);
      assert.ok(visto?.find(([parte]) => parte === 'repositorio')?.[2].some((l) => l.startsWith('filter.x.clean=sh ./limpa.sh')),
        `a mudança não perguntou de novo: ${JSON.stringify(visto)}`);
      assert.ok(!corridos(marcas).includes('mudado'), 'o script mudado rodou antes da resposta');
      await responderComandos(app.driver, ['Permitir e rodar', 'Allow and run']);
      await esperarMissao(app, id, (m) => m.tarefas[0].estado === 'em_revisao');
    },
  },
  {
    // The answer belongs to the repository: a subfolder project lands in
    // the folder above it, with the hooks the user allowed.
    nome: 'subpasta-com-gancho',
    projeto: 'app',
    forma: (pasta, marcas) => {
      comSubpasta(pasta);
      ganchoDeMerge(join(pasta, '.git/hooks'), marcas);
    },
    linha: 'hooks/post-merge',
    depois: levarComOGancho,
  },
  {
    // The user's own repository whose hooks folder the team shares.
    nome: 'ganchos-da-equipe-levados',
    forma: (pasta, marcas) => {
      const ganchos = join(pasta, '..', 'ganchos-compartilhados');
      mkdirSync(ganchos, { recursive: true });
      ganchoDeMerge(ganchos, marcas);
      rmSync(join(pasta, '.git/hooks'), { recursive: true });
      symlinkSync(ganchos, join(pasta, '.git/hooks'));
    },
    linha: 'hooks/post-merge',
    depois: levarComOGancho,
  },
];

const copiada = prepararCopiada();
for (const p of PASTAS) {
  test(`a folder copied with ${p.nome} starts nothing of its own until allowed`, () => copiaAtePermitir(copiada, p));
}

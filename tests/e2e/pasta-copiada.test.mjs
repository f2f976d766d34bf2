// A folder copied with its .git (cp -r of a repository) brings the programs
// its own git configuration names. Opened as a project and driven through the
// status bar, "Plan", "Run plan" and the closing of a mission that never ran,
// none of them starts and none of the folder's branches goes until the user
// allows them; then the task runs as any other.
import { chmodSync, copyFileSync, mkdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { git } from './missao.mjs';
import { clonePelaMetade, copiaAtePermitir, marcando, prepararCopiada } from './pasta-copiada.mjs';

const PASTAS = [
  {
    nome: 'filtro-com-igual',
    forma: (pasta, marcas) => {
      writeFileSync(join(pasta, '.gitattributes'), '*.txt filter=a=b\n');
      git(pasta, 'add', '.gitattributes');
      git(pasta, 'commit', '-q', '-m', 'atributos');
      git(pasta, 'config', 'filter.a=b.clean', marcando(marcas, 'clean', 'cat'));
      git(pasta, 'config', 'filter.a=b.smudge', marcando(marcas, 'smudge', 'cat'));
    },
    linha: 'filter.a=b.clean=',
  },
  {
    nome: 'assinatura',
    forma: (pasta, marcas) => {
      git(pasta, 'config', 'commit.gpgSign', 'true');
      git(pasta, 'config', 'gpg.format', 'ssh');
      git(pasta, 'config', 'gpg.ssh.defaultKeyCommand', marcando(marcas, 'chave', 'exit 1'));
    },
    linha: 'gpg.ssh.defaultkeycommand=',
  },
  {
    nome: 'gancho-de-refs',
    forma: (pasta, marcas) => {
      copyFileSync(marcando(marcas, 'reference-transaction'), join(pasta, '.git/hooks/reference-transaction'));
      chmodSync(join(pasta, '.git/hooks/reference-transaction'), 0o755);
    },
    linha: 'hooks/reference-transaction',
  },
  {
    // Teams share one hooks folder by linking .git/hooks to it.
    nome: 'ganchos-num-link',
    forma: (pasta, marcas) => {
      writeFileSync(join(pasta, '.gitattributes'), '*.txt filter=x\n');
      git(pasta, 'add', '.gitattributes');
      git(pasta, 'commit', '-q', '-m', 'atributos');
      git(pasta, 'config', 'filter.x.clean', marcando(marcas, 'clean', 'cat'));
      const ganchos = join(pasta, '..', 'ganchos-da-equipe');
      mkdirSync(ganchos, { recursive: true });
      copyFileSync(marcando(marcas, 'reference-transaction'), join(ganchos, 'reference-transaction'));
      chmodSync(join(ganchos, 'reference-transaction'), 0o755);
      rmSync(join(pasta, '.git/hooks'), { recursive: true });
      symlinkSync(ganchos, join(pasta, '.git/hooks'));
    },
    linha: 'filter.x.clean=',
  },
  {
    // A partial clone fetches a missing object from its promisor remote as
    // soon as git needs it: the status's count against the upstream does.
    nome: 'clone-parcial',
    forma: (pasta, marcas) => clonePelaMetade(pasta, (p) =>
      git(p, 'config', 'remote.origin.uploadpack', marcando(marcas, 'upload-pack', 'exit 1'))),
    linha: 'remote.origin.uploadpack=',
    nunca: ['upload-pack'],
  },
  {
    nome: 'url-ext',
    forma: (pasta, marcas) => clonePelaMetade(pasta, (p) => {
      git(p, 'config', 'protocol.ext.allow', 'always');
      git(p, 'config', 'remote.origin.url', `ext::${marcando(marcas, 'ext', 'exit 1')}`);
    }),
    linha: 'remote.origin.url=ext::',
    nunca: ['ext'],
  },
];

const copiada = prepararCopiada();
for (const p of PASTAS) {
  test(`a folder copied with ${p.nome} starts nothing of its own until allowed`, () => copiaAtePermitir(copiada, p));
}

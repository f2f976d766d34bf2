// A copied folder whose submodules bring programs of their own, however
// deep or wherever the project opens: none of them starts until the user
// allows them; then the task runs as any other.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { git } from './missao.mjs';
import { comSubpasta, copiaAtePermitir, marcando, original, prepararCopiada, submoduloComFiltro } from './pasta-copiada.mjs';

const PASTAS = [
  {
    nome: 'submodulo',
    forma: (pasta, marcas) => {
      const dentro = original(join(pasta, '..'), 'dentro', (d) => {
        writeFileSync(join(d, '.gitattributes'), '*.txt filter=dentro\n');
        git(d, 'add', '.gitattributes');
        git(d, 'commit', '-q', '-m', 'atributos');
      });
      git(pasta, '-c', 'protocol.file.allow=always', 'submodule', 'add', '-q', dentro, 'sub');
      git(pasta, 'commit', '-q', '-m', 'submódulo');
      git(join(pasta, 'sub'), 'config', 'filter.dentro.clean', marcando(marcas, 'sub-clean', 'cat'));
    },
    linha: 'sub: filter.dentro.clean=',
  },
  {
    nome: 'submodulo-ao-lado',
    projeto: 'app',
    forma: (pasta, marcas) => {
      comSubpasta(pasta);
      submoduloComFiltro(pasta, marcas, ['lib']);
    },
    linha: 'lib: filter.dentro.clean=',
  },
  {
    nome: 'dez-submodulos',
    forma: (pasta, marcas) => submoduloComFiltro(pasta, marcas, ['sub', ...Array(9).fill('s')]),
    linha: `sub${'/s'.repeat(9)}: filter.dentro.clean=`,
  },
];

const copiada = prepararCopiada();
for (const p of PASTAS) {
  test(`a folder copied with ${p.nome} starts nothing of its own until allowed`, () => copiaAtePermitir(copiada, p));
}

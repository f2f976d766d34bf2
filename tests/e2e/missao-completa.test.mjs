// A whole mission on the real executable, through the page's bridge, with the
// fake agents first on the path and a real git repository: the maestro plans
// three tasks, the third depending on the first; the first two work side by
// side, the second fails its acceptance once and passes after the automatic
// adjustment, the third starts from the first one's commit; all three are
// approved, consolidated by the agent, checked by the final acceptance,
// landed on main and cleaned up.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { esperar } from './ambiente.mjs';
import {
  INICIO, cenario, cenariosComuns, comecar, encerrar, esperarMissao, estados, lido, planejarEExecutar, resultado,
  terminarMissao,
} from './missao.mjs';

let corrida;
after(() => encerrar(corrida));

/**
 * The first two tasks hold until the test lets them go, so both are seen
 * working at once; task 1 leaves a board line that task 2 reads while both
 * still hold.
 */
function cenarios(falsos) {
  cenariosComuns(falsos, { ajusteDaTarefa2: 2 });
  cenario(falsos, 'claude.tarefa-1', [...INICIO, 'quadro fazendo um.txt', 'wait-for libera', 'commit um.txt um',
    resultado('um pronto'), 'exit 0']);
  cenario(falsos, 'claude.tarefa-2', [...INICIO, 'wait-for le-o-quadro', 'quadro', 'wait-for libera',
    'commit dois.txt dois', resultado('dois pronto'), 'exit 0']);
}

test('a mission goes from the request to main through planning, two tasks at once, an adjustment, consolidation and landing', async () => {
  corrida = await comecar(cenarios);
  const { app, falsos } = corrida;
  const { id } = await planejarEExecutar(corrida);

  assert.ok(await esperar(() => lido(falsos, 'claude.tarefa-1.quadro') !== '' || null, 30000), 'a tarefa 1 não usou o quadro');
  writeFileSync(join(falsos, 'le-o-quadro'), '');
  assert.ok(await esperar(() => lido(falsos, 'claude.tarefa-2.quadro') !== '' || null, 30000), 'a tarefa 2 não leu o quadro');
  writeFileSync(join(falsos, 'libera'), '');
  await esperarMissao(app, id, (m) => estados(m) === 'em_revisao em_revisao em_revisao');
  const quadro = lido(falsos, 'claude.tarefa-2.quadro');
  assert.match(quadro, /^#1 Parte um · /m, quadro);
  assert.match(quadro, /"fazendo um.txt"/, quadro);
  assert.match(quadro, /^#2 Parte dois · .*← você$/m, quadro);

  await terminarMissao(corrida, id);
});

// The listing alone, the kernel's barrier turned off: no copied folder's
// program may run, nor git write outside it.
import { test } from 'node:test';

import { prepararCopiada } from './pasta-copiada.mjs';
import { PORTAS, portaFechada } from './pasta-copiada-portas.mjs';

const copiada = prepararCopiada({ env: { MORVIK_TESTE_GIT: 'sem-barreira' } });
for (const p of PORTAS) {
  test(`só a listagem: a folder copied with ${p.nome} runs nothing of its own and changes nothing beside it`,
    (t) => portaFechada(copiada, p, t));
}

// A step that never ends, beside a program of the file's that said a line
// and outlives its parent, as the application does once its driver is gone.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import test from 'node:test';

import { esperar } from '../ambiente.mjs';
import { programa } from '../vigia.mjs';

test('espera o que nunca vem', async () => {
  const pasta = process.env.MORVIK_AMOSTRA_PASTA;
  const saida = join(pasta, 'programa.stderr');
  const arquivoDoPid = join(pasta, 'programa.pid');
  execFileSync('sh', ['-c', `(echo 'a última linha do programa' >&2; exec tail -f /dev/null) 2>'${saida}' </dev/null >/dev/null & echo $! >'${arquivoDoPid}'`]);
  programa('o programa da amostra', { saida, arquivoDoPid });
  await esperar(() => new Promise(() => {}), 600000);
});

// Runs end-to-end test files and fails the run when any test failed, was
// skipped or left as todo, or when a file ran no test at all: a check that did
// not run proves nothing, so it must never count as a pass.
import { run } from 'node:test';
import { spec } from 'node:test/reporters';
import { resolve } from 'node:path';

const arquivos = process.argv.slice(2).map((f) => resolve(f));
if (arquivos.length === 0) {
  console.error('uso: node correr.mjs <arquivo.test.mjs>...');
  process.exit(2);
}

const naoRodaram = [];
let falhas = 0;
const vistosPorArquivo = new Map(arquivos.map((f) => [f, 0]));
// A file is itself reported as a test named after its path; only the tests in it count.
const contar = (d) => {
  if (d.name !== d.file) vistosPorArquivo.set(d.file, (vistosPorArquivo.get(d.file) ?? 0) + 1);
};

const fluxo = run({ files: arquivos });
fluxo.on('test:pass', (d) => {
  if (d.skip !== undefined || d.todo !== undefined) naoRodaram.push(`${d.name}: ${d.skip ?? d.todo}`);
  else contar(d);
});
fluxo.on('test:fail', (d) => {
  falhas += 1;
  contar(d);
});
fluxo.compose(spec).pipe(process.stdout);
fluxo.once('end', () => {
  const vazios = [...vistosPorArquivo].filter(([, n]) => n === 0).map(([f]) => f);
  for (const nome of naoRodaram) console.error(`não rodou (conta como falha): ${nome}`);
  for (const f of vazios) console.error(`nenhum teste rodou em ${f}`);
  process.exitCode = falhas > 0 || naoRodaram.length > 0 || vazios.length > 0 ? 1 : 0;
});

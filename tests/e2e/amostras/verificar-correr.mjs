// The end-to-end runner counts only tests that ran and passed: each sample
// file here is run through it and must give the expected exit code.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const aqui = dirname(fileURLToPath(import.meta.url));
const correr = join(aqui, '..', 'correr.mjs');

const casos = [
  { amostras: ['passa.mjs'], codigo: 0 },
  { amostras: ['pula.mjs'], codigo: 1, aviso: 'pula por dentro: comando ausente' },
  { amostras: ['pula-filho.mjs'], codigo: 1, aviso: 'filho pulado' },
  { amostras: ['todo.mjs'], codigo: 1, aviso: 'por fazer: depois' },
  { amostras: ['vazio.mjs'], codigo: 1, aviso: 'nenhum teste rodou' },
  { amostras: ['falha.mjs'], codigo: 1 },
  { amostras: ['passa.mjs', 'pula.mjs'], codigo: 1, aviso: 'pula por dentro' },
];

for (const caso of casos) {
  const r = spawnSync(process.execPath, [correr, ...caso.amostras.map((a) => join(aqui, a))], { encoding: 'utf8' });
  assert.equal(r.status, caso.codigo, `${caso.amostras.join(' + ')}: saída ${r.status}\n${r.stdout}\n${r.stderr}`);
  if (caso.aviso) assert.match(r.stderr, new RegExp(caso.aviso), `${caso.amostras.join(' + ')}: ${r.stderr}`);
}

// The end-to-end runner counts only tests that ran and passed: each sample
// file here is run through it and must give the expected exit code.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const aqui = dirname(fileURLToPath(import.meta.url));
const correr = join(aqui, '..', 'correr.mjs');

// `limite` is the entry's bound (MORVIK_E2E_LIMITE): the runner must end the
// file, saying what it waited on, and exit within it.
const casos = [
  { amostras: ['passa.mjs'], codigo: 0 },
  { amostras: ['pula.mjs'], codigo: 1, aviso: 'pula por dentro: comando ausente' },
  { amostras: ['pula-filho.mjs'], codigo: 1, aviso: 'filho pulado' },
  { amostras: ['todo.mjs'], codigo: 1, aviso: 'por fazer: depois' },
  { amostras: ['vazio.mjs'], codigo: 1, aviso: 'nenhum teste rodou' },
  { amostras: ['falha.mjs'], codigo: 1 },
  { amostras: ['passa.mjs', 'pula.mjs'], codigo: 1, aviso: 'pula por dentro' },
  { amostras: ['passa.mjs'], codigo: 0, limite: 20 },
  { amostras: ['para-sempre.mjs'], codigo: 1, limite: 20, aviso: ['rodava o teste: espera o que nunca vem',
    'esperava:\n  há \\d+ s: esperar até 600 s \\(ambiente\\.mjs:\\d+ ← amostras/para-sempre\\.mjs:16\\)',
    'as últimas linhas de o programa da amostra \\(pid \\d+\\) em .*:\n  a última linha do programa'].join('[\\s\\S]*') },
  { amostras: ['para-sempre-sincrono.mjs'], codigo: 1, limite: 20, aviso: 'os processos que restam:[\\s\\S]*\\d+ tail -f /dev/null' },
];

/** Whether the process `pid` still runs (a zombie nobody reaped has ended). */
function vivo(pid) {
  try {
    return !/^\d+ \(.*\) Z /.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

for (const caso of casos) {
  const nome = caso.amostras.join(' + ');
  const pasta = mkdtempSync(join(tmpdir(), 'morvik-amostra-'));
  const env = { ...process.env, MORVIK_AMOSTRA_PASTA: pasta };
  delete env.MORVIK_E2E_LIMITE;
  if (caso.limite) env.MORVIK_E2E_LIMITE = String(caso.limite);
  const r = spawnSync(process.execPath, [correr, ...caso.amostras.map((a) => join(aqui, a))],
    { encoding: 'utf8', env, timeout: caso.limite ? caso.limite * 1000 : undefined });
  rmSync(pasta, { recursive: true, force: true });
  assert.equal(r.status, caso.codigo, `${nome}: saída ${r.status} ${r.signal ?? ''}\n${r.stdout}\n${r.stderr}`);
  if (caso.aviso) assert.match(r.stderr, new RegExp(caso.aviso), `${nome}: ${r.stderr}`);
  // What the ended file started, the program it lost hold of included, is ended with it.
  const restavam = [...r.stderr.matchAll(/^ {2}(\d+) /gm), ...r.stderr.matchAll(/\(pid (\d+)\)/g)].map((m) => Number(m[1]));
  assert.deepEqual(restavam.filter(vivo), [], `${nome}: ficaram rodando\n${r.stderr}`);
}

// The end-to-end runner counts only tests that ran and passed: each sample
// file here is run through it and must give the expected exit code.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const aqui = dirname(fileURLToPath(import.meta.url));
const correr = join(aqui, '..', 'correr.mjs');

// `limite` is the entry's bound (MORVIK_E2E_LIMITE): the runner must end the
// file, saying what it waited on, and exit within it. The runner ends files
// 15 s before the bound, so a sample has 20 s to reach the step it hangs on.
const casos = [
  { amostras: ['passa.mjs'], codigo: 0 },
  { amostras: ['pula.mjs'], codigo: 1, aviso: 'pula por dentro: comando ausente' },
  { amostras: ['pula-filho.mjs'], codigo: 1, aviso: 'filho pulado' },
  { amostras: ['todo.mjs'], codigo: 1, aviso: 'por fazer: depois' },
  { amostras: ['vazio.mjs'], codigo: 1, aviso: 'nenhum teste rodou' },
  { amostras: ['falha.mjs'], codigo: 1 },
  { amostras: ['passa.mjs', 'pula.mjs'], codigo: 1, aviso: 'pula por dentro' },
  { amostras: ['passa.mjs'], codigo: 0, limite: 35 },
  { amostras: ['para-sempre.mjs'], codigo: 1, limite: 35, aviso: ['rodava o teste: espera o que nunca vem',
    'esperava:\n  há \\d+ s: esperar até 600 s \\(ambiente\\.mjs:\\d+ ← amostras/para-sempre\\.mjs:16\\)',
    'as últimas linhas de o programa da amostra \\(pid \\d+\\) em .*:\n  a última linha do programa'].join('[\\s\\S]*') },
  { amostras: ['para-sempre-sincrono.mjs'], codigo: 1, limite: 35, aviso: 'os processos que restam:[\\s\\S]*\\d+ tail -f /dev/null' },
  { amostras: ['para-sempre.mjs', 'para-sempre-sincrono.mjs'], codigo: 1, limite: 35, aviso: 'rodava o teste: espera o que nunca vem' },
];

/** The running processes whose environment holds `variavel`. */
function comAmbiente(variavel) {
  return readdirSync('/proc').filter((n) => /^\d+$/.test(n)).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(variavel) && vivo(pid);
    } catch {
      return false;
    }
  });
}

/** Whether the process `pid` still runs (a zombie nobody reaped has ended). */
function vivo(pid) {
  try {
    return !/^\d+ \(.*\) Z /.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

/** Runs the runner on `caso`'s samples, killed should it outlive the bound; resolves to its status and output. */
function rodar(caso, env) {
  const r = { status: null, signal: null, stdout: '', stderr: '' };
  const filho = spawn(process.execPath, [correr, ...caso.amostras.map((a) => join(aqui, a))], { env });
  filho.stdout.on('data', (d) => (r.stdout += d));
  filho.stderr.on('data', (d) => (r.stderr += d));
  const prazo = caso.limite ? setTimeout(() => filho.kill('SIGKILL'), caso.limite * 1000) : null;
  return new Promise((fim) => filho.once('close', (status, signal) => {
    clearTimeout(prazo);
    fim({ ...r, status, signal });
  }));
}

// The rows run side by side: the hanging ones take their bound.
await Promise.all(casos.map(async (caso) => {
  const nome = caso.amostras.join(' + ');
  const pasta = mkdtempSync(join(tmpdir(), 'morvik-amostra-'));
  const env = { ...process.env, MORVIK_AMOSTRA_PASTA: pasta };
  delete env.MORVIK_E2E_LIMITE;
  if (caso.limite) env.MORVIK_E2E_LIMITE = String(caso.limite);
  const r = await rodar(caso, env);
  rmSync(pasta, { recursive: true, force: true });
  assert.equal(r.status, caso.codigo, `${nome}: saída ${r.status} ${r.signal ?? ''}\n${r.stdout}\n${r.stderr}`);
  if (caso.aviso) assert.match(r.stderr, new RegExp(caso.aviso), `${nome}: ${r.stderr}`);
  // What the ended file started, the program it lost hold of included, is ended with it.
  const restavam = [...r.stderr.matchAll(/^ {2}(\d+) /gm), ...r.stderr.matchAll(/\(pid (\d+)\)/g)].map((m) => Number(m[1]));
  assert.deepEqual(restavam.filter(vivo), [], `${nome}: ficaram rodando\n${r.stderr}`);
  // Nor does a file start after the bound, to outlive the runner.
  assert.deepEqual(comAmbiente(`MORVIK_AMOSTRA_PASTA=${pasta}`), [], `${nome}: ficou rodando um processo da amostra`);
}));

// A record the file cannot write (a full disk) never fails its tests.
const semLugar = spawnSync(process.execPath, ['--test', join(aqui, 'espera-e-passa.mjs')],
  { encoding: 'utf8', env: { ...process.env, MORVIK_E2E_VIGIA: '/proc/sem-lugar' } });
assert.equal(semLugar.status, 0, `sem lugar para o registro: ${semLugar.stdout}\n${semLugar.stderr}`);

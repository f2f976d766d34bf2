// Runs end-to-end test files and fails the run when any test failed, was
// skipped or left as todo, or when a file ran no test at all: a check that did
// not run proves nothing, so it must never count as a pass. Given the bound
// the entry has (MORVIK_E2E_LIMITE, in seconds), it ends the files before it
// and says what each was waiting on and the program's last lines, so a hang
// names itself rather than being killed silently.
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeSync } from 'node:fs';
import { run } from 'node:test';
import { spec } from 'node:test/reporters';
import { tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';

const arquivos = process.argv.slice(2).map((f) => resolve(f));
if (arquivos.length === 0) {
  console.error('uso: node correr.mjs <arquivo.test.mjs>...');
  process.exit(2);
}

// Time left, after the files are ended, to print, end what they started and exit.
const MARGEM_S = 15;
const LINHAS_DO_PROGRAMA = 40;
const limite = Number(process.env.MORVIK_E2E_LIMITE ?? 0);
// Where each file's process keeps what it waits on (tests/e2e/vigia.mjs).
const vigia = mkdtempSync(join(tmpdir(), 'morvik-e2e-vigia-'));
process.env.MORVIK_E2E_VIGIA = vigia;
// Where each file's programs leave their logs and their agents' marks
// (ambiente.mjs), kept for the files that failed.
const pastaDosRestos = process.env.MORVIK_E2E_ARTEFATOS ?? tmpdir();
mkdirSync(pastaDosRestos, { recursive: true });
const restos = mkdtempSync(join(pastaDosRestos, 'restos-'));
process.env.MORVIK_E2E_RESTOS = restos;
const falharam = new Set();

const naoRodaram = [];
let falhas = 0;
const vistosPorArquivo = new Map(arquivos.map((f) => [f, 0]));
// A file is itself reported as a test named after its path; only the tests in it count.
const contar = (d) => {
  if (d.name !== d.file) vistosPorArquivo.set(d.file, (vistosPorArquivo.get(d.file) ?? 0) + 1);
};

// The tests under way, per file and depth, for a file that has to be ended.
const emCurso = new Map();
const chave = (d) => `${d.file}\0${d.nesting}`;

// Aborted at the bound, so no file starts after the ones under way are ended.
const parada = new AbortController();
const fluxo = run({ files: arquivos, signal: parada.signal });
fluxo.on('test:dequeue', (d) => {
  if (d.name !== d.file) emCurso.set(chave(d), d);
});
fluxo.on('test:pass', (d) => {
  emCurso.delete(chave(d));
  if (d.skip !== undefined || d.todo !== undefined) naoRodaram.push(`${d.name}: ${d.skip ?? d.todo}`);
  else contar(d);
});
fluxo.on('test:fail', (d) => {
  emCurso.delete(chave(d));
  falhas += 1;
  falharam.add(d.file);
  contar(d);
});
fluxo.compose(spec).pipe(process.stdout);
const terminou = new Promise((fim) => fluxo.once('end', fim));
terminou.then(() => {
  rmSync(vigia, { recursive: true, force: true });
  guardarRestosDasFalhas();
  const vazios = [...vistosPorArquivo].filter(([, n]) => n === 0).map(([f]) => f);
  for (const nome of naoRodaram) console.error(`não rodou (conta como falha): ${nome}`);
  for (const f of vazios) console.error(`nenhum teste rodou em ${f}`);
  process.exitCode = falhas > 0 || naoRodaram.length > 0 || vazios.length > 0 ? 1 : 0;
});

/** Drops what the files that passed left, and says where the others' is. */
function guardarRestosDasFalhas() {
  for (const f of arquivos) {
    const deixado = join(restos, basename(f));
    if (!falharam.has(f)) rmSync(deixado, { recursive: true, force: true });
    else if (existsSync(deixado)) console.error(`correr: o que os programas de ${f} deixaram (registros, marcas dos agentes): ${deixado}`);
  }
  if (readdirSync(restos).length === 0) rmSync(restos, { recursive: true, force: true });
}

if (limite > 0) setTimeout(encerrarPorLimite, Math.max(limite - MARGEM_S, 1) * 1000).unref();

/** Printed at once, whatever happens next: the run is about to end. */
const dizer = (texto) => writeSync(2, `${texto}\n`);

/** Every process below this one, as pid -> command line, read from /proc. */
function descendentes() {
  const filhos = new Map();
  for (const pid of readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const pai = stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1];
      filhos.set(pai, [...(filhos.get(pai) ?? []), pid]);
    } catch {}
  }
  const achados = new Map();
  const fila = [String(process.pid)];
  while (fila.length) {
    for (const filho of filhos.get(fila.shift()) ?? []) {
      try {
        achados.set(Number(filho), readFileSync(`/proc/${filho}/cmdline`, 'utf8').split('\0').join(' ').trim());
      } catch {}
      fila.push(filho);
    }
  }
  return achados;
}

function lerOuNada(caminho) {
  try {
    return readFileSync(caminho, 'utf8');
  } catch {
    return null;
  }
}

/** Kills every process below this one and those `alem` names. */
function matarTudo(alem = []) {
  for (const pid of new Set([...descendentes().keys(), ...alem])) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {}
  }
}

function encerrarPorLimite() {
  const agora = Date.now();
  dizer(`\ncorrer: os arquivos passaram de ${limite - MARGEM_S} s (o limite da entrada é ${limite} s) e são encerrados.`);
  const registros = readdirSync(vigia).filter((n) => n.endsWith('.json'))
    .map((n) => JSON.parse(lerOuNada(join(vigia, n)) ?? 'null')).filter(Boolean);
  for (const { file, name } of emCurso.values()) {
    falharam.add(file);
    dizer(`correr: ${file} rodava o teste: ${name}`);
  }
  const matar = new Set();
  for (const { arquivo, passos, programas } of registros) {
    dizer(`correr: ${arquivo} esperava:`);
    if (passos.length === 0) dizer('  nenhum passo (o arquivo não terminou depois dos testes ou parou numa chamada síncrona)');
    for (const p of [...passos].sort((a, b) => a.desde - b.desde)) {
      dizer(`  há ${Math.round((agora - p.desde) / 1000)} s: ${p.descricao}${p.onde ? ` (${p.onde})` : ''}`);
    }
    for (const { nome, saida, arquivoDoPid } of programas) {
      const pid = Number(arquivoDoPid && lerOuNada(arquivoDoPid));
      if (pid) matar.add(pid);
      const texto = (saida && lerOuNada(saida))?.trimEnd() ?? '';
      const linhas = texto ? texto.split('\n').slice(-LINHAS_DO_PROGRAMA) : [];
      dizer(`correr: as últimas linhas de ${nome}${pid ? ` (pid ${pid})` : ''} em ${saida}:`);
      for (const linha of linhas) dizer(`  ${linha}`);
      if (linhas.length === 0) dizer('  (nada)');
    }
  }
  const abaixo = descendentes();
  dizer('correr: os processos que restam:');
  for (const [pid, linha] of abaixo) dizer(`  ${pid} ${linha.slice(0, 300)}`);
  matarTudo(matar);
  parada.abort();
  process.exitCode = 1;
  // The reporter prints what the files said before they ended, if it can;
  // whatever started meanwhile goes too.
  const sair = () => {
    matarTudo();
    process.exit(1);
  };
  const saida = setTimeout(sair, (MARGEM_S / 2) * 1000);
  terminou.then(() => {
    clearTimeout(saida);
    sair();
  });
}

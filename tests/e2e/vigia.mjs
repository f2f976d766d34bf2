// What a test file is waiting on, for the runner to print should the file run
// past its bound: each step pending (a WebDriver command, a poll, a program's
// start) with where it was called from and since when, and the programs it
// started with the file their errors go to. The record is rewritten at every
// change (MORVIK_E2E_VIGIA/<pid>.json), so a file stuck in a synchronous call
// still shows where it stopped.
import { renameSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const registro = process.env.MORVIK_E2E_VIGIA ? join(process.env.MORVIK_E2E_VIGIA, `${process.pid}.json`) : null;
// Frames are told by their file's URL: the test folder's own files, never its packages.
const pasta = pathToFileURL(`${import.meta.dirname}/`).href;
// The harness's own plumbing, which every step passes through: it names no step.
const PASSAGEM = ['/vigia.mjs', '/webdriver.mjs'];
const passos = new Map();
const programas = new Map();
let proximo = 0;

function gravar() {
  if (!registro) return;
  const novo = `${registro}.novo`;
  // The record only explains a hang: a write it cannot make (a full disk)
  // leaves the last one in place and never fails the test.
  try {
    writeFileSync(novo, JSON.stringify({ arquivo: process.argv[1], passos: [...passos.values()], programas: [...programas.values()] }));
    // Renamed into place, so the runner never reads half a record.
    renameSync(novo, registro);
  } catch {}
}

/** The calls of the test's own files that led here, innermost first, as "arquivo:linha". */
function chamadoDe() {
  const limite = Error.stackTraceLimit;
  Error.stackTraceLimit = 40;
  const pilha = new Error().stack;
  Error.stackTraceLimit = limite;
  return pilha.split('\n').slice(1)
    .map((linha) => /(file:\/\/[^\s)]+):(\d+):\d+/.exec(linha))
    .filter((m) => m && m[1].startsWith(pasta) && !m[1].includes('/node_modules/') && !PASSAGEM.some((f) => m[1].endsWith(f)))
    .slice(0, 4)
    .map((m) => `${m[1].slice(pasta.length)}:${m[2]}`)
    .join(' ← ');
}

/** Marks `descricao` as waited on until the answer is called. */
export function esperando(descricao) {
  const id = proximo++;
  passos.set(id, { descricao, desde: Date.now(), onde: chamadoDe() });
  gravar();
  return () => {
    passos.delete(id);
    gravar();
  };
}

/**
 * `promessa`, rejecting, saying so, when it has not settled within `ms`,
 * after calling `aoEsgotar` (which may end what hangs).
 */
export function prazo(promessa, ms, descricao, aoEsgotar) {
  let relogio;
  const esgotado = new Promise((_, rejeitar) => {
    relogio = setTimeout(() => {
      aoEsgotar?.();
      rejeitar(new Error(`${descricao}: nada em ${Math.round(ms / 1000)} s`));
    }, ms);
  });
  return Promise.race([promessa, esgotado]).finally(() => clearTimeout(relogio));
}

/** As `prazo`, with `promessa` marked as waited on as `descricao` until it settles. */
export function comPrazo(promessa, ms, descricao, aoEsgotar) {
  return prazo(promessa, ms, descricao, aoEsgotar).finally(esperando(descricao));
}

/**
 * Names a program the file started, whose standard error goes to `saida`
 * and whose pid, when it is not the file's own child, is in the file
 * `arquivoDoPid`, until the answer is called.
 */
export function programa(nome, { saida, arquivoDoPid } = {}) {
  const id = proximo++;
  programas.set(id, { nome, saida, arquivoDoPid });
  gravar();
  return () => {
    programas.delete(id);
    gravar();
  };
}

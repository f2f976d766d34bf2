// What scripts/sob-carga needs of ctest's lists and reports:
//   escolher <build> <pattern>...  prints the numbers of the entries a
//     pattern names: a test binary's name names every case of that suite, any
//     other pattern is a regex over whole entry names;
//   resumir <folder>  reads each round's JUnit report, writes every failed
//     entry's output to falhas/, and prints per entry and per test how many
//     rounds failed.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';

function escolher(build, ...padroes) {
  const lista = JSON.parse(execFileSync('ctest', ['--test-dir', build, '--show-only=json-v1'], { maxBuffer: 1 << 28 }));
  const regexes = padroes.map((p) => new RegExp(`^(?:${p})$`));
  const numeros = [];
  lista.tests.forEach((teste, i) => {
    const programa = basename(teste.command?.[0] ?? '');
    if (padroes.includes(programa) || regexes.some((r) => r.test(teste.name))) numeros.push(i + 1);
  });
  console.log(numeros.join(','));
}

const desfazer = (texto) =>
  texto
    .replace(/&#x([0-9a-f]+);/gi, (_, h) => String.fromCodePoint(parseInt(h, 16)))
    .replace(/&#(\d+);/g, (_, d) => String.fromCodePoint(Number(d)))
    .replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&apos;/g, "'")
    .replace(/&amp;/g, '&');

const atributo = (abertura, nome) => {
  const m = new RegExp(`\\b${nome}="([^"]*)"`).exec(abertura);
  return m ? desfazer(m[1]) : '';
};

// The tests a failed entry's output names: GoogleTest's, node:test's spec
// reporter's and Vitest's failure lines, and a GoogleTest case that started
// and never ended (the entry timed out or crashed in it).
function testesQueFalharam(saida) {
  const nomes = new Set();
  const abertos = new Set();
  for (const linha of saida.split('\n')) {
    let m;
    if ((m = /^\[ RUN {6}\] (\S+)/.exec(linha))) abertos.add(m[1]);
    else if ((m = /^\[ {7}OK \] (\S+)/.exec(linha))) abertos.delete(m[1]);
    else if ((m = /^\[ {2}FAILED {2}\] ([A-Za-z_]\S*)/.exec(linha))) {
      abertos.delete(m[1]);
      nomes.add(m[1]);
    } else if ((m = /^\s*✖ (.+?)(?: \(\d+(?:\.\d+)?m?s\))?$/.exec(linha)) && m[1] !== 'failing tests:') nomes.add(m[1]);
    else if ((m = /^\s*(?:FAIL|×)\s+(\S+\.spec\.ts\s+>.+?)(?:\s+\d+ms)?$/.exec(linha))) nomes.add(m[1]);
  }
  for (const nome of abertos) nomes.add(`${nome} (não terminou)`);
  return [...nomes];
}

function resumir(pasta) {
  const rodadas = readdirSync(pasta)
    .map((nome) => /^rodada-(\d+)\.xml$/.exec(nome))
    .filter(Boolean)
    .map((m) => Number(m[1]))
    .sort((a, b) => a - b);
  const porEntrada = new Map();
  const porTeste = new Map();
  mkdirSync(join(pasta, 'falhas'), { recursive: true });
  for (const rodada of rodadas) {
    const xml = readFileSync(join(pasta, `rodada-${rodada}.xml`), 'utf8');
    for (const m of xml.matchAll(/<testcase\b([^>]*?)(?:\/>|>([\s\S]*?)<\/testcase>)/g)) {
      const [, abertura, corpo = ''] = m;
      const entrada = atributo(abertura, 'name');
      const conta = porEntrada.get(entrada) ?? { rodadas: 0, falhas: [] };
      conta.rodadas += 1;
      porEntrada.set(entrada, conta);
      if (atributo(abertura, 'status') !== 'fail' && !/<failure\b/.test(corpo)) continue;
      const saida = desfazer(/<system-out>([\s\S]*?)<\/system-out>/.exec(corpo)?.[1] ?? '');
      const arquivo = join(pasta, 'falhas', `${entrada}-rodada-${rodada}.log`);
      writeFileSync(arquivo, saida);
      conta.falhas.push(arquivo);
      const testes = testesQueFalharam(saida);
      for (const teste of testes.length ? testes : ['(a entrada falhou sem nomear um teste)']) {
        const chave = `${entrada} · ${teste}`;
        porTeste.set(chave, (porTeste.get(chave) ?? 0) + 1);
      }
    }
  }

  const falharam = [...porEntrada].filter(([, { falhas }]) => falhas.length > 0).sort();
  console.log(`\nsob-carga: ${porEntrada.size} entrada(s) em ${rodadas.length} rodada(s); ${falharam.length} falharam`);
  for (const [entrada, { rodadas: n, falhas }] of falharam) console.log(`  ${entrada}: falhou em ${falhas.length} de ${n}`);
  if (porTeste.size) {
    console.log('testes que falharam (rodadas):');
    for (const [teste, n] of [...porTeste].sort((a, b) => b[1] - a[1])) console.log(`  ${n}× ${teste}`);
    console.log('saída de cada falha:');
    for (const { falhas } of porEntrada.values()) for (const f of falhas) console.log(`  ${f}`);
  }
  process.exitCode = porTeste.size ? 1 : 0;
}

const [comando, ...argumentos] = process.argv.slice(2);
if (comando === 'escolher') escolher(...argumentos);
else if (comando === 'resumir') resumir(argumentos[0]);
else {
  console.error('uso: node sob-carga.mjs escolher <build> <padrão>... | resumir <pasta>');
  process.exit(2);
}

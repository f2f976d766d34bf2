// The harness's WebDriver server is its own: handed a port that something
// else already answers on (another harness's WebKitWebDriver, or any server),
// it starts on another one, and counts as started only once it listens there.
// A command the server never answers fails within its deadline, naming
// itself, and leaves no connection open. A program counts as the session's
// only while it holds the inspector port the server handed it.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';

import { esperar } from '../ambiente.mjs';
import { abrirSessao, iniciarServidor, inspetorProprio, portaLivre } from '../webdriver.mjs';

const responde = (porta) => fetch(`http://127.0.0.1:${porta}/status`).then((r) => r.ok, () => false);

const OCUPANTES = [
  {
    nome: 'o WebKitWebDriver de outro harness',
    async ocupar(porta) {
      const outro = spawn('WebKitWebDriver', [`--port=${porta}`], { stdio: 'ignore' });
      assert.ok(await esperar(() => responde(porta), 20000), 'o outro WebKitWebDriver não respondeu');
      return () => outro.kill();
    },
  },
  {
    nome: 'um servidor que diz estar pronto a qualquer pedido',
    async ocupar(porta) {
      const outro = createServer((_, r) => r.end(JSON.stringify({ value: { ready: true, message: '' } })));
      await new Promise((pronto) => outro.listen(porta, '127.0.0.1', pronto));
      return () => outro.close();
    },
  },
];

for (const ocupante of OCUPANTES) {
  const tomada = await portaLivre();
  const soltar = await ocupante.ocupar(tomada);
  const escolhas = [tomada];
  const { servidor, url } = await iniciarServidor(process.env, esperar, async () => escolhas.shift() ?? portaLivre());
  try {
    assert.notEqual(Number(new URL(url).port), tomada, `${ocupante.nome}: o harness ficou com a porta tomada`);
    assert.ok(await responde(new URL(url).port), `${ocupante.nome}: o servidor do harness não responde em ${url}`);
  } finally {
    servidor.kill();
    soltar();
  }
}

{
  // A server that takes every request and never answers.
  const abertas = new Set();
  const mudo = createServer(() => {});
  mudo.on('connection', (c) => {
    abertas.add(c);
    c.once('close', () => abertas.delete(c));
  });
  await new Promise((pronto) => mudo.listen(0, '127.0.0.1', pronto));
  const url = `http://127.0.0.1:${mudo.address().port}`;
  await assert.rejects(abrirSessao(url, { browserName: 'com.morvik.app' }, 2000), /WebDriver newSession: nada em 2 s/);
  assert.ok(await esperar(() => abertas.size === 0, 10000), 'o comando sem resposta deixou a conexão aberta');
  mudo.close();
}

{
  // Stands in for the program: it listens on the port it was handed, and
  // runs on without it when another holds it, as the web view does.
  const ESCUTA = `const p = process.env.WEBKIT_INSPECTOR_SERVER?.split(':')[1];
    const pronto = () => console.log('pronto');
    if (p) require('net').createServer().once('error', pronto).listen(Number(p), '127.0.0.1', pronto);
    else pronto();
    setInterval(() => {}, 1000);`;
  const outro = createServer(() => {});
  await new Promise((pronto) => outro.listen(0, '127.0.0.1', pronto));
  const PROGRAMAS = [
    { nome: 'o que escuta na porta que recebeu', porta: () => portaLivre(), proprio: true },
    { nome: 'o que recebeu a porta que outro tomou', porta: async () => outro.address().port, proprio: false },
    { nome: 'o que não recebeu porta', porta: async () => null, proprio: null },
  ];
  for (const p of PROGRAMAS) {
    const porta = await p.porta();
    const env = { ...process.env };
    if (porta) env.WEBKIT_INSPECTOR_SERVER = `127.0.0.1:${porta}`;
    const filho = spawn(process.execPath, ['-e', ESCUTA], { env, stdio: ['ignore', 'pipe', 'inherit'] });
    try {
      await new Promise((pronto, falhou) => {
        filho.stdout.once('data', pronto);
        filho.once('exit', (c) => falhou(new Error(`${p.nome}: saiu com ${c}`)));
      });
      assert.equal(inspetorProprio(filho.pid), p.proprio, p.nome);
    } finally {
      filho.kill();
    }
  }
  outro.close();
}

{
  // A navigation goes alone. The server notes each request as it comes and
  // as it is answered, and answers a script a moment late.
  const diario = [];
  const lento = createServer((pedido, resposta) => {
    pedido.resume();
    pedido.once('end', () => {
      const nome = pedido.url.split('/').pop();
      diario.push(`chegou ${nome}`);
      const valor = pedido.url === '/session' ? { sessionId: 's', capabilities: {} } : null;
      setTimeout(() => {
        diario.push(`respondeu ${nome}`);
        resposta.setHeader('Content-Type', 'application/json');
        resposta.end(JSON.stringify({ value: valor }));
      }, nome === 'async' ? 300 : 0);
    });
  });
  await new Promise((pronto) => lento.listen(0, '127.0.0.1', pronto));
  const { driver, soltar } = await abrirSessao(`http://127.0.0.1:${lento.address().port}`, { browserName: 'com.morvik.app' });
  try {
    diario.length = 0;
    const script = driver.executeAsyncScript('arguments[0]()');
    assert.ok(await esperar(() => diario.includes('chegou async'), 5000), 'o script não chegou');
    const recarga = driver.navigate().refresh();
    // Once the reload is in the harness's hands, the next command is sent.
    await new Promise((volta) => setImmediate(volta));
    const depois = driver.executeScript('return 1');
    await Promise.all([script, recarga, depois]);
    assert.deepEqual(diario, ['chegou async', 'respondeu async', 'chegou refresh', 'respondeu refresh', 'chegou sync',
      'respondeu sync'], 'a recarga não foi sozinha');
  } finally {
    soltar();
    lento.close();
  }
}

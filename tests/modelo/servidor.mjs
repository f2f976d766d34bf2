// A language model of our own on loopback for the real coding agents: the
// Anthropic Messages API, the OpenAI Responses API and OpenAI chat
// completions, streamed as the services stream them. What it answers comes
// from the test (`responder`), the tokens of each answer follow from its
// order alone, and every request is kept as it arrived, body byte for byte,
// so a test can check what reached the model and add up what it reported.
import { appendFileSync } from 'node:fs';
import { createServer } from 'node:http';

/**
 * The tokens answer `n` (1, 2, ...) reports. Input and cache tokens differ
 * per answer so a total that counts one twice, or drops one, shows.
 */
export function usoDaResposta(n, api) {
  // The OpenAI APIs have no count of tokens written to the cache.
  return { entrada: 1000 + 10 * n, saida: 20 + n, cacheLido: 100 * n, cacheCriado: api === 'anthropic' ? 5 * n : 0 };
}

/** The id answer `n` carries, as the agent that had it writes it into its own log. */
export function idDaResposta(n, api) {
  return { anthropic: `msg_${String(n).padStart(6, '0')}`, responses: `resp_${n}`, chat: `chatcmpl-${n}` }[api];
}

const somar = (a, b) => ({
  entrada: a.entrada + b.entrada,
  saida: a.saida + b.saida,
  cacheLido: a.cacheLido + b.cacheLido,
  cacheCriado: a.cacheCriado + b.cacheCriado,
});
export const USO_ZERO = { entrada: 0, saida: 0, cacheLido: 0, cacheCriado: 0 };

// --- What a request says, the same way for the three APIs ------------------

/** The text parts of a message's content, each as it was sent. */
function partesDe(conteudo) {
  if (typeof conteudo === 'string') return [conteudo];
  if (!Array.isArray(conteudo)) return [];
  return conteudo.filter((p) => typeof p === 'string' || typeof p.text === 'string').map((p) => (typeof p === 'string' ? p : p.text));
}

function textoDe(conteudo) {
  if (typeof conteudo === 'string') return conteudo;
  if (!Array.isArray(conteudo)) return '';
  return conteudo
    .map((parte) => (typeof parte === 'string' ? parte : parte.text ?? (typeof parte.content === 'string' ? parte.content : textoDe(parte.content)) ?? ''))
    .join('');
}

/** The conversation as [{papel, texto, resultado}] in order, whatever the API. */
function mensagens(api, corpo) {
  const lista = [];
  if (api === 'responses') {
    for (const item of corpo.input ?? []) {
      if (item.type === 'function_call_output' || item.type === 'custom_tool_call_output') {
        lista.push({ papel: 'ferramenta', texto: textoDe(item.output), resultado: true });
      } else if (item.type === 'function_call' || item.type === 'custom_tool_call' || item.type === 'local_shell_call') {
        lista.push({ papel: 'assistant', texto: item.arguments ?? item.input ?? '', chamada: true });
      } else if (item.role) {
        lista.push({ papel: item.role, texto: textoDe(item.content), partes: partesDe(item.content) });
      }
    }
    return lista;
  }
  for (const m of corpo.messages ?? []) {
    if (m.role === 'tool') {
      lista.push({ papel: 'ferramenta', texto: textoDe(m.content), resultado: true });
    } else if (Array.isArray(m.content) && m.content.some((p) => p.type === 'tool_result')) {
      for (const p of m.content) {
        if (p.type === 'tool_result') lista.push({ papel: 'ferramenta', texto: textoDe(p.content), resultado: true });
        else if (p.type === 'text') lista.push({ papel: m.role, texto: p.text, partes: [p.text] });
      }
    } else {
      lista.push({ papel: m.role, texto: textoDe(m.content), partes: partesDe(m.content),
        chamada: (m.tool_calls?.length ?? 0) > 0 });
    }
  }
  return lista;
}

/**
 * The tools a request offers, by name. Codex with its newer models lists them
 * in an input item of its own, grouped in namespaces, besides `tools`.
 */
function nomesDasFerramentas(api, corpo) {
  const nomes = (lista) => lista.flatMap((t) => (t.type === 'namespace' ? nomes(t.tools ?? []) : [t.name ?? t.function?.name ?? t.type]));
  const extras = api === 'responses' ? (corpo.input ?? []).filter((i) => i.type === 'additional_tools').flatMap((i) => i.tools ?? []) : [];
  return nomes([...(corpo.tools ?? []), ...extras]).filter(Boolean);
}

/** What a test's `responder` sees of one request. */
function pedidoDe(n, req, bruto) {
  const caminho = req.url.split('?')[0];
  let json = null;
  try {
    json = bruto.length ? JSON.parse(bruto) : null;
  } catch {}
  const api = caminho.endsWith('/messages') ? 'anthropic' : caminho.endsWith('/responses') ? 'responses'
    : caminho.endsWith('/chat/completions') ? 'chat' : null;
  const lista = api && json ? mensagens(api, json) : [];
  const ultima = lista.at(-1);
  const usuario = lista.filter((m) => m.papel === 'user');
  return {
    n,
    metodo: req.method,
    caminho: req.url,
    cabecalhos: req.headers,
    corpo: bruto,
    json,
    api,
    mensagens: lista,
    ferramentas: api && json ? nomesDasFerramentas(api, json) : [],
    /** The text parts of every user message, in order: what was typed arrives as one of them. */
    textosDoUsuario: usuario.flatMap((m) => m.partes ?? []),
    /** The text of the latest user message (not a tool result). */
    ultimoDoUsuario: usuario.at(-1)?.texto ?? '',
    /** The tool results that came back since the model's last answer. */
    resultados: ultima?.resultado ? lista.slice(lista.findLastIndex((m) => !m.resultado) + 1).map((m) => m.texto) : [],
  };
}

// --- Answers in each API's streamed form ---------------------------------

const sse = (evento, dados) => `event: ${evento}\ndata: ${JSON.stringify(dados)}\n\n`;

/** The shell tool the request offers, and the arguments that run `comando` with it. */
function chamadaDeShell(pedido, comando) {
  const nomes = pedido.ferramentas;
  const achar = (...opcoes) => opcoes.find((o) => nomes.includes(o));
  const nome = achar('Bash', 'bash', 'exec_command', 'shell_command', 'shell', 'local_shell', 'exec');
  if (!nome) throw new Error(`o pedido ${pedido.n} não oferece ferramenta de shell: ${nomes.join(', ')}`);
  // Codex's code mode: one freeform tool that runs a script, which calls the shell tool itself.
  if (nome === 'exec') {
    const script = `const r = await tools.exec_command({ cmd: ${JSON.stringify(comando)}, login: false });\n`
      + 'text(`exit ${r.exit_code ?? "?"}\\n${r.output}`);\n';
    return { nome, entrada: script, livre: true };
  }
  if (nome === 'shell' || nome === 'local_shell') return { nome, entrada: { command: ['bash', '-lc', comando] } };
  if (nome === 'exec_command') return { nome, entrada: { cmd: comando } };
  if (nome === 'shell_command') return { nome, entrada: { command: comando } };
  if (nome === 'bash') return { nome, entrada: { command: comando, description: 'Executa o comando pedido' } };
  return { nome, entrada: { command: comando, description: 'Executa o comando pedido' } };
}

function chamadasDa(pedido, resposta) {
  const chamadas = [];
  for (const comando of [resposta.shell ?? []].flat()) chamadas.push(chamadaDeShell(pedido, comando));
  for (const c of resposta.ferramentas ?? []) chamadas.push(c);
  return chamadas;
}

function anthropic(n, pedido, resposta, uso) {
  const modelo = pedido.json?.model ?? 'modelo';
  const chamadas = chamadasDa(pedido, resposta);
  const blocos = [];
  if (resposta.texto !== undefined) blocos.push({ type: 'text', text: resposta.texto });
  chamadas.forEach((c, i) => blocos.push({ type: 'tool_use', id: `toolu_${n}_${i}`, name: c.nome, input: c.entrada }));
  const usage = {
    input_tokens: uso.entrada,
    output_tokens: uso.saida,
    cache_creation_input_tokens: uso.cacheCriado,
    cache_read_input_tokens: uso.cacheLido,
  };
  const parada = chamadas.length ? 'tool_use' : 'end_turn';
  const id = idDaResposta(n, 'anthropic');
  if (!pedido.json?.stream) {
    return { tipo: 'application/json', corpo: JSON.stringify({ id, type: 'message', role: 'assistant', model: modelo,
      content: blocos, stop_reason: parada, stop_sequence: null, usage }) };
  }
  let corpo = sse('message_start', { type: 'message_start', message: { id, type: 'message', role: 'assistant',
    model: modelo, content: [], stop_reason: null, stop_sequence: null, usage: { ...usage, output_tokens: 1 } } });
  blocos.forEach((b, index) => {
    if (b.type === 'text') {
      corpo += sse('content_block_start', { type: 'content_block_start', index, content_block: { type: 'text', text: '' } });
      corpo += sse('content_block_delta', { type: 'content_block_delta', index, delta: { type: 'text_delta', text: b.text } });
    } else {
      corpo += sse('content_block_start', { type: 'content_block_start', index,
        content_block: { type: 'tool_use', id: b.id, name: b.name, input: {} } });
      corpo += sse('content_block_delta', { type: 'content_block_delta', index,
        delta: { type: 'input_json_delta', partial_json: JSON.stringify(b.input) } });
    }
    corpo += sse('content_block_stop', { type: 'content_block_stop', index });
  });
  corpo += sse('message_delta', { type: 'message_delta', delta: { stop_reason: parada, stop_sequence: null },
    usage: { output_tokens: uso.saida } });
  corpo += sse('message_stop', { type: 'message_stop' });
  return { tipo: 'text/event-stream', corpo };
}

function responses(n, pedido, resposta, uso) {
  const chamadas = chamadasDa(pedido, resposta);
  const id = idDaResposta(n, 'responses');
  const modelo = pedido.json?.model ?? 'modelo';
  const itens = [];
  if (resposta.texto !== undefined) {
    itens.push({ type: 'message', id: `msg_${n}`, role: 'assistant', status: 'completed',
      content: [{ type: 'output_text', text: resposta.texto, annotations: [] }] });
  }
  chamadas.forEach((c, i) => itens.push(c.livre
    ? { type: 'custom_tool_call', id: `ctc_${n}_${i}`, call_id: `call_${n}_${i}`, name: c.nome, input: c.entrada, status: 'completed' }
    : { type: 'function_call', id: `fc_${n}_${i}`, call_id: `call_${n}_${i}`, name: c.nome, arguments: JSON.stringify(c.entrada),
      status: 'completed' }));
  const base = { id, object: 'response', created_at: 1_700_000_000 + n, model: modelo };
  let seq = 0;
  const evento = (tipo, dados) => sse(tipo, { type: tipo, sequence_number: seq++, ...dados });
  let corpo = evento('response.created', { response: { ...base, status: 'in_progress', output: [] } });
  itens.forEach((item, output_index) => {
    if (item.type === 'message') {
      corpo += evento('response.output_item.added', { output_index, item: { ...item, status: 'in_progress', content: [] } });
      corpo += evento('response.content_part.added', { output_index, item_id: item.id, content_index: 0,
        part: { type: 'output_text', text: '', annotations: [] } });
      corpo += evento('response.output_text.delta', { output_index, item_id: item.id, content_index: 0,
        delta: item.content[0].text });
      corpo += evento('response.output_text.done', { output_index, item_id: item.id, content_index: 0,
        text: item.content[0].text });
      corpo += evento('response.content_part.done', { output_index, item_id: item.id, content_index: 0, part: item.content[0] });
    } else if (item.type === 'custom_tool_call') {
      corpo += evento('response.output_item.added', { output_index, item: { ...item, input: '', status: 'in_progress' } });
      corpo += evento('response.custom_tool_call_input.delta', { output_index, item_id: item.id, delta: item.input });
      corpo += evento('response.custom_tool_call_input.done', { output_index, item_id: item.id, input: item.input });
    } else {
      corpo += evento('response.output_item.added', { output_index, item: { ...item, arguments: '', status: 'in_progress' } });
      corpo += evento('response.function_call_arguments.delta', { output_index, item_id: item.id, delta: item.arguments });
      corpo += evento('response.function_call_arguments.done', { output_index, item_id: item.id, arguments: item.arguments });
    }
    corpo += evento('response.output_item.done', { output_index, item });
  });
  const usage = {
    input_tokens: uso.entrada + uso.cacheLido,
    input_tokens_details: { cached_tokens: uso.cacheLido },
    output_tokens: uso.saida,
    output_tokens_details: { reasoning_tokens: 0 },
    total_tokens: uso.entrada + uso.cacheLido + uso.saida,
  };
  corpo += evento('response.completed', { response: { ...base, status: 'completed', output: itens, usage } });
  return { tipo: 'text/event-stream', corpo };
}

function chat(n, pedido, resposta, uso) {
  const chamadas = chamadasDa(pedido, resposta);
  const base = { id: idDaResposta(n, 'chat'), object: 'chat.completion.chunk', created: 1_700_000_000 + n,
    model: pedido.json?.model ?? 'modelo' };
  const usage = {
    prompt_tokens: uso.entrada + uso.cacheLido,
    completion_tokens: uso.saida,
    total_tokens: uso.entrada + uso.cacheLido + uso.saida,
    prompt_tokens_details: { cached_tokens: uso.cacheLido },
  };
  const pedaco = (delta, finish_reason = null) => `data: ${JSON.stringify({ ...base, choices: [{ index: 0, delta, finish_reason }] })}\n\n`;
  let corpo = pedaco({ role: 'assistant', content: '' });
  if (resposta.texto !== undefined) corpo += pedaco({ content: resposta.texto });
  chamadas.forEach((c, index) => {
    corpo += pedaco({ tool_calls: [{ index, id: `call_${n}_${index}`, type: 'function',
      function: { name: c.nome, arguments: JSON.stringify(c.entrada) } }] });
  });
  corpo += pedaco({}, chamadas.length ? 'tool_calls' : 'stop');
  corpo += `data: ${JSON.stringify({ ...base, choices: [], usage })}\n\n`;
  corpo += 'data: [DONE]\n\n';
  if (!pedido.json?.stream) {
    const message = { role: 'assistant', content: resposta.texto ?? null };
    if (chamadas.length) message.tool_calls = chamadas.map((c, index) => ({ id: `call_${n}_${index}`, type: 'function',
      function: { name: c.nome, arguments: JSON.stringify(c.entrada) } }));
    return { tipo: 'application/json', corpo: JSON.stringify({ ...base, object: 'chat.completion',
      choices: [{ index: 0, message, finish_reason: chamadas.length ? 'tool_calls' : 'stop' }], usage }) };
  }
  return { tipo: 'text/event-stream', corpo };
}

const MODELOS = ['claude-sonnet-4-5', 'claude-haiku-4-5', 'gpt-5-codex', 'modelo-de-teste'];

function listaDeModelos() {
  const data = MODELOS.map((id) => ({ id, type: 'model', object: 'model', display_name: id, created_at: '2025-01-01T00:00:00Z',
    created: 1_735_689_600, owned_by: 'morvik-teste' }));
  return JSON.stringify({ object: 'list', data, has_more: false, first_id: MODELOS[0], last_id: MODELOS.at(-1), models: [] });
}

/**
 * Starts the server on 127.0.0.1. `responder(pedido)` answers each model
 * request with {texto}, {shell: comando | [comandos]} (a call of the shell
 * tool the request offers) or {ferramentas: [{nome, entrada}]}, text and
 * calls together when both are given; it may return a promise. `registro`
 * names a file that gets one JSON line per request. Returns { url, porta,
 * pedidos, respostas, uso(filtro), parar }: `respostas` pairs each answered
 * model request with the answer and tokens it got, and its number `n`.
 */
export async function iniciarModelo({ responder, registro } = {}) {
  const pedidos = [];
  const respostas = [];
  let contadas = 0;
  const servidor = createServer((req, res) => {
    const partes = [];
    req.on('data', (p) => partes.push(p));
    req.on('end', async () => {
      const bruto = Buffer.concat(partes).toString('utf8');
      const pedido = pedidoDe(pedidos.length + 1, req, bruto);
      pedidos.push(pedido);
      if (registro) {
        // When it came, so a slow turn shows where its time went.
        appendFileSync(registro, `${JSON.stringify({ n: pedido.n, quando: new Date().toISOString(), metodo: pedido.metodo,
          caminho: pedido.caminho, cabecalhos: pedido.cabecalhos, corpo: bruto })}\n`);
      }
      try {
        const caminho = pedido.caminho.split('?')[0];
        if (caminho.endsWith('/count_tokens')) {
          res.writeHead(200, { 'content-type': 'application/json' });
          res.end(JSON.stringify({ input_tokens: 1000 }));
          return;
        }
        if (req.method === 'GET' && /\/models(\/[^/]+)?$/.test(caminho)) {
          res.writeHead(200, { 'content-type': 'application/json' });
          res.end(caminho.endsWith('/models') ? listaDeModelos()
            : JSON.stringify({ id: caminho.split('/').at(-1), type: 'model', object: 'model', display_name: 'modelo' }));
          return;
        }
        if (!pedido.api || req.method !== 'POST' || !pedido.json) {
          res.writeHead(404, { 'content-type': 'application/json' });
          res.end(JSON.stringify({ error: { type: 'not_found_error', message: `sem ${req.method} ${caminho} aqui` } }));
          return;
        }
        const resposta = (await responder?.(pedido)) ?? { texto: 'ok' };
        const n = ++contadas;
        const uso = usoDaResposta(n, pedido.api);
        const feita = { anthropic, responses, chat }[pedido.api](n, pedido, resposta, uso);
        respostas.push({ n, pedido, resposta, uso, quando: Date.now() });
        res.writeHead(200, { 'content-type': feita.tipo, 'request-id': `req_${n}`, 'x-request-id': `req_${n}` });
        res.end(feita.corpo);
      } catch (erro) {
        res.writeHead(500, { 'content-type': 'application/json' });
        res.end(JSON.stringify({ error: { type: 'api_error', message: String(erro?.stack ?? erro) } }));
      }
    });
  });
  await new Promise((pronto) => servidor.listen(0, '127.0.0.1', pronto));
  const { port } = servidor.address();
  return {
    url: `http://127.0.0.1:${port}`,
    porta: port,
    pedidos,
    respostas,
    /** The tokens reported in the answers `filtro` keeps, summed. */
    uso: (filtro = () => true) => respostas.filter(filtro).map((r) => r.uso).reduce(somar, USO_ZERO),
    parar: () => new Promise((fim) => {
      servidor.closeAllConnections();
      servidor.close(() => fim());
    }),
  };
}

// The browser step of the fake agents: reads the browser servers from the
// agent's own wiring (Claude Code's --mcp-config file, Codex's
// `-c mcp_servers.*` overrides, OpenCode's OPENCODE_CONFIG file), starts each
// over stdio as the agent would, opens MORVIK_NAVEGADOR_URL and prints
// "<server>: <page title>". Usage: node cliente.mjs <kind> <agent args...>
import { readFileSync } from 'node:fs';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const [kind, ...args] = process.argv.slice(2);
const url = process.env.MORVIK_NAVEGADOR_URL;
const own = (name) => name.startsWith('morvik-') && name !== 'morvik-missao';

function after(flag) {
  const found = [];
  args.forEach((a, i) => {
    if (a === flag && i + 1 < args.length) found.push(args[i + 1]);
  });
  return found;
}

/** name -> { command, args } */
function servers() {
  const out = {};
  if (kind === 'claude') {
    for (const file of after('--mcp-config')) {
      for (const [name, s] of Object.entries(JSON.parse(readFileSync(file, 'utf8')).mcpServers ?? {})) {
        if (own(name)) out[name] = { command: s.command, args: s.args ?? [] };
      }
    }
  } else if (kind === 'codex') {
    for (const override of after('-c')) {
      const m = /^mcp_servers\.([^.]+)\.(command|args)=(.*)$/s.exec(override);
      if (!m || !own(m[1])) continue;
      out[m[1]] ??= { command: '', args: [] };
      out[m[1]][m[2]] = JSON.parse(m[3]);
    }
  } else if (kind === 'opencode') {
    const mcp = JSON.parse(readFileSync(process.env.OPENCODE_CONFIG, 'utf8')).mcp ?? {};
    for (const [name, s] of Object.entries(mcp)) {
      if (own(name)) out[name] = { command: s.command[0], args: s.command.slice(1) };
    }
  }
  return out;
}

async function title(name, server) {
  const client = new Client({ name: `fake-${kind}`, version: '1.0.0' });
  await client.connect(new StdioClientTransport({ ...server, env: process.env, stderr: 'ignore' }));
  try {
    const call = async (tool, params) => {
      const r = await client.callTool({ name: tool, arguments: params }, undefined, { timeout: 120000 });
      const text = (r.content ?? []).map((c) => c.text ?? '').join('\n');
      if (r.isError) throw new Error(`${tool}: ${text}`);
      return text;
    };
    if (name === 'morvik-playwright') {
      const text = await call('browser_navigate', { url });
      return /Page Title: (.*)/.exec(text)?.[1]?.trim() ?? text;
    }
    // The page list answered names each page "<title> (<address>)"; the new one is selected.
    const text = await call('new_page', { url });
    return /^\d+: (.*) \(.*\) \[selected\]$/m.exec(text)?.[1] ?? text;
  } finally {
    await client.close();
  }
}

const found = servers();
if (Object.keys(found).length === 0) console.log('browser: no server');
for (const [name, server] of Object.entries(found)) {
  try {
    console.log(`${name}: ${await title(name, server)}`);
  } catch (e) {
    console.log(`${name} failed: ${e.message.split('\n')[0]}`);
  }
}

// Starts the mission server exactly as a Claude Code configuration file names
// it ("mcpServers" → "morvik-missao": command, args, env) and prints the board
// that `quadro_ler` answers. Usage: node entry.mjs <pane>.missao.json
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const file = process.argv[2];
assert.ok(file, "usage: node entry.mjs <pane>.missao.json");
const server = JSON.parse(readFileSync(file, "utf8")).mcpServers["morvik-missao"];
assert.ok(server, "no morvik-missao entry");

// Only the entry's own variables and what a process needs to start.
const transport = new StdioClientTransport({
  command: server.command,
  args: server.args,
  env: { PATH: process.env.PATH ?? "", HOME: process.env.HOME ?? "", ...server.env },
  stderr: "inherit",
});
const client = new Client({ name: "morvik-entry-client", version: "1.0.0" });
await client.connect(transport);
const board = await client.callTool({ name: "quadro_ler", arguments: {} });
assert.equal(board.isError, undefined);
console.log(board.content[0].text);
await client.close();

// Connects the MCP TypeScript SDK's stdio client to `morvik --zd-mcp` for a
// mission task, lists the tools, writes the task's board line and reads the
// board back. Usage: node client.mjs <path of morvik>
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const exe = process.argv[2];
assert.ok(exe, "usage: node client.mjs <morvik>");

const project = mkdtempSync(join(tmpdir(), "morvik-mcp-client-"));
try {
  // Times ahead of the clock read as 0 s, however slowly this machine runs.
  const later = Math.floor(Date.now() / 1000) + 600;
  const mission = join(project, ".morvik", "missoes", "7");
  mkdirSync(mission, { recursive: true });
  writeFileSync(
    join(mission, "quadro.json"),
    JSON.stringify({
      missao: 7,
      atualizado_em: later,
      tarefas: [{ id: 3, titulo: "Build", estado: "trabalhando", desde: later, esperando_recurso: null }],
    }),
  );

  const transport = new StdioClientTransport({
    command: exe,
    args: ["--zd-mcp"],
    env: { ...process.env, MORVIK_PROJETO: project, MORVIK_MISSAO: "7", MORVIK_TAREFA: "3", MORVIK_IDIOMA: "en" },
    stderr: "inherit",
  });
  const client = new Client({ name: "morvik-test-client", version: "1.0.0" });
  await client.connect(transport);
  assert.equal(client.getServerVersion()?.name, "morvik-missao");

  const { tools } = await client.listTools();
  assert.deepEqual(
    tools.map((tool) => tool.name),
    ["quadro_ler", "quadro_escrever", "recursos"],
  );

  const written = await client.callTool({ name: "quadro_escrever", arguments: { texto: "  compiling\tthe core " } });
  assert.equal(written.isError, undefined);
  assert.deepEqual(written.content, [{ type: "text", text: "Line saved: compiling the core" }]);
  assert.equal(readFileSync(join(mission, "notas", "3.txt"), "utf8"), "compiling the core");

  const board = await client.callTool({ name: "quadro_ler", arguments: {} });
  assert.equal(board.isError, undefined);
  assert.equal(
    board.content[0].text,
    "Mission #7 board (updated 0 s ago)\n#3 Build · working for 0 s   ← you\n   \"compiling the core\"",
  );

  const refused = await client.callTool({ name: "quadro_escrever", arguments: {} });
  assert.equal(refused.isError, true);

  await client.close();
  console.log("mcp client: ok");
} finally {
  rmSync(project, { recursive: true, force: true });
}

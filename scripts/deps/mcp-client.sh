#!/usr/bin/env bash
# Installs the MCP client test's npm packages from package-lock.json, only when
# node_modules is missing or older than the lock file.
set -euo pipefail
client=$(cd "$(dirname "$0")/../../tests/mcp-client" && pwd)
marker="$client/node_modules/.package-lock.json"
if [ -f "$marker" ] && [ ! "$client/package-lock.json" -nt "$marker" ]; then
  exit 0
fi
echo "deps/mcp-client: npm ci"
cd "$client"
npm ci --no-audit --no-fund --loglevel=error

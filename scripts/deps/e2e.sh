#!/usr/bin/env bash
# Installs the end-to-end runner's npm packages (the WebDriver client) from
# its package-lock.json, only when node_modules is missing or older than it.
set -euo pipefail
e2e=$(cd "$(dirname "$0")/../../tests/e2e" && pwd)
marker="$e2e/node_modules/.package-lock.json"
if [ -f "$marker" ] && [ ! "$e2e/package-lock.json" -nt "$marker" ]; then
  exit 0
fi
echo "deps/e2e: npm ci"
cd "$e2e"
npm ci --no-audit --no-fund --loglevel=error

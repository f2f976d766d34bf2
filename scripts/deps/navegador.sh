#!/usr/bin/env bash
# Installs the pinned browser servers of the end-to-end check (tests/navegador)
# from package-lock.json, only when node_modules is missing or older than it.
set -euo pipefail
servers=$(cd "$(dirname "$0")/../../tests/navegador" && pwd)
marker="$servers/node_modules/.package-lock.json"
if [ -f "$marker" ] && [ ! "$servers/package-lock.json" -nt "$marker" ]; then
  exit 0
fi
echo "deps/navegador: npm ci"
cd "$servers"
npm ci --no-audit --no-fund --loglevel=error

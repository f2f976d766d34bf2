#!/usr/bin/env bash
# Installs the pinned coding agents of the end-to-end checks (tests/agentes-reais)
# from package-lock.json, only when node_modules is missing or older than it.
# They stay in that folder: the checks put its bin first on the path of the
# program under test, never on anyone's own.
set -euo pipefail
agents=$(cd "$(dirname "$0")/../../tests/agentes-reais" && pwd)
marker="$agents/node_modules/.package-lock.json"
if [ -f "$marker" ] && [ ! "$agents/package-lock.json" -nt "$marker" ]; then
  exit 0
fi
echo "deps/agentes-reais: npm ci"
cd "$agents"
npm ci --no-audit --no-fund --loglevel=error

#!/usr/bin/env bash
# Installs the web UI's npm packages from package-lock.json, only when
# node_modules is missing or older than the lock file.
set -euo pipefail
web=$(cd "$(dirname "$0")/../../web" && pwd)
marker="$web/node_modules/.package-lock.json"
if [ -f "$marker" ] && [ ! "$web/package-lock.json" -nt "$marker" ]; then
  exit 0
fi
echo "deps/web: npm ci"
cd "$web"
npm ci --no-audit --no-fund --loglevel=error

#!/usr/bin/env bash
# Installs the pinned usage reader the usage benchmark measures the ledger's
# first pass against (tests/ccusage), from package-lock.json, only when
# node_modules is missing or older than it.
set -euo pipefail
reader=$(cd "$(dirname "$0")/../../tests/ccusage" && pwd)
marker="$reader/node_modules/.package-lock.json"
if [ -f "$marker" ] && [ ! "$reader/package-lock.json" -nt "$marker" ]; then
  exit 0
fi
echo "deps/ccusage: npm ci"
cd "$reader"
npm ci --no-audit --no-fund --loglevel=error
# The package leaves its native program without the execute bit and sets it on
# first use through its node wrapper; the benchmark runs the program itself.
chmod +x node_modules/@ccusage/ccusage-linux-*/bin/ccusage

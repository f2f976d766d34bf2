#!/usr/bin/env bash
# The pinned usage reader the usage benchmark measures the ledger's first pass
# against.
set -euo pipefail
. "$(dirname "$0")/../lib/npm-ci.sh"
npm_ci_if_stale tests/ccusage
# The package leaves its native program without the execute bit and sets it on
# first use through its node wrapper; the benchmark runs the program itself.
chmod +x "$(dirname "$0")"/../../tests/ccusage/node_modules/@ccusage/ccusage-linux-*/bin/ccusage

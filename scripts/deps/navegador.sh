#!/usr/bin/env bash
# The pinned browser servers of the end-to-end check.
set -euo pipefail
. "$(dirname "$0")/../lib/npm-ci.sh"
npm_ci_if_stale tests/navegador

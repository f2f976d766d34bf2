#!/usr/bin/env bash
# The pinned coding agents of the end-to-end checks: the oldest releases we
# support and the newest we have proven. They stay in those folders: the
# checks put a set's bin first on the path of the program under test, never
# on anyone's own.
set -euo pipefail
. "$(dirname "$0")/../lib/npm-ci.sh"
npm_ci_if_stale tests/agentes-reais/antigos
npm_ci_if_stale tests/agentes-reais/novos

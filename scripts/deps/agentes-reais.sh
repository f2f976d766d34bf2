#!/usr/bin/env bash
# The pinned coding agents of the end-to-end checks. They stay in that folder:
# the checks put its bin first on the path of the program under test, never
# on anyone's own.
set -euo pipefail
. "$(dirname "$0")/../lib/npm-ci.sh"
npm_ci_if_stale tests/agentes-reais

#!/usr/bin/env bash
# The end-to-end runner's npm packages (the WebDriver client).
set -euo pipefail
. "$(dirname "$0")/../lib/npm-ci.sh"
npm_ci_if_stale tests/e2e

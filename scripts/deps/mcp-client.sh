#!/usr/bin/env bash
# The MCP client test's npm packages.
set -euo pipefail
. "$(dirname "$0")/../lib/npm-ci.sh"
npm_ci_if_stale tests/mcp-client

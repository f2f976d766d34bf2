# Sourced by the npm steps of scripts/deps: `npm_ci_if_stale <folder>` installs
# the folder's npm packages (relative to the checkout) from its
# package-lock.json, only when node_modules is missing or older than it.
npm_ci_if_stale() {
  local folder
  folder=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../$1" && pwd)
  local marker="$folder/node_modules/.package-lock.json"
  if [ -f "$marker" ] && [ ! "$folder/package-lock.json" -nt "$marker" ]; then
    return 0
  fi
  echo "deps/$(basename "$0" .sh): npm ci"
  (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error)
}

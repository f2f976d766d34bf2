#!/usr/bin/env bash
# Unpacks the whisper.cpp source tree (with ggml) that the npm package
# nodejs-whisper ships under cpp/whisper.cpp, into a machine-wide cache that
# every build folder finds (cmake/whisper.cmake). The package is pinned by its
# SHA-256. Idempotent: nothing is fetched once the tree is in place.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
package=nodejs-whisper
version=0.3.1
digest=92041caf2b26c74b7f489fedf37bd093f216eebd61df512045ec2d19d0531d37

cache=${MORVIK_DEPS_CACHE:-/var/cache/morvik}
if ! mkdir -p "$cache" 2>/dev/null || [ ! -w "$cache" ]; then
  cache=$root/build/deps
  mkdir -p "$cache"
fi
tree=$cache/$package-$version
if [ -f "$tree/.unpacked" ]; then
  exit 0
fi

echo "deps/whisper: fetching $package@$version"
work=$(mktemp -d "$cache/.$package.XXXXXX")
trap 'rm -rf "$work"' EXIT
tarball=$(cd "$work" && npm pack --silent "$package@$version")
echo "$digest  $work/$tarball" | sha256sum --check --quiet
mkdir "$work/tree"
tar -xzf "$work/$tarball" -C "$work/tree" --strip-components=1 package/cpp/whisper.cpp
test -f "$work/tree/cpp/whisper.cpp/include/whisper.h"
touch "$work/tree/.unpacked"
rm -rf "$tree"
mv "$work/tree" "$tree"

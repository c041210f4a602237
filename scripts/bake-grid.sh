#!/usr/bin/env bash
# Bakes one distance grid into a cache file beside the assets, unless the cache already holds
# the grid of the same mesh, options and baker sources (their hash is kept in OUT.key).
#   scripts/bake-grid.sh SONOTOUCH MESH OUT KEY_FILES... -- BAKE_OPTIONS...
set -euo pipefail
bake=$1 mesh=$2 out=$3
shift 3
keyfiles=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do keyfiles+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift
key=$( { sha256sum "$mesh" "${keyfiles[@]}" | cut -d' ' -f1; echo "$*"; } | sha256sum | cut -d' ' -f1)
if [ -f "$out" ] && [ -f "$out.key" ] && [ "$(cat "$out.key")" = "$key" ]; then
  touch "$out"
  exit 0
fi
mkdir -p "$(dirname "$out")"
tmp=$(mktemp "$out.XXXXXX")
trap 'rm -f "$tmp"' EXIT
"$bake" bake-sdf "$mesh" --out "$tmp" "$@" >/dev/null
mv "$tmp" "$out"
echo "$key" > "$out.key"

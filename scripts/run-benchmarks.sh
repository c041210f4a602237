#!/usr/bin/env bash
# Runs every benchmark executable of a build folder.
set -euo pipefail
dir=${1:-build-bench}
status=0
for b in "$dir"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true || status=1
done
exit $status

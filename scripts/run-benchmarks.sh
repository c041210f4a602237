#!/usr/bin/env bash
# Runs every benchmark executable of a build folder.
set -euo pipefail
dir=${1:-build-bench}
status=0
# bench_speed goes last: it ends with the table of every speed target beside its figure.
for b in "$dir"/bench/bench_*; do
  [ -x "$b" ] || continue
  [ "$(basename "$b")" = bench_speed ] && continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true || status=1
done
# How long report pages take to open in headless Chromium: the 600 s run bench_report left,
# and a 600 s run with every kind of trace column changing all the time.
if command -v node >/dev/null && command -v chromium >/dev/null && [ -d "$dir/bench/report-600s" ]; then
  echo "== report pages opened in chromium"
  node bench/report/OpenReport.mjs "$dir/bench/report-600s" || status=1
  node bench/report/OpenReport.mjs --synthetic 600 "$dir/bench/report-synthetic-600s" "$dir/sonotouch" || status=1
  # The same 600 s run's 3D view: the page open with it, and its playback.
  node bench/report/ViewPlayback.mjs "$dir/bench/report-600s" || status=1
fi
if [ -x "$dir/bench/bench_speed" ]; then
  echo "== bench_speed"
  "$dir/bench/bench_speed" --benchmark_counters_tabular=true || status=1
fi
exit $status

#!/usr/bin/env bash
# Runs each fuzzer for a bounded time on its committed seeds and dictionary, one at a time:
#   fuzz/run.sh BUILD SECONDS [HARNESS...]     (default: every harness)
# FUZZ_SEED=N repeats the same mutations run after run (CI); unset, each run draws its own.
# New inputs collect in BUILD/fuzz/corpus/<harness>/ (kept between runs, never committed).
# A crash, leak, undefined behaviour or escaping exception is saved in BUILD/fuzz/findings/
# and makes the run fail.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
seconds=$2
shift 2
harnesses=("$@")
[ ${#harnesses[@]} -gt 0 ] || harnesses=(scene motion grid features mesh motioncsv leap osc)
declare -A dict=([scene]=scene [motion]=motion [grid]=numbers [features]=numbers [mesh]=mesh [motioncsv]=numbers [leap]=motion [osc]=osc)

status=0
for h in "${harnesses[@]}"; do
  [ -n "${dict[$h]:-}" ] || { echo "fuzz: no harness '$h'" >&2; exit 2; }
  work="$build/fuzz/corpus/$h"
  findings="$build/fuzz/findings"
  log="$build/fuzz/$h.log"
  mkdir -p "$work" "$findings"
  if LSAN_OPTIONS="suppressions=fuzz/lsan.supp print_suppressions=0" nice -n 10 "$build/fuzz/fuzz_$h" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 \
       -dict="fuzz/dict/${dict[$h]}.dict" -artifact_prefix="$findings/$h-" -print_final_stats=1 -seed="${FUZZ_SEED:-0}" \
       "$work" "fuzz/corpus/$h" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    echo "fuzz $h: ${runs:-?} executions in ${seconds} s (${rate:-?}/s), no finding"
  else
    echo "fuzz $h: FINDING (log $log, input in $findings/):" >&2
    grep -E -A30 "ERROR|runtime error|terminate called|uncaught|SUMMARY" "$log" | head -60 >&2 || tail -40 "$log" >&2
    status=1
  fi
done
exit $status

#!/usr/bin/env bash
# wasm-frame-cost.sh NATIVE_BUILD WASM_BUILD [CONDITION...]: the cost of one frame in the
# native program and in the WebAssembly module under node, each the difference of two whole
# runs (600 s and 1800 s of timeline at 90 fps, medians of 3 by farm-bench) over the 108 000
# frames between them, so that start-up (node, the module's compilation) drops out.
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:?native build folder}
wasm=${2:?wasm build folder}
shift 2
conditions=("$@")
[ ${#conditions[@]} -gt 0 ] || conditions=(Baseline_Cube Mesh_final_2)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
now=2026-01-02T03:04:05.678
median_wall() { awk '$1 == "A" && $2 == "wall" {print $5}'; }
printf '%-16s %12s %12s %8s %14s\n' condition "native us" "wasm us" ratio "wasm start s"
for c in "${conditions[@]}"; do
  declare -A wall=()
  for d in 600 1800; do
    wall[n$d]=$(farm-bench -n 3 --timeout 900 -- "$native/sonotouch" run "scenes/$c.json" --out "$out/n" --duration "$d" --now "$now" | median_wall)
    wall[w$d]=$(farm-bench -n 3 --timeout 900 -- node "$wasm/sonotouch.js" run "scenes/$c.json" --out "$out/w" --duration "$d" --now "$now" | median_wall)
  done
  awk -v c="$c" -v n6="${wall[n600]}" -v n18="${wall[n1800]}" -v w6="${wall[w600]}" -v w18="${wall[w1800]}" 'BEGIN {
    frames = (1800 - 600) * 90
    n = (n18 - n6) / frames * 1e6; w = (w18 - w6) / frames * 1e6
    printf "%-16s %12.2f %12.2f %8.2f %14.3f\n", c, n, w, w / n, w6 - 600 * 90 * w / 1e6
  }'
  unset wall
done

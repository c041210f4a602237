#!/usr/bin/env bash
# wasm-check.sh NATIVE_BUILD WASM_BUILD [OUT]: runs every shipped scene (scenes/*.json and
# scenes/examples/*.json, each on its own motion, with one fixed --now) with the native program
# and with the WebAssembly module under node, and compares every output file byte for byte.
# run.json may differ only in what names the program and the folder: command[0] (the program
# as typed) and the --out folder in command. Exits 1 when anything else differs.
set -uo pipefail
cd "$(dirname "$0")/.."
native=${1:?native build folder}
wasm=${2:?wasm build folder}
out=${3:-$wasm/check}
# node names the module by its absolute path.
wasm_js=$(realpath "$wasm/sonotouch.js")
now=2026-01-02T03:04:05.678
# A path as a sed pattern between slashes.
Pattern() { printf '%s' "$1" | sed 's#[][/.*^$\\]#\\&#g'; }
rm -rf "$out"
mkdir -p "$out/native" "$out/wasm"
failed=0
scenes=0
for s in scenes/*.json scenes/examples/*.json; do
  n=$(echo "$s" | sed 's#scenes/##; s#/#_#g; s#\.json##')
  scenes=$((scenes + 1))
  "$native/sonotouch" run "$s" --out "$out/native/$n" --now "$now" >/dev/null 2>"$out/native/$n.stderr"
  nrc=$?
  node "$wasm/sonotouch.js" run "$s" --out "$out/wasm/$n" --now "$now" >/dev/null 2>"$out/wasm/$n.stderr"
  wrc=$?
  problems=()
  # Every shipped scene runs to its end: two builds failing alike prove nothing.
  [ "$nrc" = 0 ] && [ "$wrc" = 0 ] || problems+=("exit $nrc native, $wrc wasm")
  files=$( (cd "$out/native/$n" 2>/dev/null && ls; cd "$out/wasm/$n" 2>/dev/null && ls) | sort -u)
  for f in $files; do
    a="$out/native/$n/$f"
    b="$out/wasm/$n/$f"
    if [ ! -f "$a" ] || [ ! -f "$b" ]; then
      problems+=("$f in one build only")
    elif [ "$f" = run.json ]; then
      # The same manifest once the program's path and the output folder are named alike.
      # Only the command's first word: a motion made by import names its own program further on.
      if ! cmp -s <(sed "0,/\"$(Pattern "$native/sonotouch")\"/s//\"PROGRAM\"/; s#$out/native/#OUT/#" "$a") \
                  <(sed "0,/\"$(Pattern "$wasm_js")\"/s//\"PROGRAM\"/; s#$out/wasm/#OUT/#" "$b"); then
        problems+=("$f")
      fi
    elif ! cmp -s "$a" "$b"; then
      problems+=("$f")
    fi
  done
  # stderr names the folder it wrote.
  if ! cmp -s <(sed "s#$out/native/#OUT/#" "$out/native/$n.stderr") <(sed "s#$out/wasm/#OUT/#" "$out/wasm/$n.stderr"); then
    problems+=("stderr")
  fi
  if [ ${#problems[@]} -eq 0 ]; then
    echo "same  $n"
  else
    failed=$((failed + 1))
    (IFS=','; echo "DIFF  $n: ${problems[*]}")
  fi
done
echo "$((scenes - failed)) passed, $failed failed"
[ "$failed" = 0 ]

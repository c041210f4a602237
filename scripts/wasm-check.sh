#!/usr/bin/env bash
# wasm-check.sh NATIVE_BUILD WASM_BUILD [OUT]: runs every shipped scene (scenes/*.json and
# scenes/examples/*.json, each on its own motion, with one fixed --now) with the native program
# and with the WebAssembly module under node, and compares every output file byte for byte.
# run.json may differ only in what names the program and the folder: command[0] (the program
# as typed) and the --out folder in command. Then what the module leaves out (mesh import,
# the other commands, --report) must be refused with its message. Exits 1 when anything fails.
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

# What the module leaves out is refused as bad input, with the message the user needs.
check_refusal() { # name, expected exit, expected stderr, command...
  local name=$1 code=$2 message=$3
  shift 3
  scenes=$((scenes + 1))
  local got rc
  got=$("$@" 2>&1 >/dev/null)
  rc=$?
  if [ "$rc" = "$code" ] && [ "$got" = "$message" ]; then
    echo "same  $name"
  else
    failed=$((failed + 1))
    echo "DIFF  $name: exit $rc, \"$got\""
  fi
}
check_refusal "a mesh without a cached copy" 2 \
  "sonotouch: scenes/common/shapes/hammer.json: /objects/0/children/0/components/0/mesh: expected a readable mesh file (assets/hammer/hammer.obj: cannot load mesh: this build imports no mesh files, and the asset cache holds no copy of this one: make it with \`sonotouch cache-assets assets/hammer/hammer.obj --into DIR\` of the native build and give SONOTOUCH_ASSET_CACHE=DIR)" \
  env SONOTOUCH_ASSET_CACHE= node "$wasm/sonotouch.js" run scenes/Mesh_final_2.json --out "$out/wasm/refused"
check_refusal "a command left out" 2 "sonotouch: study: not in this build (WebAssembly): use the native build" \
  node "$wasm/sonotouch.js" study studies/none.json
check_refusal "--report" 2 \
  "sonotouch: --report: not in this build (WebAssembly): write the page with \`sonotouch report DIR\` of the native build" \
  node "$wasm/sonotouch.js" run scenes/Baseline_Cube.json --out "$out/wasm/refused" --report
echo "$((scenes - failed)) passed, $failed failed"
[ "$failed" = 0 ]

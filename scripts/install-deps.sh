#!/usr/bin/env bash
# Installs the Debian packages the build needs, then the chart libraries and three.js that
# report.html inlines (npm, exactly as package-lock.json pins them); does nothing when all are present.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libglm-dev nlohmann-json3-dev libcli11-dev
  libsndfile1-dev libassimp-dev libqhull-dev nettle-dev libxxhash-dev
  # float text where the standard library lacks it (the wasm build; the native tests hold
  # these to libstdc++'s results)
  libfmt-dev libfast-float-dev
  # musl's libm sources, which the build compiles into portable_math (the maths that gives the
  # same bits on every platform); the package ships them with its C library.
  emscripten
  # sonotouch live: the sound device (SDL2's audio; its dummy driver needs no sound card).
  libsdl2-dev
  # sonotouch live: OSC packets in from a tracker bridge and out to sound programs.
  liblo-dev
  # sonotouch live --view: HTTP and WebSocket (Boost.Beast, header-only, on Boost.Asio).
  libboost-dev
)
# npm fetches the chart libraries; a machine whose Node.js came from elsewhere keeps it.
command -v npm >/dev/null || packages+=(nodejs npm)
# make test: the report's page tests run in a headless browser.
# make test also runs docs/analysis.md's Python (pandas) and R examples on a demo run.
if [ "${WITH_BROWSER:-0}" = 1 ]; then
  packages+=(chromium python3-pandas r-base-core)
fi
# make test-slurm (CI): a single-node Slurm cluster for the study's job-array path. Daemons and
# their plugins that only that test needs, so a plain make test goes without them.
if [ "${WITH_SLURM:-0}" = 1 ]; then
  packages+=(slurmctld slurmd slurm-client munge)
fi
if [ "${WITH_BENCH_PEERS:-0}" = 1 ]; then
  packages+=(libembree-dev libbullet-dev libopenvdb-dev libboost-dev libsleef-dev)
fi
# make wasm: Debian's emscripten (above) compiles it; its JS passes need Debian's acorn. Qhull's
# and Nettle's sources come from Debian's source packages (scripts/wasm-sources.sh, after the
# install).
if [ "${WITH_WASM:-0}" = 1 ]; then
  packages+=(node-acorn)
fi
# make fuzz: clang with libFuzzer and the sanitizer runtimes (clang 14 lacks C++20 forms we use).
if [ "${WITH_FUZZ:-0}" = 1 ]; then
  packages+=(clang-16 libclang-rt-16-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}" >&2
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    sudo_cmd=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The chart libraries (vega, vega-lite, vega-embed, vega-interpreter) and three.js (the report's
# 3D view) at the lock file's versions and hashes; the build inlines their browser bundles into
# the report page. iwer, an emulated WebXR headset, is for the live page's browser test only.
# A copy of the lock file in
# node_modules/ marks an install that matches it, so an unchanged lock costs nothing.
stamp=node_modules/.sonotouch-package-lock.json
if ! cmp -s package-lock.json "$stamp"; then
  echo "installing the chart libraries (npm ci)" >&2
  npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi

if [ "${WITH_WASM:-0}" = 1 ]; then
  ./scripts/wasm-sources.sh
fi

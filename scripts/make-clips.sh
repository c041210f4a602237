#!/usr/bin/env bash
# Regenerates the committed sound clips in assets/audio/ with the make_clips tool.
# Usage: scripts/make-clips.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
cmake --build "$build" --target make_clips
mkdir -p "$root/assets/audio"
"$build/tools/clips/make_clips" "$root/assets/audio"

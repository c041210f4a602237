#!/usr/bin/env bash
# Regenerates every generated asset from a build folder: shape meshes, distance grids,
# sharp corner and edge texts, and the audio clips.
#   scripts/make-assets.sh BUILD_DIR     (BAKE_THREADS=N limits the baking threads)
set -euo pipefail
build=${1:?usage: make-assets.sh BUILD_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)
assets=$root/assets
shapes=$build/tools/shapes/make_shapes
threads=()
[ -n "${BAKE_THREADS:-}" ] && threads=(--threads "$BAKE_THREADS")

bake=$build/sonotouch
[ -x "$shapes" ] && [ -x "$bake" ] || { echo "build $build first (make build)" >&2; exit 1; }

"$shapes" "$assets"

# The bunny comes from the npm package "bunny" (vertex and face lists); without npm the
# committed OBJ stays as it is.
if command -v npm >/dev/null && command -v node >/dev/null; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  if (cd "$tmp" && npm install --silent --no-audit --no-fund bunny >/dev/null 2>&1); then
    (cd "$tmp" && node -e '
      const b = require("bunny");
      const lines = ["# raw Stanford bunny from the npm package bunny"];
      for (const p of b.positions) lines.push("v " + p.join(" "));
      for (const c of b.cells) lines.push("f " + c.map(i => i + 1).join(" "));
      process.stdout.write(lines.join("\n") + "\n");') > "$tmp/bunny_raw.obj"
    "$shapes" bunny "$tmp/bunny_raw.obj" "$assets/bunny/bunny.obj"
  else
    echo "npm install bunny failed: keeping the committed assets/bunny/bunny.obj" >&2
  fi
else
  echo "npm or node not found: keeping the committed assets/bunny/bunny.obj" >&2
fi

sdf() { "$bake" bake-sdf "$@" "${threads[@]}"; }
features() { "$bake" features "$1" --corners "$2" --edges "$3" "${@:4}"; }
# The last three lines of a grid are its half-extents.
half_extents() { tail -n 3 "$1" | tr '\n' ' '; }

a=$assets
# The unit cube gets a 2 cm margin to keep its 105^3-node grid at a few MB.
sdf "$a/cube/cube.obj" --out "$a/cube/cube_sdf.txt" --margin 0.02
features "$a/cube/cube.obj" "$a/cube/cube_corners.txt" "$a/cube/cube_edges.txt"

# The pyramid's corner text comes from make_shapes (apex first, then b0..b3); the extracted
# corners are the same points in vertex order, so they are not kept.
sdf "$a/pyramid/pyramid.obj" --out "$a/pyramid/pyramid_sdf.txt"
features "$a/pyramid/pyramid.obj" "${tmp:-/tmp}/pyramid_corners_unordered.txt" "$a/pyramid/pyramid_edges.txt"
rm -f "${tmp:-/tmp}/pyramid_corners_unordered.txt"

sdf "$a/hammer/hammer.obj" --out "$a/hammer/hammer_sdf.txt"
features "$a/hammer/hammer.obj" "$a/hammer/hammer_corners.txt" "$a/hammer/hammer_edges.txt"
# The collider conditions load with the x mirror alone: their texts store (-x, y, z).
"$shapes" x-mirror-features "$a/hammer/hammer.obj" "$a/hammer/hammer2_sharp_vertices.txt" "$a/hammer/hammer2_sharp_edges.txt"

# The region grids share the body grid's half-extents, so all four sample in one frame.
# Overlapping convex parts: inside distances measure to the union, not to a buried face.
sdf "$a/animal/animal.obj" --out "$a/animal/animal_sdf.txt" --union-of-convex-parts
read -r hx hy hz <<<"$(half_extents "$a/animal/animal_sdf.txt")"
for region in feet tail ears; do
  sdf "$a/animal/animal_$region.obj" --out "$a/animal/animal_${region}_sdf.txt" --half-extents "$hx" "$hy" "$hz"
done
features "$a/animal/animal.obj" "$a/animal/animal_corners.txt" "$a/animal/animal_edges.txt"

sdf "$a/bunny/bunny.obj" --out "$a/bunny/bunny_sdf.txt"
# A scan has no designed edges: at 30° its facet noise gives hundreds, at 60° the crisp ones stay.
features "$a/bunny/bunny.obj" "$a/bunny/bunny_corners.txt" "$a/bunny/bunny_edges.txt" --angle 60

"$root/scripts/make-clips.sh" "$build"

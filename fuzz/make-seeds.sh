#!/usr/bin/env bash
# Writes the seed corpora fuzz/corpus/<harness>/ from the shipped scenes, motions and assets,
# plus hand-written cases for the edges of each format. Large files are cut down: libFuzzer
# mutates up to the size of its largest seed, and a committed corpus stays small.
# Usage: fuzz/make-seeds.sh [BUILD]   (BUILD holds a built sonotouch for the small grids)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
c=fuzz/corpus
# Files are overwritten, never removed: the corpora also hold the reproducers of mended findings.
mkdir -p "$c"/{scene,motion,grid,features,mesh}

# --- scene: the shipped scenes and parts, then hand-written ones ---------------------------
cp scenes/Baseline_Cube.json "$c/scene/Baseline_Cube.json"
for f in scenes/common/*.json; do cp "$f" "$c/scene/common_$(basename "$f")"; done
cat > "$c/scene/mesh_collider_without_mesh.json" <<'JSON'
{"name": "NoMesh", "motion": "../motions/demo.json",
 "objects": [
  {"include": "common/hand_rig.json"},
  {"name": "Empty", "position": [0.45, 1.55, 0.85], "components": [
    {"type": "MeshCollider", "convex": true, "rigidbody": true}]},
  {"name": "Ball", "position": [0, 1.1, 0.4], "components": [
    {"type": "MeshFilter", "mesh": "sphere"},
    {"type": "MeshCollider", "convex": false, "isTrigger": true}]}
 ]}
JSON
cat > "$c/scene/float_limits.json" <<'JSON'
{"name": "Limits", "objects": [
  {"include": "common/hand_rig.json"},
  {"name": "Huge", "position": [3e38, 0, 0], "scale": [1e38, 1e38, 1e38], "components": [
    {"type": "MeshFilter", "mesh": "cube"},
    {"type": "MeshCollider", "isTrigger": true},
    {"type": "BoxCollider", "isTrigger": true, "size": [1e38, 1, 1]}]},
  {"name": "Far", "position": [-3.4e38, 3.4e38, 1e-45], "rotation": [1e30, -720, 45], "components": [
    {"type": "MeshFilter", "mesh": "capsule"},
    {"type": "MeshCollider", "convex": true, "isTrigger": true},
    {"type": "CapsuleCollider", "radius": 1e38, "height": -3e38, "direction": 2, "rigidbody": true}]},
  {"name": "Flat", "scale": [0, 1, 0], "rotation": [0.5, 0.5, 0.5, 0.5], "components": [
    {"type": "MeshFilter", "mesh": "cylinder"},
    {"type": "MeshCollider", "isTrigger": true},
    {"type": "SphereCollider", "radius": 3e38, "isTrigger": true}]}
 ]}
JSON
cat > "$c/scene/everything.json" <<'JSON'
{"name": "Everything", "description": "every component and top-level key",
 "motion": "../motions/touch.json",
 "variables": {"distance_l": 0.5, "distance_r": -1e-7},
 "materials": {"Shape": {"color": [1, 0.5, 0, 1]}},
 "physics": {"queriesHitTriggers": false},
 "objects": [
  {"include": "common/hand_rig.json"},
  {"include": "common/audio_sources.json"},
  {"name": "Cube", "position": [0, 1.1, 0.4], "rotation": [0, 45, 0], "scale": [0.2, 0.2, 0.2],
   "active": true, "layer": 2, "components": [
    {"type": "MeshFilter", "mesh": "../assets/hammer/hammer.obj"},
    {"type": "MeshRenderer", "material": "Shape", "enabled": false},
    {"type": "MeshCollider", "mesh": "../assets/pyramid/pyramid.obj", "convex": true},
    {"type": "SphereCollider", "center": [0, 0.1, 0], "radius": 0.4, "enabled": false},
    {"type": "TextLabel", "text": "a \"label\"\n"},
    {"type": "AudioSource", "clip": "tone:440:0.5", "volume": 1, "pitch": 2, "loop": true,
     "playOnAwake": true, "pan": -1},
    {"type": "AudioSource", "clip": "silence:0.01"},
    {"type": "Baseline_Cube"}],
   "children": [
    {"name": "Child", "active": false, "position": [1, 0, 0], "components": [
      {"type": "BoxCollider", "center": [0, 0, 0], "size": [1, 1, 1], "isTrigger": true}]}]}
 ]}
JSON

# --- motion: every shipped motion -----------------------------------------------------------
cp motions/*.json "$c/motion/"

# --- grid: small baked grids and the reader's edge cases --------------------------------------
for shape in cube pyramid hammer; do
  "$build/sonotouch" bake-sdf "assets/$shape/$shape.obj" --out "$c/grid/${shape}_2.txt" --half-extents 2 2 2 2>/dev/null
done
"$build/sonotouch" bake-sdf assets/pyramid/pyramid.obj --out "$c/grid/pyramid_flat.txt" --half-extents 4 1 3 2>/dev/null
head -c 2048 assets/bunny/bunny_sdf.txt > "$c/grid/bunny_head.txt"            # nodes without extents
tail -n 40 assets/animal/animal_sdf.txt > "$c/grid/animal_tail.txt"             # extents with too few nodes
printf '0\n0\n0\n' > "$c/grid/zero_extents.txt"
printf '1.5\r\n-2\r\n\r\n3e-2\r\n1,000.5\r\n0\r0\r0' > "$c/grid/line_ends.txt"
printf -- '-1\n1000001\nnan\n' > "$c/grid/bad_extents.txt"
printf '%s\n' 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 1 1 1 > "$c/grid/ones.txt"

# --- features: every shipped corner and edge text, and the extended form --------------------
for f in assets/*/*_corners.txt assets/*/*_edges.txt; do cp "$f" "$c/features/$(basename "$f")"; done
printf '0.5,-0.5,0.5\n0.5, 0.5,-0.5\n\n-1e38,3e38,1e-45\nx\nnotes follow: not numbers\n' > "$c/features/extended.txt"
printf '1 2 3 4 5\n1  2 3 4 5 6 7\r\n+1 -2 .5\n' > "$c/features/short_rows.txt"

# --- mesh: the first byte picks the format (0 OBJ, 1 STL, 2 PLY) -----------------------------
obj() { { printf '\0'; cat "$1"; } > "$c/mesh/$2"; }
for f in assets/cube/cube.obj assets/pyramid/pyramid.obj assets/hammer/hammer*.obj \
         assets/animal/animal_ears.obj assets/animal/animal_feet.obj assets/animal/animal_tail.obj; do
  obj "$f" "obj_$(basename "$f" .obj)"
done
{ printf '\0'; printf 'o quad\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 0 0 1\nvt 0 0\nf 1/1/1 2/1/1 3/1/1 4/1/1\nf -1 -2 -3\nl 1 2\np 3\n'; } > "$c/mesh/obj_polygon"
{ printf '\0'; printf 'v 1e39 0 0\nv 0 nan 0\nv 0 0 1\nv 3e38 3e38 3e38\nf 1 2 3\nf 2 3 4\nf 1 3 4\n'; } > "$c/mesh/obj_float_limits"
# A tetrahedron, the smallest closed mesh, in ASCII and binary STL and PLY.
tet_v=("0 0 0" "1 0 0" "0 1 0" "0 0 1")
tet_f=("0 2 1" "0 1 3" "0 3 2" "1 2 3")
{
  printf '\1solid tet\n'
  for f in "${tet_f[@]}"; do
    printf ' facet normal 0 0 0\n  outer loop\n'
    for i in $f; do printf '   vertex %s\n' "${tet_v[$i]}"; done
    printf '  endloop\n endfacet\n'
  done
  printf 'endsolid tet\n'
} > "$c/mesh/stl_ascii_tet"
# Binary STL: 80-byte header, count, then per facet a normal, three corners and two spare bytes.
f32() { case $1 in 0) printf '\x00\x00\x00\x00';; 1) printf '\x00\x00\x80\x3f';; esac; }
{
  printf '\1'
  printf 'binary tet%70s' ''
  printf '\x04\x00\x00\x00'
  for f in "${tet_f[@]}"; do
    f32 0; f32 0; f32 0
    for i in $f; do for x in ${tet_v[$i]}; do f32 "$x"; done; done
    printf '\x00\x00'
  done
} > "$c/mesh/stl_binary_tet"
{
  printf '\2ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n'
  printf 'element face 4\nproperty list uchar int vertex_indices\nend_header\n'
  for v in "${tet_v[@]}"; do printf '%s\n' "$v"; done
  for f in "${tet_f[@]}"; do printf '3 %s\n' "$f"; done
} > "$c/mesh/ply_ascii_tet"
{
  printf '\2ply\nformat binary_little_endian 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n'
  printf 'element face 4\nproperty list uchar int vertex_indices\nend_header\n'
  for v in "${tet_v[@]}"; do for x in $v; do f32 "$x"; done; done
  for f in "${tet_f[@]}"; do printf '\x03'; for i in $f; do printf "\\x0$i\\x00\\x00\\x00"; done; done
} > "$c/mesh/ply_binary_tet"

# --- osc: the datagrams of docs/live.md (a tracker frame, a key, nested and empty bundles) ---
mkdir -p "$c/osc"
python3 - "$c/osc" <<'PY'
import struct, sys
out = sys.argv[1]
def pad(b): return b + b'\0' * (4 - len(b) % 4)
def s(text): return pad(text.encode() + b'\0')
def message(address, tags, *args):
    body = b''
    for t, a in zip(tags, args):
        body += struct.pack('>i', a) if t == 'i' else struct.pack('>f', a) if t == 'f' else s(a)
    return s(address) + s(',' + tags) + body
def bundle(time, *elements):
    return s('#bundle') + struct.pack('>Q', time) + b''.join(struct.pack('>i', len(e)) + e for e in elements)
joints = [0.0, 1.1, 0.3, 0.0, 0.0, 0.0, 1.0] * 26
hand = lambda side: message('/sonotouch/hand/' + side, 'if' + 'f' * len(joints), 1, 0.9, *joints)
seeds = {
    'frame': bundle(1, hand('left'), hand('right')),
    'key': message('/sonotouch/key', 's', 'space'),
    'lost_hand': message('/sonotouch/hand/left', 'if', 0, 0.0),
    'nested': bundle(2, bundle(3, message('/sonotouch/key', 's', 'x')), hand('right')),
    'empty_bundle': bundle(1),
    'foreign': message('/other', 'ifs', 7, 0.5, 'text'),
}
for name, data in seeds.items():
    open(f'{out}/{name}', 'wb').write(data)
PY

du -sh "$c"

#pragma once

#include <string>

namespace sonotouch {

class Scene;

/// The scene's drawn shapes as binary glTF 2.0 (GLB: header, JSON chunk, BIN chunk, each
/// 4-byte aligned), for the 3D view: every object with a renderer and a mesh, and every
/// convex mesh collider's hull, under their ancestors, each node with its local position,
/// rotation and scale as they stand now. Each mesh is stored once however many objects draw
/// it; each material once however many renderers share it. Nodes carry the object's path as
/// trace.csv names it (`extras.path`), so a view colours them from the trace; a renderer
/// that is off has `extras.enabled` false; hull nodes have `extras.hull` true. Meshes have
/// positions and indices only: glTF readers then draw flat faces. The same scene gives the
/// same bytes.
std::string SceneGlb(const Scene& scene);

} // namespace sonotouch

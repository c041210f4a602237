#pragma once

#include <string>

namespace sonotouch {

class Scene;

/// The scene as it stands: objects with world and local transforms, components with their
/// settings and, under "state", their computed state (when they have any), shared values.
/// Written after scene start for checking a set-up.
std::string DumpSceneJson(const Scene& scene);

} // namespace sonotouch

#pragma once

#include <string>
#include <utility>
#include <vector>

namespace sonotouch {

class GameObject;
class Scene;

/// Object paths for trace columns: "/"-separated from the root; later objects sharing a
/// path get "#2", "#3", ... in creation order.
std::vector<std::pair<const GameObject*, std::string>> UniqueObjectPaths(const Scene& scene);

} // namespace sonotouch

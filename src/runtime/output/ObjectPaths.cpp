/*
 * Labels a scene's objects with their paths, numbering repeats. Names are assigned in ascending id
 * order, then listed in the order the scene visits its objects, so the two orders stay
 * independent.
 */
#include "runtime/output/ObjectPaths.h"

#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"

#include <algorithm>
#include <map>

namespace sonotouch {

std::vector<std::pair<const GameObject*, std::string>> UniqueObjectPaths(const Scene& scene) {
    std::vector<std::pair<const GameObject*, std::string>> out;
    std::vector<const GameObject*> objects;
    scene.ForEachObject([&](GameObject& o) { objects.push_back(&o); });
    // Suffixes follow creation order, whatever the tree order.
    std::vector<const GameObject*> byCreation = objects;
    std::sort(byCreation.begin(), byCreation.end(), [](auto* a, auto* b) { return a->id() < b->id(); });
    std::map<std::string, int> seen;
    std::map<const GameObject*, std::string> names;
    for (const GameObject* o : byCreation) {
        const std::string path = o->Path();
        // The count starts at 1 and the first holder keeps the bare path: three objects at "a/b"
        // become "a/b", "a/b#2" and "a/b#3".
        const int n = ++seen[path];
        names[o] = n == 1 ? path : path + "#" + std::to_string(n);
    }
    for (const GameObject* o : objects) out.emplace_back(o, names[o]);
    return out;
}

} // namespace sonotouch

#pragma once

#include <memory>
#include <string>

namespace sonotouch {

class Scene;

/// The scene as it stands: objects with world and local transforms, components with their
/// settings and, under "state", their computed state (when they have any), shared values.
/// Written after scene start for checking a set-up.
std::string DumpSceneJson(const Scene& scene);

/// The same dump in two steps: the snapshot reads the scene (main thread, after scene start);
/// the text, and the snapshot's end, may come later on another thread.
class SceneJsonSnapshot {
public:
    explicit SceneJsonSnapshot(const Scene& scene);
    ~SceneJsonSnapshot();
    SceneJsonSnapshot(const SceneJsonSnapshot&) = delete;
    SceneJsonSnapshot& operator=(const SceneJsonSnapshot&) = delete;
    std::string Text() const;

private:
    struct Dom;
    std::unique_ptr<Dom> m_dom;
};

} // namespace sonotouch

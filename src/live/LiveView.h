#pragma once

#include "live/ViewServer.h"
#include "runtime/records/ViewFrame.h"

#include <array>
#include <string>
#include <vector>

namespace sonotouch {

class HandSkeleton;
class Scene;

/// The files the live view serves before the scene is open: the page at "/", its scripts
/// (live.js, and the report's three.js and view3d.js) and /session.json, what the page learns
/// of the session (`sessionJson`: one JSON object).
std::vector<ViewServer::Options::File> LiveViewFiles(const std::string& sessionJson);

/// scene.glb of the open scene, as the live view serves it.
ViewServer::Options::File LiveSceneGlb(const Scene& scene);

/// Each frame's ViewFrame of a live scene: the hands as the run applies the motion (a hand is
/// left unless its hand component says right), the renderers' colours and on/off.
/// Main thread.
class LiveViewFrames {
public:
    explicit LiveViewFrames(Scene& scene);
    ViewFrame Frame(int frame, double time) const;

private:
    Scene* m_scene;
    std::array<HandSkeleton*, 2> m_skeletons{};
};

} // namespace sonotouch

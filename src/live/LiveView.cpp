/*
 * Supplies what the live view sends to the browser: fixed files first, then one state per frame.
 * LiveViewFiles needs no scene, while LiveSceneGlb and LiveViewFrames work on an open one.
 * LiveViewFrames looks up the hand skeletons once, and its Frame then reads their current state.
 */
#include "live/LiveView.h"

#include "live/LivePage.h"
#include "platform/hands/HandSkeleton.h"
#include "platform/hands/TrackedHand.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "report/PageAssets.h"
#include "runtime/records/SceneGlb.h"

namespace sonotouch {

namespace {

std::string LivePageFile(std::string_view name) {
    for (const PageAsset& a : LivePageFiles()) {
        if (name == a.name) return std::string(a.bytes);
    }
    throw std::logic_error("LivePageFile(): the build embedded no " + std::string(name));
}

} // namespace

std::vector<ViewServer::Options::File> LiveViewFiles(const std::string& sessionJson) {
    const std::string js = "text/javascript; charset=utf-8";
    return {
        {"/", "text/html; charset=utf-8", LivePageFile("live.html")},
        {"/live.js", js, LivePageFile("live.js")},
        {"/three.js", js, std::string(PageAssetBytes("three.js"))},
        {"/view3d.js", js, std::string(PageAssetBytes("view3d.js"))},
        {"/session.json", "application/json", sessionJson},
    };
}

ViewServer::Options::File LiveSceneGlb(const Scene& scene) { return {"/scene.glb", "model/gltf-binary", SceneGlb(scene)}; }

// Keeps plain pointers to the scene and its skeletons, so both must outlive this object; a
// skeleton added later is not seen.
LiveViewFrames::LiveViewFrames(Scene& scene) : m_scene(&scene) {
    scene.ForEachObject([&](GameObject& o) {
        auto* skeleton = o.GetComponent<HandSkeleton>();
        if (skeleton == nullptr) return;
        const auto* hand = o.GetComponent<TrackedHand>();
        const std::size_t side = hand != nullptr && hand->side == "right" ? 1 : 0;
        // The first skeleton found for a side stays; later ones for that side are ignored.
        if (m_skeletons[side] == nullptr) m_skeletons[side] = skeleton;
    });
}

ViewFrame LiveViewFrames::Frame(int frame, double time) const {
    ViewFrame view;
    view.frame = frame;
    view.time = time;
    for (std::size_t i = 0; i < 2; ++i) {
        // A side without a skeleton keeps ViewFrame's default hand.
        if (m_skeletons[i] != nullptr) view.hands[i] = ViewHandOf(*m_skeletons[i]);
    }
    AddRendererState(*m_scene, view);
    return view;
}

} // namespace sonotouch

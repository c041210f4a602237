#pragma once

#include "platform/hands/Bones.h"

#include <glm/glm.hpp>

#include <array>
#include <string>
#include <vector>

namespace sonotouch {

class HandSkeleton;
class Scene;

/// One bone capsule as the physics sees it: the core segment [a, b] in world metres and its
/// world radius.
struct ViewCapsule {
    glm::vec3 a{0.0f};
    glm::vec3 b{0.0f};
    float radius = 0.0f;
};

/// One hand as the 3D view draws it in one frame.
struct ViewHand {
    bool present = false;   ///< the scene has this hand
    bool tracked = false;   ///< it reports its bones
    bool confident = false; ///< it reports high confidence (drawn faded when not)
    std::array<ViewCapsule, kBoneCount> capsules{}; ///< in bone order
    /// The bones' world positions, metres, in bone order: what the capsule file keeps (each
    /// capsule follows from them by the hand model, ViewRecord::CapsuleRule).
    std::array<glm::vec3, kBoneCount> bones{};
    std::array<glm::vec3, kFingerCount> tips{};     ///< thumb … pinky
    int nearestTip = -1; ///< the fingertip nearest the shape, 0 thumb … 4 pinky; -1 unknown
};

/// An edge or corner cue that sounded in the frame, at the fingertip that set it off.
struct ViewCue {
    std::string kind; ///< "edge" or "corner"
    int hand = 0;     ///< 0 left, 1 right
    glm::vec3 at{0.0f};
};

/// What the 3D view shows of one frame (src/report/page/view3d.js draws it): the hands'
/// capsules and fingertips, the renderers' colours, the fingertip tones playing and the cues.
/// The run's capsule file (ViewRecord) is written from it, the live view sends its JSON.
struct ViewFrame {
    int frame = 0;
    double time = 0.0;
    std::array<ViewHand, 2> hands{}; ///< left, right
    /// Renderers by object path (as trace.csv names objects): material colour, and on/off.
    std::vector<std::pair<std::string, glm::vec4>> colours;
    std::vector<std::pair<std::string, bool>> enabled;
    /// Fingertips whose tone plays: "left.index", "right.thumb", ...
    std::vector<std::string> tones;
    std::vector<ViewCue> cues;
};

/// Names of the fingertips in ViewFrame order ("thumb" … "pinky") and of the hands.
inline constexpr const char* kViewTipNames[kFingerCount] = {"thumb", "index", "middle", "ring", "pinky"};
inline constexpr const char* kViewHandNames[2] = {"left", "right"};

/// `skeleton` as posed now: tracked and confidence, the bones' kept world positions, the
/// fingertips and, with `capsules`, each bone capsule's world segment. A hand that is not
/// tracked keeps where its bones and capsules were left.
ViewHand ViewHandOf(const HandSkeleton& skeleton, bool capsules = true);

/// The renderers' colours and on/off of `scene` as they stand, by object path.
void AddRendererState(const Scene& scene, ViewFrame& frame);

/// The frame as the view's plain object (one line of JSON): {"frame", "time", "hands": {"left":
/// {"tracked", "confident", "capsules": [ax, ay, az, bx, by, bz, r, ...], "tips": [[x, y, z] x5],
/// "nearestTip"}}, "colours": {path: [r, g, b, a]}, "enabled": {path: bool}, "tones": [...],
/// "cues": [{"kind", "hand": "left"|"right", "at": [x, y, z]}]}. A hand the scene lacks is left
/// out. Numbers are written so that a float reads back exactly; a non-finite one as null.
std::string ViewFrameJson(const ViewFrame& frame);

} // namespace sonotouch

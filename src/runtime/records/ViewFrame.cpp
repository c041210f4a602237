/*
 * Takes a snapshot of the hands and renderers and writes it as a single JSON object. ViewHandOf
 * copies one skeleton's state and AddRendererState appends the renderers' state; the frame number,
 * time, nearest tip, tones and cues are left for the caller to fill in. ViewFrameJson then builds
 * the text by hand, passing floats through Number and free text through String so that the result
 * stays valid JSON.
 */
#include "runtime/records/ViewFrame.h"

#include "core/BoneId.h"
#include "platform/hands/HandSkeleton.h"
#include "platform/scene/CapsuleCollider.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Renderer.h"
#include "platform/scene/Scene.h"
#include "runtime/output/DecimalText.h"
#include "runtime/output/ObjectPaths.h"

#include <cmath>

namespace sonotouch {

namespace {

void Number(std::string& out, float v) {
    // JSON has no NaN: a hand never placed has no position to give.
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    AppendNineDigits(out, v);
}

void Point(std::string& out, glm::vec3 p) {
    out += '[';
    for (int i = 0; i < 3; ++i) {
        if (i > 0) out += ',';
        Number(out, p[i]);
    }
    out += ']';
}

void String(std::string& out, const std::string& s) {
    out += '"';
    for (const char c : s) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the control
        // character test without this cast.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

} // namespace

ViewHand ViewHandOf(const HandSkeleton& skeleton, bool capsules) {
    ViewHand h;
    h.present = true;
    // A hand counts as tracked only when the skeleton has its full set of bones.
    h.tracked = skeleton.boneCount() == kBoneCount;
    h.confident = skeleton.IsDataHighConfidence();
    h.bones = skeleton.WorldBones();
    for (std::size_t t = 0; t < kFingertips.size(); ++t) h.tips[t] = h.bones[static_cast<std::size_t>(kFingertips[t])];
    // Without capsules the entries keep their zeros, and ViewFrameJson still writes them.
    if (!capsules) return h;
    const auto& own = skeleton.capsules();
    for (std::size_t i = 0; i < own.size(); ++i) {
        // A missing collider leaves zeros in its own slot, so later capsules keep their bone
        // index.
        if (own[i] == nullptr) continue;
        own[i]->WorldSegment(h.capsules[i].a, h.capsules[i].b, h.capsules[i].radius);
    }
    return h;
}

void AddRendererState(const Scene& scene, ViewFrame& frame) {
    // Entries are added without clearing the lists, so a second call on the same frame would
    // repeat every path.
    for (const auto& [object, path] : UniqueObjectPaths(scene)) {
        const auto* r = object->GetComponent<Renderer>();
        if (r == nullptr) continue;
        // A renderer without a material is reported as opaque white.
        frame.colours.emplace_back(path, r->material ? r->material->color : glm::vec4(1.0f));
        frame.enabled.emplace_back(path, r->enabled);
    }
}

std::string ViewFrameJson(const ViewFrame& f) {
    std::string out = "{\"frame\":";
    AppendInt(out, f.frame);
    out += ",\"time\":";
    Number(out, static_cast<float>(f.time));
    out += ",\"hands\":{";
    // The comma depends on whether a hand was already written, not on the side: with only the
    // right hand present there must be none in front of it.
    bool firstHand = true;
    for (std::size_t side = 0; side < 2; ++side) {
        const ViewHand& h = f.hands[side];
        if (!h.present) continue;
        if (!firstHand) out += ',';
        firstHand = false;
        out += '"';
        out += kViewHandNames[side];
        out += "\":{\"tracked\":";
        out += h.tracked ? "true" : "false";
        out += ",\"confident\":";
        out += h.confident ? "true" : "false";
        out += ",\"capsules\":[";
        for (std::size_t c = 0; c < h.capsules.size(); ++c) {
            const ViewCapsule& cap = h.capsules[c];
            if (c > 0) out += ',';
            // Capsules go into one flat array of seven numbers each, two points and a radius, so
            // capsule 2 starts at index 14. Each coordinate brings its own comma because the
            // radius always follows.
            for (const glm::vec3& p : {cap.a, cap.b}) {
                for (int i = 0; i < 3; ++i) {
                    Number(out, p[i]);
                    out += ',';
                }
            }
            Number(out, cap.radius);
        }
        out += "],\"tips\":[";
        for (std::size_t t = 0; t < h.tips.size(); ++t) {
            if (t > 0) out += ',';
            Point(out, h.tips[t]);
        }
        out += "],\"nearestTip\":";
        AppendInt(out, h.nearestTip);
        out += '}';
    }
    out += "},\"colours\":{";
    for (std::size_t i = 0; i < f.colours.size(); ++i) {
        if (i > 0) out += ',';
        String(out, f.colours[i].first);
        out += ":[";
        for (int c = 0; c < 4; ++c) {
            if (c > 0) out += ',';
            Number(out, f.colours[i].second[c]);
        }
        out += ']';
    }
    out += "},\"enabled\":{";
    for (std::size_t i = 0; i < f.enabled.size(); ++i) {
        if (i > 0) out += ',';
        String(out, f.enabled[i].first);
        out += f.enabled[i].second ? ":true" : ":false";
    }
    out += "},\"tones\":[";
    for (std::size_t i = 0; i < f.tones.size(); ++i) {
        if (i > 0) out += ',';
        String(out, f.tones[i]);
    }
    out += "],\"cues\":[";
    for (std::size_t i = 0; i < f.cues.size(); ++i) {
        const ViewCue& c = f.cues[i];
        if (i > 0) out += ',';
        out += "{\"kind\":";
        String(out, c.kind);
        out += ",\"hand\":";
        // Any value other than 1 is written as left, which also keeps the index within the two
        // names.
        String(out, kViewHandNames[c.hand == 1 ? 1 : 0]);
        out += ",\"at\":";
        Point(out, c.at);
        out += '}';
    }
    out += "]}";
    return out;
}

} // namespace sonotouch

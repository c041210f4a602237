#include "import/Importer.h"

#include "import/HandSynthesis.h"
#include "import/RecordingFormats.h"
#include "platform/base/Errors.h"
#include "platform/hands/Bones.h"
#include "platform/hands/HandPose.h"
#include "platform/hands/HandSkeleton.h"
#include "platform/scene/Collider.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Transform.h"
#include "runtime/motion/CsvReader.h"
#include "runtime/motion/MotionCsv.h"
#include "runtime/motion/PlausibleUnits.h"
#include "runtime/output/DecimalText.h"
#include "runtime/output/FileHash.h"
#include "runtime/scene/SceneLoader.h"
#include "runtime/session/Runner.h"
#include "platform/math/PortableMath.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>

namespace sonotouch {

namespace fs = std::filesystem;

namespace {

constexpr int kThumbTip = 19;
constexpr int kFingerTips[kFingerCount] = {19, 20, 21, 22, 23};

const char* UnitWord(double scale) {
    if (scale == 0.001) return "mm";
    if (scale == 0.01) return "cm";
    if (scale == 1.0) return "m";
    return nullptr;
}

} // namespace

void CompleteHands(RecordedFrame& frame, double unitScale) {
    const char* unitWord = UnitWord(unitScale) ? UnitWord(unitScale) : "its given unit";
    for (int side = 0; side < 2; ++side) {
        RecordedHand& h = frame.hands[static_cast<std::size_t>(side)];
        if (!h.present) continue;
        float extent = 0.0f;
        int firstGiven = -1;
        for (int b = 0; b < kBoneCount; ++b) {
            if (!h.given[static_cast<std::size_t>(b)]) continue;
            if (firstGiven < 0) firstGiven = b;
            extent = std::max(extent, glm::length(h.bones[static_cast<std::size_t>(b)] - h.bones[static_cast<std::size_t>(firstGiven)]));
        }
        for (int b = 0; b < kBoneCount; ++b) {
            if (!h.given[static_cast<std::size_t>(b)]) continue;
            // Sizes in the file's own numbers tell its unit best.
            if (auto wrong = ImplausiblePosition(h.bones[static_cast<std::size_t>(b)], static_cast<float>(extent / unitScale))) {
                throw InputError(h.where + ": " + BoneNames()[static_cast<std::size_t>(b)] + ": expected " + *wrong +
                                 " (--units says the file is in " + unitWord + ")");
            }
        }
        // Near the user, a unit mistake still shows in the hand's own size.
        if (auto wrong = ImplausibleHandSize(h.bones, h.given, unitScale)) {
            throw InputError(h.where + ": expected " + *wrong + " (--units says the file is in " + unitWord + ")");
        }
        if (std::all_of(h.given.begin(), h.given.end(), [](bool g) { return g; })) continue;
        std::optional<HandAxes> axes;
        if (h.direction && h.palmNormal) {
            axes = AxesFromPalm(*h.direction, *h.palmNormal);
        } else {
            axes = AxesFromJoints(side, h.bones, h.given);
        }
        if (!axes) throw InputError(h.where + ": expected a hand whose palm direction and normal are not zero nor parallel");
        h.bones = SynthesiseBones(side, h.bones, h.given, *axes, HandScale(side, h.bones, h.given));
        h.given.fill(true);
    }
}

namespace {

/// The bounds of every bone of every hand, grown frame by frame.
struct Workspace {
    glm::vec3 lo{std::numeric_limits<float>::max()};
    glm::vec3 hi{-std::numeric_limits<float>::max()};
    bool any = false;

    void Add(const RecordedFrame& frame) {
        for (const RecordedHand& h : frame.hands) {
            if (!h.present) continue;
            for (const glm::vec3& b : h.bones) {
                lo = glm::min(lo, b);
                hi = glm::max(hi, b);
            }
            any = true;
        }
    }
    std::optional<glm::vec3> Centre() const {
        if (!any) return std::nullopt;
        return (lo + hi) * 0.5f;
    }
};

/// What a recording's first bytes say it is, to name the format of a file given as another.
struct Looks {
    bool json = false;
    bool leap = false;          // JSON with "frames"
    bool csvMotion = false;     // the header of a CSV motion: imported already
    bool openXrColumns = false; // a header with wrist.x, not WebXR's
    bool webXrColumns = false;  // a header with WebXR's joint names (index-finger-tip.x)
    bool boneColumns = false;   // a header with Hand_WristRoot.x and confidence
};

Looks Sniff(const std::string& path) {
    Looks looks;
    std::error_code ec;
    // A directory or a missing file: the reader says so.
    if (!fs::is_regular_file(path, ec)) return looks;
    std::ifstream in(path, std::ios::binary);
    std::string head(std::size_t{1} << 16, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    std::string_view v = head;
    if (v.starts_with("\xEF\xBB\xBF")) v.remove_prefix(3);
    const std::size_t first = v.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return looks;
    if (v[first] == '{' || v[first] == '[') {
        looks.json = true;
        looks.leap = v.find("\"frames\"") != std::string_view::npos;
        return looks;
    }
    // The header: the first row, as the CSV readers take it from the start of the file.
    std::vector<std::string> header;
    try {
        const auto rows = CsvReader::FromText(path, std::string(head), {.comments = CsvReader::Comments::Anywhere});
        if (!rows->Next()) return looks;
        header.assign(rows->fields().begin(), rows->fields().end());
        looks.csvMotion = header == CsvMotionColumns();
    } catch (const InputError&) {
        return looks; // the reader of the format given says what is wrong
    }
    bool wrist = false, bone = false, confidence = false, webxr = false;
    for (const std::string& column : header) {
        wrist = wrist || column == "wrist.x";
        webxr = webxr || column == "index-finger-tip.x";
        bone = bone || column == "Hand_WristRoot.x";
        confidence = confidence || column == "confidence";
    }
    looks.openXrColumns = wrist && !webxr;
    looks.webXrColumns = webxr;
    looks.boneColumns = bone && confidence;
    return looks;
}

/// InputError when the file is plainly of another format than --format says, naming it.
void CheckFormatFits(const ImportOptions& o) {
    static constexpr const char* kNames[] = {"Leap JSON", "an OpenXR CSV", "a CSV of 24 bones per frame and hand", "a WebXR CSV"};
    const Looks looks = Sniff(o.input);
    const std::string given = kNames[static_cast<int>(o.format)];
    auto other = [&](RecordingFormat f) {
        throw InputError(o.input + ": looks like " + kNames[static_cast<int>(f)] + ", not " + given + ": use --format " +
                         std::string(FormatName(f)));
    };
    if (looks.csvMotion) {
        throw InputError(o.input + ": looks like a CSV motion, not " + given + ": it needs no import (sonotouch run --motion plays it)");
    }
    switch (o.format) {
    case RecordingFormat::Leap:
        if (looks.openXrColumns) other(RecordingFormat::OpenXr);
        if (looks.webXrColumns) other(RecordingFormat::WebXr);
        if (looks.boneColumns) other(RecordingFormat::BoneCsv);
        return;
    case RecordingFormat::OpenXr:
    case RecordingFormat::BoneCsv:
    case RecordingFormat::WebXr: {
        if (looks.leap) other(RecordingFormat::Leap);
        if (looks.json) throw InputError(o.input + ": looks like JSON, not " + given);
        const bool fits = o.format == RecordingFormat::OpenXr ? looks.openXrColumns
                          : o.format == RecordingFormat::WebXr ? looks.webXrColumns
                                                               : looks.boneColumns;
        if (!fits && looks.boneColumns) other(RecordingFormat::BoneCsv);
        if (!fits && looks.openXrColumns) other(RecordingFormat::OpenXr);
        if (!fits && looks.webXrColumns) other(RecordingFormat::WebXr);
        return;
    }
    }
}

void ReadRecording(const ImportOptions& o, double unitScale, const FrameSink& sink) {
    switch (o.format) {
    case RecordingFormat::Leap: ReadLeapRecording(o.input, static_cast<float>(unitScale), sink); return;
    case RecordingFormat::OpenXr: ReadOpenXrRecording(o.input, static_cast<float>(unitScale), sink); return;
    case RecordingFormat::BoneCsv: ReadBoneCsvRecording(o.input, static_cast<float>(unitScale), sink); return;
    case RecordingFormat::WebXr: ReadWebXrRecording(o.input, static_cast<float>(unitScale), sink); return;
    }
    throw std::logic_error("ReadRecording(): unknown format");
}

bool UnderHand(const GameObject& obj) {
    for (const Transform* t = &obj.transform(); t != nullptr; t = t->parent()) {
        if (t->gameObject().GetComponent<HandSkeleton>() != nullptr) return true;
    }
    return false;
}

/// The scene's shape: the first object with a collider that is not part of a hand.
std::pair<std::string, glm::vec3> SceneShape(const std::string& scenePath) {
    const LoadedScene loaded = LoadSceneFile(scenePath, DefaultRegistry(), nullptr);
    std::optional<std::pair<std::string, glm::vec3>> found;
    loaded.scene->ForEachObject([&](GameObject& obj) {
        if (found || UnderHand(obj)) return;
        for (const Collider* c : obj.GetComponents<Collider>()) {
            if (c->enabled && c->HasShape()) {
                found = std::make_pair(obj.name(), c->WorldBounds().center());
                return;
            }
        }
    });
    if (!found) throw InputError(scenePath + ": --place: expected a scene with a shape (an object with a collider, not a hand's)");
    return *found;
}

glm::vec3 Yawed(glm::vec3 p, double yawDegrees) {
    const double a = yawDegrees * std::numbers::pi / 180.0;
    const auto c = static_cast<float>(pmath::Cos(a));
    const auto s = static_cast<float>(pmath::Sin(a));
    // Yaw about +y as the motions' rotation does: +z turns toward +x.
    return {c * p.x + s * p.z, p.y, -s * p.x + c * p.z};
}

nlohmann::ordered_json Vec(glm::vec3 v) { return {v.x, v.y, v.z}; }

/// InputError for options that cannot work together or a recording that cannot be read twice.
void CheckOptions(const ImportOptions& o) {
    if (!IsCsvMotionPath(o.output)) throw InputError("--out: expected a motion file name ending in .csv (imported motions are CSV motions), got \"" + o.output + "\"");
    const int placements = (o.placeScene.empty() ? 0 : 1) + (o.placeAt ? 1 : 0) + (o.transform ? 1 : 0);
    if (placements > 1) throw InputError("--place, --place-at, --transform: expected at most one of them");
    if (!(o.minConfidence >= 0.0 && o.minConfidence <= 1.0)) throw InputError("--min-confidence: expected a number from 0 to 1");
    if (!(o.pinchDistance >= 0.0 && o.pinchDistance <= 1.0)) throw InputError("--pinch-distance: expected metres from 0 to 1");
    std::error_code ec;
    if (fs::exists(o.output, ec) && fs::exists(o.input, ec) && fs::equivalent(o.input, o.output, ec)) {
        throw InputError("--out: expected another file than the recording itself");
    }
    // Read twice and hashed: a pipe would give its bytes once.
    if (fs::exists(o.input, ec) && !fs::is_regular_file(o.input, ec) && !fs::is_directory(o.input, ec)) {
        throw InputError(o.input + ": expected a recording in a regular file (import reads it twice), not a pipe or device");
    }
}

/// What the first pass over the recording finds: it checks every frame, so that nothing is
/// written from a bad file.
struct Measured {
    long long frames = 0;
    double last = 0.0; // the last frame's time
    Workspace workspace;
};

Measured MeasureRecording(const ImportOptions& o, double unitScale) {
    Measured m;
    ReadRecording(o, unitScale, [&](RecordedFrame& frame) {
        CompleteHands(frame, unitScale);
        m.workspace.Add(frame);
        m.last = frame.t;
        ++m.frames;
    });
    if (m.frames < 2 || !(m.last > 0.0)) {
        throw InputError(o.input + ": expected at least two frames at different times, got " + std::to_string(m.frames) + " frames");
    }
    return m;
}

/// Where the recording goes, world = yaw · p + translation, into `summary`; how, as the import
/// record tells it.
nlohmann::ordered_json Place(const ImportOptions& o, const Workspace& workspace, ImportSummary& summary) {
    nlohmann::ordered_json placement;
    if (!o.placeScene.empty() || o.placeAt) {
        glm::vec3 target = o.placeAt.value_or(glm::vec3(0.0f));
        placement["mode"] = o.placeAt ? "point" : "scene";
        if (!o.placeScene.empty()) {
            const auto [name, centre] = SceneShape(o.placeScene);
            target = centre;
            summary.shape = name;
            placement["scene"] = fs::path(o.placeScene).lexically_normal().string();
            placement["shape"] = name;
        }
        const auto centre = workspace.Centre();
        if (!centre) throw InputError(o.input + ": --place: expected a recording with a hand in it (no frame holds one)");
        // Turned to face the target from the user at the origin, then centred on it.
        const double yaw = pmath::Hypot(target.x, target.z) > 1e-6 ? pmath::Atan2(target.x, target.z) * 180.0 / std::numbers::pi : 0.0;
        summary.yawDegrees = yaw;
        summary.translation = target - Yawed(*centre, yaw);
        placement["target"] = Vec(target);
        placement["workspaceCentre"] = Vec(*centre);
    } else if (o.transform) {
        placement["mode"] = "transform";
        summary.yawDegrees = o.transform->yawDegrees;
        summary.translation = o.transform->translation;
    } else {
        placement["mode"] = "none";
    }
    placement["yawDegrees"] = summary.yawDegrees;
    placement["translation"] = Vec(summary.translation);
    return placement;
}

/// How the motion was made, for its "# import:" line: program, command, source and options.
nlohmann::ordered_json ImportRecord(const ImportOptions& o, double unitScale, long long frames, const nlohmann::ordered_json& placement) {
    nlohmann::ordered_json record;
    record["program"] = std::string("sonotouch ") + ProgramVersion();
    record["command"] = o.command;
    record["source"] = {{"file", fs::path(o.input).lexically_normal().string()},
                        {"format", FormatName(o.format)},
                        {"sha256", Sha256OfFile(o.input)},
                        {"frames", frames}};
    nlohmann::ordered_json options;
    options["units"] = o.unitName.empty() ? (UnitWord(unitScale) ? UnitWord(unitScale) : "") : o.unitName;
    options["metresPerUnit"] = unitScale;
    options["minConfidence"] = o.minConfidence;
    options["pinchDistance"] = o.pinchDistance;
    options["placement"] = placement;
    if (o.smoothing) {
        options["smoothing"] = {{"filter", "one-euro"}, {"minCutoff", o.smoothing->minCutoff}, {"beta", o.smoothing->beta},
                                {"dCutoff", o.smoothing->dCutoff}};
    } else {
        options["smoothing"] = nullptr;
    }
    record["options"] = options;
    return record;
}

/// Moves every bone of the frame's hands by the placement; InputError for one carried off.
void PlaceFrame(RecordedFrame& frame, const ImportSummary& summary) {
    for (RecordedHand& h : frame.hands) {
        if (!h.present) continue;
        for (glm::vec3& b : h.bones) {
            b = Yawed(b, summary.yawDegrees) + summary.translation;
            // The motion must load: a placement may not carry the hands off.
            if (auto wrong = ImplausiblePosition(b)) {
                throw InputError(h.where + ": expected a placement that keeps every bone within " +
                                 FormatDecimal(kMaxHandDistance, 0) + " m of the user at the origin (placed, a bone lies at [" +
                                 FormatDecimal(b.x, 4) + ", " + FormatDecimal(b.y, 4) + ", " + FormatDecimal(b.z, 4) + "])");
            }
        }
    }
}

/// One filter per hand, bone and axis, in that order.
void SmoothFrame(RecordedFrame& frame, std::vector<OneEuroFilter>& filters) {
    for (std::size_t side = 0; side < 2; ++side) {
        RecordedHand& h = frame.hands[side];
        for (std::size_t i = 0; i < kBoneCount * 3; ++i) {
            OneEuroFilter& f = filters[side * kBoneCount * 3 + i];
            if (!h.present) {
                f.Reset(); // a gap: the hand comes back where it is, not where it was
                continue;
            }
            float& v = h.bones[i / 3][static_cast<int>(i % 3)];
            v = static_cast<float>(f.Filter(frame.t, v));
        }
    }
}

/// The motion's pose of a recorded hand: confident above the threshold, a finger pinching
/// while its tip is near the thumb's.
HandPose PoseOf(const RecordedHand& h, const ImportOptions& o) {
    HandPose pose;
    pose.initialised = h.present;
    pose.confident = h.present && h.confidence >= o.minConfidence;
    if (!h.present) return pose;
    pose.bones = h.bones;
    for (int f = 1; f < kFingerCount; ++f) {
        const glm::vec3 tip = h.bones[static_cast<std::size_t>(kFingerTips[f])];
        pose.pinch[static_cast<std::size_t>(f)] = glm::length(tip - h.bones[kThumbTip]) <= o.pinchDistance;
    }
    // The thumb pinches with any finger.
    pose.pinch[0] = std::any_of(pose.pinch.begin() + 1, pose.pinch.end(), [](bool p) { return p; });
    return pose;
}

/// The second pass: places, smooths and writes every frame, whole or not at all; counts the
/// hands' frames into `summary`.
void WriteMotion(const ImportOptions& o, double unitScale, const nlohmann::ordered_json& record, long long frames,
                 ImportSummary& summary) {
    CsvMotionWriter out(o.output);
    out.Comment("duration", FormatDecimal(summary.duration, 6));
    out.Comment("import", record.dump());
    std::vector<OneEuroFilter> filters;
    if (o.smoothing) filters.assign(2 * kBoneCount * 3, OneEuroFilter(*o.smoothing));
    long long written = 0;
    ReadRecording(o, unitScale, [&](RecordedFrame& frame) {
        CompleteHands(frame, unitScale);
        PlaceFrame(frame, summary);
        if (o.smoothing) SmoothFrame(frame, filters);
        for (int side = 0; side < 2; ++side) {
            const HandPose pose = PoseOf(frame.hands[static_cast<std::size_t>(side)], o);
            if (pose.initialised) ++summary.framesWithHand[static_cast<std::size_t>(side)];
            if (pose.confident) ++summary.framesConfident[static_cast<std::size_t>(side)];
            out.Hand(frame.t, side, pose);
        }
        ++written;
    });
    if (written != frames) {
        throw InputError(o.input + ": expected the same file on a second reading (" + std::to_string(frames) + " frames, then " +
                         std::to_string(written) + "): it changed while it was imported");
    }
    out.Close();
}

} // namespace

bool PlacementNeedsWorkspace(const ImportOptions& o) { return !o.placeScene.empty() || o.placeAt.has_value(); }

HandPlacement PlacementOf(const ImportOptions& o, std::optional<glm::vec3> workspaceCentre) {
    if (PlacementNeedsWorkspace(o) && !workspaceCentre) throw std::logic_error("PlacementOf(): --place needs the workspace's centre");
    Workspace w;
    if (workspaceCentre) {
        w.lo = w.hi = *workspaceCentre;
        w.any = true;
    }
    ImportSummary summary;
    HandPlacement out;
    out.record = Place(o, w, summary).dump();
    out.yawDegrees = summary.yawDegrees;
    out.translation = summary.translation;
    out.shape = summary.shape;
    return out;
}

std::optional<glm::vec3> WorkspaceCentre(const RecordedFrame& frame) {
    Workspace w;
    w.Add(frame);
    return w.Centre();
}

void PlaceHands(RecordedFrame& frame, const HandPlacement& placement) {
    ImportSummary summary;
    summary.yawDegrees = placement.yawDegrees;
    summary.translation = placement.translation;
    PlaceFrame(frame, summary);
}

HandPose PoseOfHand(const RecordedHand& hand, double minConfidence, double pinchDistance) {
    ImportOptions o;
    o.minConfidence = minConfidence;
    o.pinchDistance = pinchDistance;
    return PoseOf(hand, o);
}

std::string_view FormatName(RecordingFormat f) {
    switch (f) {
    case RecordingFormat::Leap: return "leap";
    case RecordingFormat::OpenXr: return "openxr";
    case RecordingFormat::BoneCsv: return "csv";
    case RecordingFormat::WebXr: return "webxr";
    }
    throw std::logic_error("FormatName(): unknown format");
}

ImportSummary ImportRecording(const ImportOptions& o) {
    CheckOptions(o);
    const double unitScale = o.unitScale ? *o.unitScale : (o.format == RecordingFormat::Leap ? 0.001 : 1.0);
    // Two passes over the recording, one frame held at a time: the first checks it whole
    // and measures it (frames, length, workspace), so that nothing is written from a bad
    // file; the second places, smooths and writes.
    CheckFormatFits(o);
    const Measured measured = MeasureRecording(o, unitScale);
    ImportSummary summary;
    const nlohmann::ordered_json placement = Place(o, measured.workspace, summary);
    const nlohmann::ordered_json record = ImportRecord(o, unitScale, measured.frames, placement);
    summary.frames = measured.frames;
    summary.duration = measured.last;
    WriteMotion(o, unitScale, record, measured.frames, summary);
    return summary;
}

} // namespace sonotouch

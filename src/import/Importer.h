#pragma once

#include "import/OneEuroFilter.h"
#include "import/Recording.h"
#include "platform/hands/HandPose.h"

#include <glm/glm.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonotouch {

enum class RecordingFormat { Leap, OpenXr, BoneCsv, WebXr };

/// "leap", "openxr", "csv", "webxr".
std::string_view FormatName(RecordingFormat f);

/// How `sonotouch import` turns a recording into a CSV motion (docs/import.md).
struct ImportOptions {
    std::string input;
    RecordingFormat format = RecordingFormat::Leap;
    std::string output; // a .csv motion
    /// Metres per unit of the file; default 0.001 for Leap (millimetres), else 1.
    std::optional<double> unitScale;
    std::string unitName; // as given ("mm"), for the record
    /// A hand whose confidence is below this is not confident.
    double minConfidence = 0.5;
    /// A finger pinches while its tip lies within this of the thumb tip (metres, after scaling).
    double pinchDistance = 0.02;
    /// Placement: centre the recording's workspace on the shape of this scene, or on a point;
    /// or move it by an explicit transform. At most one; none keeps the recording's own place.
    std::string placeScene;
    std::optional<glm::vec3> placeAt;
    struct Transform {
        glm::vec3 translation{0.0f};
        double yawDegrees = 0.0; // about +y, applied before the translation
    };
    std::optional<Transform> transform;
    std::optional<OneEuroFilter::Settings> smoothing;
    /// The command line, for the record in the motion.
    std::vector<std::string> command;
};

struct ImportSummary {
    long long frames = 0;
    double duration = 0.0;
    std::array<long long, 2> framesWithHand{};      // present
    std::array<long long, 2> framesConfident{};
    glm::vec3 translation{0.0f};
    double yawDegrees = 0.0;
    std::string shape; // the scene object the workspace was centred on
};

// The steps every frame goes through (docs/import.md), for a live hand source as for a file.

/// Checks the units of a frame's hands and makes up the bones the recording lacks (steps 1
/// and 2). InputError naming the hand's `where`.
void CompleteHands(RecordedFrame& frame, double unitScale);

/// Where the hands go: world = yaw about +y · p + translation (step 3).
struct HandPlacement {
    double yawDegrees = 0.0;
    glm::vec3 translation{0.0f};
    std::string shape; // the scene object centred on, for --place
    std::string record; // the placement as one JSON object, for the motion's import record
};

/// Whether the options' placement centres a workspace (--place, --place-at).
bool PlacementNeedsWorkspace(const ImportOptions& options);
/// The placement the options ask for; `workspaceCentre`, the centre of the box around every
/// bone, is needed when PlacementNeedsWorkspace. InputError for a --place scene without a shape.
HandPlacement PlacementOf(const ImportOptions& options, std::optional<glm::vec3> workspaceCentre);
/// The centre of the box around the bones of the frame's present hands; nothing without one.
std::optional<glm::vec3> WorkspaceCentre(const RecordedFrame& frame);
/// Places the present hands; InputError when a bone lands farther than 10 m from the origin.
void PlaceHands(RecordedFrame& frame, const HandPlacement& placement);
/// A complete, placed hand's pose: initialised when present, confident from its confidence,
/// pinching fingers by the tips' distance to the thumb tip (step 5).
HandPose PoseOfHand(const RecordedHand& hand, double minConfidence, double pinchDistance);

/// Reads the recording, makes up the missing bones, places, smooths and writes the motion
/// (written whole under another name first, so a failed import leaves no motion). InputError
/// for bad input (file, line or JSON path, what was expected); OutputError when the motion
/// cannot be written.
ImportSummary ImportRecording(const ImportOptions& options);

} // namespace sonotouch

#pragma once

#include "report/TraceDigest.h"

#include <string>

namespace sonotouch {

/// What the page's 3D view reads of a run folder: scene.glb and capsules.bin as the run wrote
/// them, or why the view is left out.
struct ViewFiles {
    bool present = false;
    std::string note; ///< why not, when not present
    std::string glb;
    std::string capsules;
};

/// scene.glb and capsules.bin of the run in `dir` whose first `frames` frames ran. A missing
/// file, or one not as the run writes it (capsules.bin: its header, whole records, one per
/// frame run), leaves the view out with a note that says so; the rest of the report stands.
ViewFiles ReadViewFiles(const std::string& dir, long long frames);

/// The trace's part of the view's frames, as JSON: each renderer's colour changes
/// ({"path", "changes": [[frame, r, g, b, a, on], ...]}) and each hand's tone sources' audible
/// spans ({"hand", "finger" (-1: the hand's nearest fingertip), "spans": [[begin, end], ...]}).
std::string ViewDataJson(const TraceDigest& trace);

} // namespace sonotouch

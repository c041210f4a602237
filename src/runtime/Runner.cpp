/*
 * Drives a scene run from opening the session through its frames to the final result, with an
 * optional progress bar, and lists the scene files with their descriptions.
 */
#include "runtime/Runner.h"

#include "runtime/RunSession.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace sonotouch {

namespace fs = std::filesystem;

namespace {

void DrawProgress(int frame, int frames) {
    const int width = 40;
    // Frame 45 of 90 fills 20 of 40 marks. The product is taken in long long so that a large frame
    // number cannot overflow, and a run without frames shows a full bar.
    const int filled = frames > 0 ? static_cast<int>(static_cast<long long>(frame) * width / frames) : width;
    // The precision prints the first `filled` marks and the padded empty string fills the rest, so
    // the literal must hold `width` marks.
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################", width - filled, "",
                 frames > 0 ? static_cast<int>(static_cast<long long>(frame) * 100 / frames) : 100);
    if (frame == frames) std::fprintf(stderr, "\n");
    std::fflush(stderr);
}

} // namespace

const char* ProgramVersion() { return SONOTOUCH_VERSION; }

RunResult RunScene(const RunOptions& options) {
    RunSession session(options);
    session.Open();
    // Drawn only on a terminal, since the bar redraws itself with carriage returns.
    const bool progress = options.progress && isatty(STDERR_FILENO) != 0;
    bool barOpen = false;
    while (!session.done()) {
        if (options.stop != nullptr) {
            // Looked at between frames, so a step under way finishes first; a value other than 0
            // is handed to the session as the signal.
            if (const int signal = options.stop->load(std::memory_order_relaxed); signal != 0) {
                session.Interrupt(signal);
                break;
            }
        }
        session.Step();
        const int k = session.frame();
        // Draws after frames 1, 65, 129 and so on, and after the last.
        if (progress && (k % 64 == 1 || k == session.frames())) {
            DrawProgress(k, session.frames());
            barOpen = k != session.frames();
        }
    }
    // Leaving the loop early can leave the bar in mid-line.
    if (barOpen) std::fputc('\n', stderr);
    return session.Finish();
}

std::vector<SceneListing> ListScenes() {
    std::vector<SceneListing> scenes;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(fs::path(DataDir()) / "scenes", ec)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
        SceneListing s{entry.path().stem().string(), ""};
        // Only the root's description: a listing should not load meshes and grids.
        std::ifstream in(entry.path(), std::ios::binary);
        // Without exceptions, broken JSON comes back as a discarded value, which is not an object
        // and gets the note below.
        const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
        if (j.is_object()) {
            if (auto it = j.find("description"); it != j.end() && it->is_string()) s.description = it->get<std::string>();
        } else {
            s.description = "(cannot read: not a JSON object)";
        }
        scenes.push_back(std::move(s));
    }
    // Directory order is unspecified.
    std::sort(scenes.begin(), scenes.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return scenes;
}

} // namespace sonotouch

/*
 * Drives one scene run from start to finish and turns the text a user gives for a scene into a
 * file path. RunScene owns a RunSession for the length of the call and steps it until every
 * planned frame ran or the stop flag holds a signal; both ways lead to Finish, whereas an
 * exception leaves the closing to the session's destructor. Listing, path lookup and name
 * suggestions all draw on the same sorted names from the data folder's scenes directory.
 */
#include "runtime/session/Runner.h"

#include "platform/base/Errors.h"
#include "runtime/session/NearestName.h"
#include "runtime/session/RunSession.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
// Under node, emscripten takes every standard stream for a terminal: node knows.
EM_JS(int, SonotouchStderrIsTty, (), { return require('tty').isatty(2) ? 1 : 0; });
#endif

namespace sonotouch {

namespace fs = std::filesystem;

namespace {

bool StderrIsTerminal() {
#if defined(__EMSCRIPTEN__)
    return SonotouchStderrIsTty() != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

// Redraws in place through the carriage return. Frame 45 of 90 fills 45 * 40 / 90 = 20 cells and
// shows 50%; with no frames planned the bar is full. The products are taken in 64 bits because
// frame * 100 would overflow an int in a long run.
void DrawProgress(int frame, int frames) {
    const int width = 40;
    const int filled = frames > 0 ? static_cast<int>(static_cast<long long>(frame) * width / frames) : width;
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
    const bool progress = options.progress && StderrIsTerminal();
    bool barOpen = false;
    while (!session.done()) {
        // Read between frames only, so a frame that has begun is always finished and recorded.
        // Relaxed order is enough, as nothing but the number itself is passed.
        if (options.stop != nullptr) {
            if (const int signal = options.stop->load(std::memory_order_relaxed); signal != 0) {
                session.Interrupt(signal);
                break;
            }
        }
        session.Step();
        const int k = session.frame();
        // k counts frames already run, so a run of 90 draws after frames 1, 65 and 90.
        if (progress && (k % 64 == 1 || k == session.frames())) {
            DrawProgress(k, session.frames());
            barOpen = k != session.frames();
        }
    }
    // The last frame's bar ends its own line; only a run stopped earlier still needs the newline.
    if (barOpen) std::fputc('\n', stderr);
    return session.Finish();
}

std::vector<std::string> ShippedSceneNames() {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(fs::path(DataDir()) / "scenes", ec)) {
        if (entry.is_regular_file(ec) && entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
    }
    // Directory iteration has no defined order.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<SceneListing> ListScenes() {
    std::vector<SceneListing> scenes;
    const fs::path folder = fs::path(DataDir()) / "scenes";
    for (const std::string& name : ShippedSceneNames()) {
        SceneListing s{name, ""};
        // Only the root's description: a listing should not load meshes and grids.
        std::ifstream in(folder / (name + ".json"), std::ios::binary);
        // Parsing without exceptions turns a missing or malformed file into a discarded value,
        // which is no object and so gets the placeholder description below.
        const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
        if (j.is_object()) {
            if (auto it = j.find("description"); it != j.end() && it->is_string()) s.description = it->get<std::string>();
        } else {
            s.description = "(cannot read: not a JSON object)";
        }
        scenes.push_back(std::move(s));
    }
    return scenes;
}

std::string ResolveScenePath(const std::string& text, const std::string& option) {
    const std::string prefix = option.empty() ? "" : option + ": ";
    if (text.empty()) throw InputError((option.empty() ? "scene" : option) + ": expected a scene file or a condition name, got \"\"");
    std::error_code ec;
    // A folder is no scene file: `run Baseline_Cube` beside an output folder of that name
    // still means the condition.
    if (fs::exists(text, ec) && !fs::is_directory(text, ec)) return text;
    const std::vector<std::string> names = ShippedSceneNames();
    if (std::find(names.begin(), names.end(), text) != names.end()) {
        return (fs::path(DataDir()) / "scenes" / (text + ".json")).string();
    }
    if (fs::exists(text, ec)) return text; // a folder: the loader says what it expected
    std::string message = prefix + text + ": neither a scene file nor a shipped condition";
    // scenes/Baseline_Cube.json given in another folder is most likely the shipped one.
    const fs::path path(text);
    // Only a ".json" ending is cut, so a dot inside a mistyped name stays part of what is
    // compared.
    const std::string stem = path.extension() == ".json" ? path.stem().string() : path.filename().string();
    if (const auto near = NearestName(stem, names)) {
        message += "; did you mean \"" + *near + "\"?";
    } else {
        message += " (sonotouch list names them)";
    }
    throw InputError(message);
}

} // namespace sonotouch

#pragma once

#include "import/Importer.h"
#include "live/UdpSocket.h"
#include "platform/scene/LocalDateTime.h"
#include "runtime/session/Runner.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sonotouch {

class AudioOut;
class LiveMotion;
class RunSession;

/// `sonotouch live` (docs/live.md).
struct LiveOptions {
    std::string scenePath;
    std::string outDir; // empty: out/<scene name>/
    int fps = 90;
    std::optional<double> duration; // default: the motion's length for motion:FILE, else until stopped
    std::uint64_t seed = 0;
    std::optional<LocalDateTime> now;
    /// "osc:[HOST:]PORT", "ws" (the live page's WebSocket: needs viewPort) or "motion:FILE".
    std::string hands = "osc:9000";
    /// The live view: the page served on this port (0: the system's choice), each frame
    /// streamed to it; none without.
    std::optional<int> viewPort;
    std::string viewHost = "127.0.0.1";
    /// How OSC joints become bones (units, confidence, pinch, placement), as import.
    ImportOptions mapping;
    std::chrono::nanoseconds handTimeout = std::chrono::milliseconds(100);
    /// An output device by name, "default", or "none".
    std::string audio = "default";
    /// The device buffer in sample frames: 256 is 5.8 ms.
    int bufferFrames = 256;
    std::optional<UdpEndpoint> oscOut;
    bool terminal = true; // keys from the terminal and the status line, where they are one
    std::vector<std::string> command;
    const std::atomic<int>* stop = nullptr;
    /// Called after each frame's Step (benchmarks, tests); main thread.
    std::function<void(RunSession&, LiveMotion&, AudioOut*)> afterStep;
    /// Called once the session is open, before its first frame (the OSC port then listens).
    std::function<void(const std::string& handSource)> opened;
    /// Called once the live view listens, with its address ("http://127.0.0.1:8080/").
    std::function<void(const std::string& url)> viewOpened;
};

struct LiveResult {
    RunResult run;
    long long lateFrames = 0;
    long long underruns = 0;
    bool audioLost = false;
};

/// Runs a live session: hands from the source, the frame loop paced by the sound device (or
/// the clock without one), the mix out, every output of `run` plus motion.csv. A stop signal
/// ends it after the frame that runs, as a complete session. InputError for bad options, a
/// port in use or a device that does not exist; OutputError as `run`.
LiveResult RunLive(const LiveOptions& options);

/// The command that replays a live session's folder: `sonotouch run SCENE --motion
/// DIR/motion.csv` with the fps, seed and local time it ran with.
std::string ReplayCommand(const std::string& scene, const std::string& outDir, int fps, std::uint64_t seed, const std::string& now);

} // namespace sonotouch

/*
 * Runs a scene live from tracked hands, or plays a recorded motion out as OSC hand frames in place
 * of a tracker. Both subcommands collect their numbers as text and store an action; the action
 * checks the options, calls installStop, and only then enters the call that runs until done or
 * stopped. The `stop` flag is shared with the caller, which sets it from outside. Bad options
 * leave as exceptions, while a finished live session supplies its own exit code.
 */
#include "LiveCommand.h"

#include "ImportCommand.h"
#include "OptionChecks.h"
#include "import/Importer.h"
#include "live/AudioOut.h"
#include "live/LiveSession.h"
#include "live/OscSender.h"
#include "platform/base/Errors.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <iostream>
#include <memory>

namespace sonotouch {

namespace {

// Takes only a whole number that uses up the entire text: "90.5" stops at the point and is
// refused. A number too large for long long comes back as an error code, and "-1" parses but fails
// a range that starts at 0.
long long ParseWhole(const std::string& option, const std::string& text, long long min, long long max) {
    long long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < min || v > max) {
        throw InputError(option + ": expected a whole number from " + std::to_string(min) + " to " + std::to_string(max) + ", got \"" + text + "\"");
    }
    return v;
}

// The same strict reading for seconds, both limits included; the finiteness test is what keeps NaN
// out, since it passes both comparisons.
double ParseSeconds(const std::string& option, const std::string& text, double min, double max) {
    double v = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || v < min || v > max) {
        // to_string gives "0.001000" for 0.001, and the first five characters leave "0.001". The
        // upper limit is printed as a whole number, 1e6 as "1000000".
        throw InputError(option + ": expected a number of seconds from " + std::to_string(min).substr(0, 5) + " to " +
                         std::to_string(static_cast<long long>(max)) + ", got \"" + text + "\"");
    }
    return v;
}

struct LiveArgs {
    LiveOptions options;
    // Numbers are kept as typed, and the defaults have the same form, so both take one path
    // through the parsers.
    std::string scene, fps = "90", duration, seed = "0", now, buffer = "256", oscOut, timeout = "0.1", view, viewHost = "127.0.0.1";
    MappingArgs mapping;
    bool listDevices = false;
};

struct SendArgs {
    std::string motion, to = "127.0.0.1:9000", rate = "90", duration;
};

} // namespace

void RegisterLiveCommands(CLI::App& app, std::function<int()>& action, const std::vector<std::string>& command,
                          const std::atomic<int>* stop, std::function<void()> installStop) {
    auto args = std::make_shared<LiveArgs>();
    auto* cmd = app.add_subcommand("live", "Run a condition live: tracked hands in, the mix out, the session recorded (docs/live.md)");
    // Not marked required, because --list-devices works without a scene; the action checks for it
    // instead.
    cmd->add_option("scene", args->scene, "Scene file, or the name of a shipped condition (sonotouch list)")
        ->type_name("FILE|CONDITION")
        ->check(NonEmpty("a scene file or a condition name"));
    cmd->add_option("--hands", args->options.hands, "osc:[HOST:]PORT (OSC from a tracker bridge; HOST default 127.0.0.1), ws (a headset through the live view's page; needs --view) or motion:FILE (default osc:9000)")
        ->type_name("SOURCE")
        ->check(NonEmpty("a hand source"));
    cmd->add_option("--audio", args->options.audio, "Output device (see --list-devices), default, or none")
        ->type_name("DEVICE|none")
        ->check(NonEmpty("a device name, default or none"));
    cmd->add_option("--buffer", args->buffer, "Device buffer in sample frames (default 256: 5.8 ms)")->type_name("INT in [32 - 441]");
    cmd->add_option("--osc-out", args->oscOut, "Send every frame's values and sources' states as OSC to HOST:PORT")
        ->type_name("HOST:PORT")
        ->check(NonEmpty("HOST:PORT"));
    // The pointer is kept for its count, which tells an option left out from one given an empty
    // value.
    auto* viewOption = cmd->add_option("--view", args->view, "Serve the live view on this port (0: any): the page, and each frame over a WebSocket")
                           ->type_name("PORT");
    cmd->add_option("--view-host", args->viewHost, "Address the live view listens on (default 127.0.0.1: this machine only)")
        ->type_name("HOST")
        ->check(NonEmpty("an address"));
    cmd->add_option("--out", args->options.outDir, "Output folder (default: out/<scene name>/)")->type_name("DIR")->check(NonEmpty("a folder path"));
    auto* durationOption = cmd->add_option("--duration", args->duration, "Seconds to run (default: until Ctrl-C; a motion's length for motion:FILE)")
                               ->type_name("FLOAT > 0");
    cmd->add_option("--fps", args->fps, "Frames per second (default 90)")->type_name("INT in [1 - 1000]");
    cmd->add_option("--seed", args->seed, "Seed of the global random generator (default 0)")->type_name("UINT");
    auto* nowOption = cmd->add_option("--now", args->now, "Local date and time the scene sees (default: the machine's clock)")
                          ->type_name("YYYY-MM-DDTHH:MM:SS[.mmm]");
    cmd->add_option("--timeout", args->timeout, "Seconds without data after which a hand is not confident (default 0.1)")
        ->type_name("FLOAT in [0.001 - 60]");
    AddMappingOptions(cmd, args->mapping, "the tracker's");
    cmd->add_flag("--list-devices", args->listDevices, "List the output devices and exit");
    // The option pointers and `cmd` belong to `app`, and `stop` to the caller; all of them must
    // outlive the action. The arguments are shared, so they last as long as it does.
    cmd->callback([&action, args, cmd, command, stop, installStop, durationOption, nowOption, viewOption] {
        action = [args, cmd, command, stop, installStop, durationOption, nowOption, viewOption] {
            // Comes before every other check, so no other option needs a usable value. Names go to
            // stdout and the driver to stderr, so piped output holds names only.
            if (args->listDevices) {
                for (const std::string& name : AudioOut::DeviceNames()) std::cout << name << "\n";
                std::cerr << "driver: " << AudioOut::DriverName() << "\n";
                return 0;
            }
            LiveOptions& o = args->options;
            if (args->scene.empty()) throw InputError("live: expected a scene (a file or a condition name)");
            o.scenePath = ResolveScenePath(args->scene);
            o.fps = static_cast<int>(ParseWhole("--fps", args->fps, 1, 1000));
            // ParseWhole works in signed numbers, so seeds end at 9223372036854775807, half of
            // what the unsigned field could hold.
            o.seed = static_cast<std::uint64_t>(ParseWhole("--seed", args->seed, 0, std::numeric_limits<long long>::max()));
            o.bufferFrames = static_cast<int>(ParseWhole("--buffer", args->buffer, 32, 441));
            // Left unset when not given, so that the session can tell "no limit asked for" from a
            // number.
            if (durationOption->count() > 0) o.duration = ParseSeconds("--duration", args->duration, 1e-3, 1e6);
            if (nowOption->count() > 0) o.now = LocalDateTime::Parse(args->now, "--now");
            // Fractional seconds become whole nanoseconds, with anything smaller cut off: 0.1
            // becomes 100000000.
            o.handTimeout = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::duration<double>(ParseSeconds("--timeout", args->timeout, 1e-3, 60)));
            if (cmd->count("--osc-out") > 0) o.oscOut = ParseUdpEndpoint(args->oscOut, "--osc-out");
            // Port 0 is allowed on purpose: it asks the system for any free port.
            if (viewOption->count() > 0) o.viewPort = static_cast<int>(ParseWhole("--view", args->view, 0, 65535));
            // Refused rather than ignored, since an address without a port would start no view.
            if (cmd->count("--view-host") > 0 && viewOption->count() == 0) throw InputError("--view-host: expected --view PORT with it");
            o.viewHost = args->viewHost;
            // Metres are the default for live data. This must precede ApplyMappingOptions, which
            // overwrites it only when --units is given; the other way round, --units would be
            // lost.
            o.mapping.unitScale = 1.0;
            ApplyMappingOptions(*cmd, args->mapping, o.mapping);
            o.command = command;
            o.stop = stop;
            // Called only once the options have passed, and right before the session, so an
            // interrupt during the checks keeps its earlier effect.
            installStop();
            const LiveResult r = RunLive(o);
            std::cerr << "wrote " << r.run.outDir << " (" << r.run.frames << " frames, " << r.lateFrames << " late, " << r.underruns
                      << " underruns" << (r.audioLost ? ", audio device lost" : "") << ")\n";
            // The session's own code, so a run that returned normally can still report something
            // other than 0.
            return r.run.exitCode;
        };
    });

    auto send = std::make_shared<SendArgs>();
    auto* sendCmd = app.add_subcommand("send-osc", "Play a motion as OSC hand frames, as a tracker bridge sends them (docs/live.md)");
    sendCmd->add_option("motion", send->motion, "Motion file")->required()->type_name("FILE")->check(NonEmpty("a motion file"));
    sendCmd->add_option("--to", send->to, "Where live listens (default 127.0.0.1:9000)")->type_name("HOST:PORT")->check(NonEmpty("HOST:PORT"));
    sendCmd->add_option("--rate", send->rate, "Tracker frames per second (default 90)")->type_name("INT in [1 - 1000]");
    auto* sendDuration = sendCmd->add_option("--duration", send->duration, "Seconds to send (default: the motion's length)")->type_name("FLOAT > 0");
    // Captures the duration option for its count, as the live command does; `stop` is again a
    // plain pointer that must outlive the action.
    sendCmd->callback([&action, send, sendDuration, stop, installStop] {
        action = [send, sendDuration, stop, installStop] {
            SendOscOptions o;
            o.motion = send->motion;
            o.to = ParseUdpEndpoint(send->to, "--to");
            o.rate = static_cast<int>(ParseWhole("--rate", send->rate, 1, 1000));
            if (sendDuration->count() > 0) o.duration = ParseSeconds("--duration", send->duration, 1e-3, 1e6);
            o.stop = stop;
            // As for live: after the checks and before the call that can last as long as the
            // motion.
            installStop();
            const long long sent = SendMotionAsOsc(o);
            std::cerr << "sent " << sent << " frames to " << o.to.ToString() << "\n";
            return 0;
        };
    });
}

} // namespace sonotouch

/*
 * Runs a live session from start to end: opens the hand source, view and audio device, wires them
 * into a RunSession through callbacks, and steps it frame by frame until it is done or stopped.
 * Each frame waits for the audio device's position, or for the steady clock when there is no
 * device, and then Step pulls hands and keys through LiveMotion. At the end the run's record
 * gathers the counts of every part, along with a command that replays the recording. Much of the
 * order here matters, because the callbacks hold references to locals that are filled in later.
 */
#include "live/LiveSession.h"

#include "live/AudioOut.h"
#include "live/LiveMotion.h"
#include "live/LiveView.h"
#include "live/MotionFeed.h"
#include "live/OscHands.h"
#include "live/OscOut.h"
#include "live/TerminalKeys.h"
#include "live/ViewServer.h"
#include "live/WsHands.h"
#include "platform/base/Errors.h"
#include "platform/scene/Scene.h"
#include "runtime/records/ViewFrame.h"
#include "runtime/session/RunSession.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

namespace sonotouch {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

/// The longest a live session runs without --duration: what a motion's times reach.
constexpr double kLongestSession = 1e6;

// Quotes a word for a POSIX shell, leaving plain ones bare. An inner quote closes the string, adds
// an escaped quote and reopens it, so it's becomes 'it'\''s'; an empty string becomes ''.
std::string Quote(const std::string& s) {
    if (!s.empty() && s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./:") == std::string::npos) {
        return s;
    }
    std::string q = "'";
    for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string Seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", s);
    return buf;
}

} // namespace

// Leaves out --fps at 90 and --seed at 0. With outDir out/a, 60 fps and seed 0 it names
// out/a/motion.csv, adds --fps 60 and writes to out/a-replay.
std::string ReplayCommand(const std::string& scene, const std::string& outDir, int fps, std::uint64_t seed, const std::string& now) {
    std::string c = "sonotouch run " + Quote(scene) + " --motion " + Quote((fs::path(outDir) / "motion.csv").string());
    if (fps != 90) c += " --fps " + std::to_string(fps);
    if (seed != 0) c += " --seed " + std::to_string(seed);
    return c + " --now " + now + " --out " + Quote(outDir + "-replay");
}

LiveResult RunLive(const LiveOptions& o) {
    // The hand source first: a port in use or a bad motion stops the session before anything.
    std::unique_ptr<HandFeed> feed;
    // Non-owning pointers to the concrete source, at most one of them set. Ownership moves through
    // `feed` into LiveMotion, so they are valid only while the session lives.
    OscHands* osc = nullptr;
    WsHands* ws = nullptr;
    double duration = o.duration.value_or(kLongestSession);
    if (o.hands.starts_with("osc:")) {
        OscHands::Options h;
        h.listen = ParseUdpEndpoint(o.hands.substr(4), "--hands: " + o.hands, true);
        h.mapping = o.mapping;
        h.timeout = o.handTimeout;
        h.fps = o.fps;
        auto hands = std::make_unique<OscHands>(h);
        osc = hands.get();
        feed = std::move(hands);
    } else if (o.hands == "ws") {
        if (!o.viewPort) throw InputError("--hands ws: expected --view PORT (the hands come over the live view's WebSocket)");
        WsHands::Options h;
        h.mapping = o.mapping;
        h.timeout = o.handTimeout;
        auto hands = std::make_unique<WsHands>(h);
        ws = hands.get();
        feed = std::move(hands);
    } else if (o.hands.starts_with("motion:") && o.hands.size() > 7) {
        auto motion = std::make_unique<MotionFeed>(o.hands.substr(7));
        // A motion file sets the session's length unless --duration does; the limit below then
        // applies to it too.
        if (!o.duration) duration = motion->duration();
        feed = std::move(motion);
    } else {
        throw InputError("--hands: expected osc:[HOST:]PORT, ws or motion:FILE, got \"" + o.hands + "\"");
    }
    // The view's port next, for the same reason; the page shows the scene once it is open.
    std::unique_ptr<ViewServer> view;
    if (o.viewPort) {
        ViewServer::Options v;
        v.host = o.viewHost;
        v.port = *o.viewPort;
        nlohmann::ordered_json page;
        page["scene"] = fs::path(o.scenePath).stem().string();
        // Only the part before the first colon reaches the page: "osc:9000" gives "osc", and a
        // motion's file path stays out.
        page["handSource"] = o.hands == "ws" ? "ws" : o.hands.substr(0, o.hands.find(':'));
        page["takesHands"] = ws != nullptr;
        page["fps"] = o.fps;
        v.files = LiveViewFiles(page.dump());
        if (ws != nullptr) v.onMessage = [ws](std::string_view text) { return ws->Handle(text); };
        view = std::make_unique<ViewServer>(std::move(v));
        // The url exists only once the server is constructed, so the source learns it afterwards.
        if (ws != nullptr) ws->SetUrl(view->url());
    }
    if (duration > kLongestSession) {
        throw InputError("--duration: expected at most 1000000 seconds for a live session (what its motion.csv holds)");
    }
    std::unique_ptr<AudioOut> device;
    if (o.audio != "none") device = std::make_unique<AudioOut>(o.audio, o.bufferFrames);

    RunOptions run;
    run.scenePath = o.scenePath;
    run.outDir = o.outDir;
    run.fps = o.fps;
    run.duration = duration;
    run.seed = o.seed;
    run.now = o.now;
    run.command = o.command;
    // Taken now because openMotion moves `feed` away, leaving it null.
    const std::string sourceName = feed->name();
    run.motionPath = sourceName;
    LiveMotion* motion = nullptr;
    RunSession* sessionPtr = nullptr;
    // Can run only once: a second call would find `feed` empty and LiveMotion would throw. The
    // path is a function because sessionPtr is set only after the session is constructed, and
    // LiveMotion asks for it at the first frame.
    run.openMotion = [&]() -> std::unique_ptr<MotionSource> {
        auto m = std::make_unique<LiveMotion>(std::move(feed), [&] { return (fs::path(sessionPtr->outDir()) / "motion.csv").string(); },
                                              o.fps, duration);
        motion = m.get();
        return m;
    };
    bool audioOn = device != nullptr;
    if (device) {
        run.audioTap = [&](std::span<const float> samples) {
            // Once the device is lost `audioOn` turns false and samples are no longer pushed,
            // while the session keeps running.
            if (audioOn) device->Push(samples);
        };
    }
    std::unique_ptr<OscOut> oscOut;
    std::optional<LiveViewFrames> viewFrames;
    // `oscOut` and `viewFrames` are captured by reference and still empty here; they are filled
    // after Open, since both need the loaded scene.
    run.afterFrame = [&](int frame, double time) {
        if (oscOut) oscOut->SendFrame(frame, time);
        // Made only while someone watches; the handoff never waits.
        if (view && viewFrames && view->watched()) view->Publish(ViewFrameJson(viewFrames->Frame(frame, time)));
    };
    long long lateFrames = 0;
    bool lost = false;
    std::string replay;
    run.manifestExtra = [&] {
        const int frames = sessionPtr->frame();
        // Closing comes first: it writes the final length and flushes the file, so the size read
        // below is the finished one. It throws if any write failed, so a broken recording does not
        // pass unnoticed.
        motion->Close(frames);
        nlohmann::ordered_json j;
        j["live"] = true;
        j["handSource"] = nlohmann::ordered_json::parse(motion->feed().RecordJson());
        if (device) {
            j["audioDevice"] = {{"name", device->deviceName()},
                                {"driver", AudioOut::DriverName()},
                                {"bufferFrames", device->bufferFrames()},
                                {"bufferSeconds", static_cast<double>(device->bufferFrames()) / 44100.0},
                                {"underruns", device->underruns()},
                                {"lateSamples", device->lateSamples()},
                                {"lost", lost}};
        } else {
            j["audioDevice"] = nullptr;
        }
        j["oscOut"] = oscOut ? nlohmann::ordered_json({{"to", oscOut->to().ToString()}, {"bundles", oscOut->sent()}, {"failed", oscOut->failed()}})
                             : nlohmann::ordered_json();
        j["view"] = view ? nlohmann::ordered_json::parse(view->RecordJson()) : nlohmann::ordered_json();
        j["lateFrames"] = lateFrames;
        j["refusedPoses"] = motion->refused();
        std::error_code ec;
        // The error code form avoids an exception; a size that cannot be read is recorded as 0.
        const auto bytes = fs::file_size(fs::path(sessionPtr->outDir()) / "motion.csv", ec);
        j["liveOutputs"] = nlohmann::ordered_json::array({{{"file", "motion.csv"}, {"bytes", ec ? 0 : static_cast<long long>(bytes)}}});
        j["replay"] = replay;
        return j.dump();
    };

    RunSession session(run);
    // The view's thread hands messages to the ws source, which the session owns: it stops first.
    struct StopView {
        ViewServer* server;
        // Declared after `session`, this is destroyed before it, also when an exception unwinds,
        // so no message can reach a source that is already gone.
        ~StopView() {
            if (server != nullptr) server->Stop();
        }
    } stopView{view.get()};
    // Must be set before the first frame, as the motion path and manifestExtra both go through it.
    sessionPtr = &session;
    session.Open();
    if (view) {
        view->Serve(LiveSceneGlb(session.scene()));
        viewFrames.emplace(session.scene());
        if (o.viewHost != "127.0.0.1" && o.viewHost != "localhost" && o.viewHost != "::1") {
            std::cerr << "sonotouch: the live view listens on " << o.viewHost << ":" << view->port()
                      << ", open to other machines (--view-host)\n";
        }
        std::cerr << "live view: " << view->url() << "\n";
        if (o.viewOpened) o.viewOpened(view->url());
    }
    if (o.oscOut) oscOut = std::make_unique<OscOut>(*o.oscOut, session.scene());
    // Built after Open, because it uses the session's own output folder and the scene's resolved
    // time. manifestExtra reads it by reference at the end.
    replay = ReplayCommand(o.scenePath, session.outDir(), o.fps, o.seed, session.scene().now().ToString());
    std::optional<TerminalKeys> keys;
    if (o.terminal) keys.emplace();
    // The status line redraws itself with escape codes, so it is shown only when stderr is a
    // terminal, not when it goes to a file.
    const bool status = o.terminal && ::isatty(STDERR_FILENO) != 0;
    if (o.opened) o.opened(sourceName);
    if (status) {
        std::cerr << "live: " << sourceName << " -> " << (device ? "audio \"" + device->deviceName() + "\"" : std::string("no audio"))
                  << "; Ctrl-C ends the session\n";
    }

    const Clock::time_point start = Clock::now();
    // Without a device (or once it is lost) the clock paces: frame k is due at origin + k / fps.
    Clock::time_point clockOrigin = start;
    Clock::time_point lastStatus{};
    Clock::time_point lastDrops = start;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / o.fps));
    // The frame's first sample at 44100 Hz, rounded down. At 90 fps frame 3 starts at 1470; at 48
    // fps it starts at 2756 (from 2756.25). Multiplying before dividing keeps the rounding from
    // adding up over frames.
    auto firstSample = [&](long long k) { return static_cast<std::uint64_t>(k * 44100LL / o.fps); };
    auto stopped = [&] { return o.stop != nullptr && o.stop->load(std::memory_order_relaxed) != 0; };

    while (!session.done() && !stopped()) {
        const int k = session.frame();
        if (audioOn && device->Lost()) {
            audioOn = false;
            lost = true;
            std::cerr << (status ? "\n" : "") << "sonotouch: audio device \"" << device->deviceName()
                      << "\" lost: the session goes on without sound, still recording\n";
            // Moves the origin back so that this frame is due right now. Losing the device at
            // frame 900 at 90 fps puts it about 10 s in the past, so pacing goes on without a
            // burst or a pause.
            clockOrigin = Clock::now() - period * k;
        }
        if (audioOn && k > 0) {
            // Due once the device's next two buffers reach the frame's first sample: one buffer
            // of margin against a late wake-up on a loaded machine.
            const std::uint64_t due = device->origin() + firstSample(k);
            const auto lead = 2 * static_cast<std::uint64_t>(device->bufferFrames());
            // Late means that the device has already passed the frame's first sample before the
            // frame is made.
            if (device->devicePosition() > due) ++lateFrames;
            // With 512-frame buffers the lead is 1024, so a frame due 1470 samples after the
            // origin is made once the device is 447 past it. A lost device also ends the wait,
            // since its position may no longer move; the next turn then switches to the clock.
            for (std::uint64_t at = device->devicePosition(); at + lead <= due && !stopped() && !device->Lost();
                 at = device->devicePosition()) {
                // Asleep until about when the device gets there, then a quarter millisecond at a time.
                const auto wait = std::chrono::duration<double>(static_cast<double>(due - (at + lead) + 1) / 44100.0) - 1ms;
                // The floor keeps a short or negative wait from becoming a busy loop.
                std::this_thread::sleep_for(std::max<Clock::duration>(250us, std::chrono::duration_cast<Clock::duration>(wait)));
            }
        } else if (!audioOn) {
            const Clock::time_point due = clockOrigin + period * k;
            const Clock::time_point now = Clock::now();
            // Without audio a frame counts as late only when it is more than a whole period
            // behind: at 90 fps, about 11 ms.
            if (now > due + period) ++lateFrames;
            while (Clock::now() < due && !stopped()) std::this_thread::sleep_until(std::min(due, Clock::now() + std::chrono::milliseconds(20)));
        }
        // A stop during the wait ends the session before another frame is made.
        if (stopped()) break;
        if (keys) {
            // Polled just before Step, so that a key pressed during the wait still lands in the
            // frame about to be made.
            for (std::string& key : keys->Poll()) motion->AddKey(std::move(key));
        }
        session.Step();
        if (o.afterStep) o.afterStep(session, *motion, audioOn ? device.get() : nullptr);

        const Clock::time_point now = Clock::now();
        if (now - lastDrops >= std::chrono::seconds(1)) {
            if (const std::string drops = motion->feed().DropsSince(); !drops.empty()) {
                // The escape code wipes the status line first, so the message does not run into
                // it; the next status draws it again.
                std::cerr << (status ? "\r\x1b[K" : "") << "sonotouch: " << drops << "\n";
            }
            lastDrops = now;
        }
        if (status && now - lastStatus >= std::chrono::milliseconds(250)) {
            lastStatus = now;
            auto tracking = [&](int side) {
                const HandPose& p = motion->last().hands[static_cast<std::size_t>(side)];
                // "lost" here is a hand with held bones but no confidence; "absent" has no bones
                // at all.
                return !p.initialised ? "absent" : p.confident ? "tracked" : "lost";
            };
            std::cerr << "\r\x1b[K" << Seconds(static_cast<double>(session.frame()) / o.fps) << " s  frame " << session.frame()
                      << "  left " << tracking(0) << "  right " << tracking(1) << "  late " << lateFrames << "  underruns "
                      << (device ? device->underruns() : 0) << std::flush;
        }
    }
    if (status) std::cerr << "\n";
    if (device) device->EndOfSession();
    // What reaches the port after the last frame is no part of the session: run.json's counts
    // then add up to the datagrams read.
    if (osc != nullptr) osc->Stop();
    // A session stopped before its planned length is ended at the current frame, so Finish treats
    // it as complete there.
    if (!session.done()) session.EndHere();
    LiveResult r;
    r.run = session.Finish();
    r.lateFrames = lateFrames;
    r.underruns = device ? device->underruns() : 0;
    r.audioLost = lost;
    if (osc != nullptr && osc->drops().Total() > 0) {
        std::cerr << "sonotouch: " << osc->drops().Total() << " OSC packets or messages dropped (see run.json handSource.dropped)\n";
    }
    if (ws != nullptr && ws->drops().Total() > 0) {
        std::cerr << "sonotouch: " << ws->drops().Total() << " WebSocket hand messages dropped (see run.json handSource.dropped)\n";
    }
    if (view && view->drops().Total() > 0) {
        std::cerr << "sonotouch: " << view->drops().Total() << " live view clients dropped (see run.json view.dropped)\n";
    }
    std::cerr << "replay: " << replay << "\n";
    return r;
}

} // namespace sonotouch

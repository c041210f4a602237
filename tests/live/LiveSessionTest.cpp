// Live sessions in real time, each a few seconds: OSC in and out, the replay of motion.csv,
// the hands' timeout, bad packets, stopping. No timing is asserted: what a frame took is read
// back from the outputs.
#include "live/LiveSession.h"

#include "live/Osc.h"
#include "live/OscHands.h"
#include "live/OscSender.h"
#include "live/StderrToFile.h"
#include "platform/base/Errors.h"
#include "platform/hands/HandModel.h"
#include "runtime/motion/MotionSource.h"
#include "runtime/session/Runner.h"
#include "TestSupport.h"
#include "WsTestClient.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

namespace sonotouch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// No sound card: SDL's dummy driver plays in real time into nothing.
const bool kDummyAudio = [] { return setenv("SDL_AUDIODRIVER", "dummy", 0) == 0; }();

// Live runs and their replays get this same fixed time, so the clock cannot make their outputs
// differ.
const LocalDateTime kNow = LocalDateTime::Parse("2026-01-02T03:04:05", "--now");

// A file that cannot be opened gives an empty string, just as an empty file does. Where the
// difference matters, the caller has to check that the file exists.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Split(const std::string& line, char sep = ',') {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, sep)) out.push_back(field);
    // getline yields nothing after a final separator, so the last empty field is added by hand:
    // "a,b," gives three fields, not two. Without it a row ending in an empty column would be
    // shorter than its header. An empty line gives no fields.
    if (!line.empty() && line.back() == sep) out.emplace_back();
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

int PortOf(const std::string& handSource) { return std::stoi(handSource.substr(handSource.rfind(':') + 1)); }

// Clears what an earlier run left but does not create the folder, so a test can tell from its
// existence whether a session wrote anything. The process id keeps test processes running side by
// side apart.
fs::path TempDir(const std::string& name) {
    const fs::path d = fs::path(::testing::TempDir()) / ("live_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(d);
    return d;
}

LiveOptions Options(const fs::path& out, double seconds) {
    LiveOptions o;
    o.scenePath = SONOTOUCH_SOURCE_DIR "/scenes/Baseline_Cube.json";
    o.outDir = out.string();
    o.duration = seconds;
    o.now = kNow;
    // Port 0 lets the system pick a free port, so sessions never collide on a fixed one. The port
    // really used comes back through the `opened` callback.
    o.hands = "osc:127.0.0.1:0";
    o.audio = "none";
    o.terminal = false;
    return o;
}

/// Runs the session; `send` runs on a thread of its own from the moment the port listens.
LiveResult RunWithSender(LiveOptions o, const std::function<void(UdpSocket& to)>& send) {
    // Declared outside the callback so that the thread outlives it. Its destructor joins on
    // return, after RunLive has finished, so `send` has ended by the time the caller gets the
    // result and the captured reference to it stays valid.
    std::jthread sender;
    o.opened = [&](const std::string& source) {
        // The port is worked out before the thread starts and captured by value, so the thread
        // does not depend on `source` after the callback returns.
        sender = std::jthread([port = PortOf(source), &send] {
            UdpSocket s = UdpSocket::SendTo({"127.0.0.1", port}, "test");
            send(s);
        });
    };
    return RunLive(o);
}

/// (initialised, confident) of one hand's rows in motion.csv, runs of equal values merged.
std::vector<std::string> TrackingRuns(const fs::path& motionCsv, const std::string& hand) {
    std::vector<std::string> runs;
    for (const std::string& line : Lines(ReadAll(motionCsv))) {
        const auto f = Split(line);
        // Rows of the other hand, key rows and rows with fewer than four fields are skipped; the
        // length test must come first because f[1] to f[3] are read after it.
        if (f.size() < 4 || f[1] != hand) continue;
        const std::string state = f[2] + f[3];
        // Only changes are kept: rows 00, 00, 11, 11, 10 become {"00", "11", "10"}. Tests can then
        // compare the order of states without depending on how many frames each one lasted.
        if (runs.empty() || runs.back() != state) runs.push_back(state);
    }
    return runs;
}

// Takes nothing from the live folder but motion.csv. Scene and time repeat those in Options, so a
// difference in the outputs comes from the recorded motion or from how it was run.
RunResult Replay(const fs::path& live, const fs::path& out) {
    RunOptions r;
    r.scenePath = SONOTOUCH_SOURCE_DIR "/scenes/Baseline_Cube.json";
    r.motionPath = (live / "motion.csv").string();
    r.outDir = out.string();
    r.now = kNow;
    return RunScene(r);
}

/// One session for several checks: the demo motion played as OSC by the sender into
/// Baseline_Cube with sound (the dummy driver) and OSC out, then replayed from motion.csv.
class OscSession : public ::testing::Test {
protected:
    // Static because the suite's set-up runs once for its tests, while each test gets a fixture
    // object of its own. The tests only read these values.
    static inline fs::path s_out, s_replay;
    static inline std::vector<std::vector<std::uint8_t>> s_bundles;
    static inline LiveResult s_result;

    static void SetUpTestSuite() {
        ASSERT_TRUE(kDummyAudio);
        s_out = TempDir("osc");
        s_replay = TempDir("osc_replay");
        // The collector is bound before the session starts, because its port has to go into the
        // options as the target for OSC out.
        UdpSocket collector = UdpSocket::Listen({"127.0.0.1", 0}, "test");
        // Until it is joined, this thread alone touches s_bundles, which is why no lock is needed.
        // The tests read the bundles after the join.
        std::jthread collecting([&](std::stop_token stop) {
            std::vector<std::uint8_t> buffer(65536);
            while (!stop.stop_requested()) {
                const long n = collector.Receive(buffer, 20);
                // Each datagram is copied at its own length, since the buffer is used again for
                // the next one. A result of zero or less adds nothing.
                if (n > 0) s_bundles.emplace_back(buffer.begin(), buffer.begin() + n);
            }
        });
        // 2.5 s at 90 frames a second is 225 frames, the count that the run.json test expects and
        // also the number of frames sent.
        LiveOptions o = Options(s_out, 2.5);
        o.audio = "default";
        o.oscOut = UdpEndpoint{"127.0.0.1", collector.port()};
        s_result = RunWithSender(o, [](UdpSocket& to) {
            // The demo from 0.9 s on: the left hand goes into the cube, so the enter sound plays.
            std::unique_ptr<MotionSource> m = OpenMotion(SONOTOUCH_SOURCE_DIR "/motions/demo.json", "test");
            OscWriter w;
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < 225; ++i) {
                // Each wake-up is reckoned from the start and not from the last send, so small
                // delays do not add up. A step of 11111 microseconds is close to 1/90 s, which
                // puts the last frame, i = 224, at about 2.49 s.
                std::this_thread::sleep_until(start + i * std::chrono::microseconds(11111));
                const double t = 0.9 + i / 90.0;
                // The time tags rise by one per frame, as a bundle older than the last would be
                // dropped. The space key goes out with frame 45 alone, half a second in.
                WriteTrackerFrame(w, 1000 + static_cast<std::uint64_t>(i), {m->Sample(0, t), m->Sample(1, t)}, i == 45 ? std::vector<std::string>{"space"} : std::vector<std::string>{});
                to.Send(w.packet());
            }
        });
        std::this_thread::sleep_for(100ms); // the last bundles on their way
        // The loop ends only on this request, so it has to precede the join. After the join
        // s_bundles no longer changes.
        collecting.request_stop();
        collecting.join();
        Replay(s_out, s_replay);
    }
    static void TearDownTestSuite() {
        fs::remove_all(s_out);
        fs::remove_all(s_replay);
    }
};

TEST_F(OscSession, ReplayingMotionCsvGivesTheSessionsOutputsByteForByte) {
    for (const char* file : {"trace.csv", "debug.log", "audio.wav", "hands.csv", "events.tsv", "trials.csv"}) {
        SCOPED_TRACE(file);
        const std::string live = ReadAll(s_out / file);
        // ReadAll cannot tell a missing file from an empty one, so the replay's file is checked
        // for existence apart from its contents.
        EXPECT_TRUE(fs::exists(s_replay / file));
        // Comparing inside EXPECT_TRUE keeps a failure from printing two whole files, among them a
        // WAV.
        EXPECT_TRUE(live == ReadAll(s_replay / file));
    }
    // The session did something worth replaying: the left hand was tracked and entered the cube.
    EXPECT_NE(ReadAll(s_out / "motion.csv").find(",left,1,1,"), std::string::npos);
    EXPECT_NE(ReadAll(s_out / "motion.csv").find(",key,space"), std::string::npos);
    EXPECT_NE(ReadAll(s_out / "trace.csv").find(",1,"), std::string::npos);
}

TEST_F(OscSession, RunJsonDescribesTheLiveSession) {
    const auto j = nlohmann::json::parse(ReadAll(s_out / "run.json"));
    EXPECT_EQ(j["live"], true);
    EXPECT_EQ(j["complete"], true);
    EXPECT_EQ(j["frames"], 225);
    EXPECT_EQ(j["framesRun"], 225);
    EXPECT_EQ(j["handSource"]["kind"], "osc");
    EXPECT_EQ(j["handSource"]["dropped"]["malformed"], 0);
    EXPECT_GT(j["handSource"]["handMessages"].get<int>(), 0);
    EXPECT_EQ(j["audioDevice"]["driver"], "dummy");
    EXPECT_EQ(j["audioDevice"]["bufferFrames"], 256);
    EXPECT_TRUE(j["audioDevice"].contains("underruns"));
    EXPECT_TRUE(j.contains("lateFrames"));
    EXPECT_EQ(j["oscOut"]["failed"], 0);
    EXPECT_EQ(j["liveOutputs"][0]["file"], "motion.csv");
}

TEST_F(OscSession, OscOutBundlesMatchTheTraceRowsOfTheirFrames) {
    const std::vector<std::string> rows = Lines(ReadAll(s_out / "trace.csv"));
    const std::vector<std::string> header = Split(rows.at(0));
    // Columns are looked up by header name, so the order of the trace's columns does not matter
    // here. A name that is missing makes column.at throw and fails the test.
    std::map<std::string, std::size_t> column;
    for (std::size_t i = 0; i < header.size(); ++i) column[header[i]] = i;
    // UDP may lose packets even on the loopback, so more than half is asked for and not all of
    // them. The checks below go bundle by bundle and do not need an unbroken run of frames.
    ASSERT_GT(s_bundles.size(), rows.size() / 2) << "most bundles arrive on the loopback";
    int starts = 0;
    OscDecoder decoder;
    for (const auto& bundle : s_bundles) {
        std::vector<OscMessage> messages;
        ASSERT_TRUE(decoder.Decode(bundle, messages));
        ASSERT_FALSE(messages.empty());
        ASSERT_NE(messages[0].timeTag, kOscImmediately);
        OscArgs head(messages[0]);
        std::int32_t frame = -1;
        ASSERT_EQ(messages[0].address, "/sonotouch/frame");
        ASSERT_TRUE(head.Int(frame));
        // rows[0] is the header, so frame k is in rows[k + 1]. The bound is asserted first because
        // the row is then read without a check.
        ASSERT_LT(static_cast<std::size_t>(frame) + 1, rows.size());
        const std::vector<std::string> row = Split(rows[static_cast<std::size_t>(frame) + 1]);
        SCOPED_TRACE("frame " + std::to_string(frame));
        std::size_t sources = 0;
        // Message 0 is the frame header read above, so the variables and sources start at 1.
        for (std::size_t m = 1; m < messages.size(); ++m) {
            const std::string address(messages[m].address);
            OscArgs a(messages[m]);
            if (address.starts_with("/sonotouch/var/")) {
                float v = 0.0f;
                ASSERT_TRUE(a.Float(v));
                // 15 is the length of "/sonotouch/var/", so what follows is the variable's name
                // and its column is "var." plus that name. Exact equality holds only if the trace
                // writes enough digits to give back the same float.
                EXPECT_EQ(v, std::stof(row[column.at("var." + address.substr(15))]));
                continue;
            }
            ASSERT_TRUE(address.starts_with("/sonotouch/source/")) << address;
            // 18 is the length of "/sonotouch/source/"; the rest is the source's path, which
            // begins the names of its four trace columns.
            const std::string path = address.substr(18);
            std::int32_t playing = 0, count = 0;
            float volume = 0.0f, pitch = 0.0f;
            // The arguments are read one after another and && goes from left to right, so this
            // order has to match the message: playing, volume, pitch, starts.
            ASSERT_TRUE(a.Int(playing) && a.Float(volume) && a.Float(pitch) && a.Int(count));
            EXPECT_EQ(std::to_string(playing), row[column.at(path + ".playing")]);
            EXPECT_EQ(volume, std::stof(row[column.at(path + ".volume")]));
            EXPECT_EQ(pitch, std::stof(row[column.at(path + ".pitch")]));
            EXPECT_EQ(std::to_string(count), row[column.at(path + ".starts")]);
            starts += count;
            ++sources;
        }
        // Each traced source has one column ending in ".starts", so counting those gives the
        // number of source messages a bundle must hold. A source left out of a bundle would pass
        // the checks above unseen.
        std::size_t traced = 0;
        for (const std::string& h : header) traced += h.ends_with(".starts") ? 1u : 0u;
        EXPECT_EQ(sources, traced) << "every traced source in every bundle";
    }
    EXPECT_GT(starts, 0) << "a start request went out";
}

TEST(LiveSession, ASilentHandTurnsNotConfidentAfterTheTimeoutAndComesBackWithItsNextFrame) {
    const fs::path out = TempDir("silent");
    RunWithSender(Options(out, 1.6), [](UdpSocket& to) {
        OscWriter w;
        HandPose left;
        left.bones = PlaceHand(0, {-0.2f, 1.1f, 0.3f}, glm::vec3(0.0f), 0.1f);
        HandPose right{false, false};
        const auto start = std::chrono::steady_clock::now();
        // Declared outside the loops so that the tags go on rising across the silence. Starting
        // again at 1000 would make the second group older than the first.
        std::uint64_t tag = 1000;
        // Frames for 0.4 s, half a second of silence (five timeouts), then frames again.
        for (const auto& [from, to_] : {std::pair{0ms, 400ms}, std::pair{900ms, 1500ms}}) {
            // With steps of 11 ms the first group sends 37 frames, the last at 396 ms, and the
            // second sends 55, the last at 1494 ms. Both are timed from the same start, so the gap
            // is about half a second.
            for (auto t = from; t < to_; t += 11ms) {
                std::this_thread::sleep_until(start + t);
                WriteTrackerFrame(w, ++tag, {left, right}, {});
                to.Send(w.packet());
            }
        }
    });
    // Absent before the first frame; tracked; initialised but not confident; tracked again.
    const std::vector<std::string> left = TrackingRuns(out / "motion.csv", "left");
    const std::vector<std::string> expected = {"00", "11", "10", "11"};
    // Only the first four states count: frames stop at about 1.5 s and the session runs to 1.6 s,
    // so the hand may time out once more at the end. The min keeps the range valid when fewer than
    // four states were recorded, and the comparison then fails normally.
    EXPECT_EQ(std::vector<std::string>(left.begin(), left.begin() + std::min<std::ptrdiff_t>(4, std::ssize(left))), expected);
    // The right hand's messages say it is out of view.
    EXPECT_EQ(TrackingRuns(out / "motion.csv", "right"), (std::vector<std::string>{"00"}));
    fs::remove_all(out);
}

// Builds one hand message that is good or wrong in a chosen way: the joint count, a confidence out
// of range, a scale of 1000 that turns metres into millimetres, or a `poison` of NAN that spoils
// each x. The default poison of 0 leaves the positions as they are.
std::vector<std::uint8_t> HandMessage(int side, std::int32_t active, float confidence, int joints, float scale, float poison = 0.0f) {
    OscWriter w;
    const BonePositions bones = PlaceHand(side, {-0.2f, 1.1f, 0.3f}, glm::vec3(0.0f), 0.1f);
    w.Message(kOscHandAddress[side]).Int(active).Float(confidence);
    for (int j = 0; j < joints; ++j) {
        // Joints past index 23 repeat bone 23, so messages of 25 or 26 joints can be made without
        // reading beyond the bones used here.
        const glm::vec3 p = bones[static_cast<std::size_t>(std::min(j, 23))] * scale;
        // Each joint takes seven floats: the position with z negated, then 0, 0, 0, 1.
        w.Float(p.x + poison).Float(p.y).Float(-p.z).Float(0).Float(0).Float(0).Float(1);
    }
    // The bytes are copied into a vector because the writer ends with this function.
    return {w.packet().begin(), w.packet().end()};
}

TEST(LiveSession, BadPacketsAreDroppedAndCountedAndTheSessionGoesOn) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> packet;
        const char* counted;
    };
    OscWriter foreign;
    foreign.Message("/tracker/status").Int(1);
    OscWriter late;
    // Tag 2 is out of order only once a bundle with a higher tag has been taken, so the good frame
    // with tag 1000 has to be sent before the bad packets.
    late.BeginBundle(2); // before the good bundles' tags
    late.Message(kOscHandAddress[0]).Int(0).Float(0.0f);
    late.EndBundle();
    OscWriter key;
    key.Message(kOscKeyAddress).String("Space");
    OscWriter nothing;
    nothing.BeginBundle(kOscImmediately);
    nothing.EndBundle();
    const std::string http = "GET / HTTP/1.1\r\n\r\n";
    const std::vector<Case> cases = {
        {"not OSC", {http.begin(), http.end()}, "malformed"},
        {"a bundle cut short", {late.packet().begin(), late.packet().end() - 4}, "malformed"},
        {"an address of no hand", {foreign.packet().begin(), foreign.packet().end()}, "foreign"},
        {"25 joints", HandMessage(0, 1, 1.0f, 25, 1.0f), "jointCount"},
        {"no confidence", [] {
             OscWriter w;
             w.Message(kOscHandAddress[1]).Int(1);
             return std::vector<std::uint8_t>(w.packet().begin(), w.packet().end());
         }(),
         "jointCount"},
        {"a position not a number", HandMessage(0, 1, 1.0f, 26, 1.0f, NAN), "implausible"},
        {"millimetres", HandMessage(1, 1, 1.0f, 26, 1000.0f), "implausible"},
        {"a confidence above 1", HandMessage(0, 1, 2.0f, 26, 1.0f), "implausible"},
        {"a bundle older than the last", {late.packet().begin(), late.packet().end()}, "outOfOrder"},
        {"a key spelt wrong", {key.packet().begin(), key.packet().end()}, "unknownKey"},
        {"a bundle with no message", {nothing.packet().begin(), nothing.packet().end()}, "foreign"},
    };
    const fs::path out = TempDir("bad");
    RunWithSender(Options(out, 1.2), [&](UdpSocket& to) {
        OscWriter w;
        HandPose left;
        left.bones = PlaceHand(0, {-0.2f, 1.1f, 0.3f}, glm::vec3(0.0f), 0.1f);
        const HandPose right{false, false};
        WriteTrackerFrame(w, 1000, {left, right}, {});
        // One good frame goes first and sets the last tag seen; the bad packets follow at once,
        // each sent a single time.
        to.Send(w.packet());
        for (const Case& c : cases) to.Send(c.packet);
        const auto start = std::chrono::steady_clock::now();
        // Starts at 1 because tag 1000 has been used. The 79 further frames end at about 0.87 s,
        // inside the 1.2 s session, and show that tracking goes on after the bad packets.
        for (int i = 1; i < 80; ++i) {
            std::this_thread::sleep_until(start + i * 11ms);
            WriteTrackerFrame(w, 1000 + static_cast<std::uint64_t>(i), {left, right}, {});
            to.Send(w.packet());
        }
    });
    const auto j = nlohmann::json::parse(ReadAll(out / "run.json"));
    // Every cause starts at 0, so one that no case provokes, such as flood or burst, is checked to
    // have stayed at 0.
    std::map<std::string, int> expected = {{"malformed", 0}, {"foreign", 0},    {"jointCount", 0}, {"implausible", 0},
                                           {"outOfOrder", 0}, {"flood", 0},       {"burst", 0},      {"unknownKey", 0}};
    // The expected counts come from the table itself: two malformed, two foreign, two jointCount,
    // three implausible, one outOfOrder and one unknownKey. A new case needs no change here unless
    // it uses a new cause.
    for (const Case& c : cases) ++expected[c.counted];
    for (const auto& [cause, count] : expected) EXPECT_EQ(j["handSource"]["dropped"][cause], count) << cause;
    EXPECT_EQ(j["complete"], true);
    EXPECT_EQ(j["framesRun"], j["frames"]);
    const std::vector<std::string> left = TrackingRuns(out / "motion.csv", "left");
    EXPECT_NE(std::find(left.begin(), left.end(), "11"), left.end()) << "the good frames went on arriving";
    fs::remove_all(out);
}

TEST(LiveSession, AHeadsetOnTheViewsSocketIsTheTrackerTheViewWatchesAndTheSessionReplays) {
    const fs::path out = TempDir("ws");
    const fs::path replay = TempDir("ws_replay");
    LiveOptions o = Options(out, 1.5);
    o.hands = "ws";
    // As with the OSC port, 0 asks for a free port, which viewOpened then reports inside the URL.
    o.viewPort = 0;
    std::jthread headset;
    std::string lastFrame;
    o.viewOpened = [&](const std::string& url) {
        // stoi stops at the first character that is not a digit, so a slash after the port does no
        // harm.
        const int port = std::stoi(url.substr(url.rfind(':') + 1));
        headset = std::jthread([port, &lastFrame] {
            // The demo from 0.9 s on as a headset's joints at 90 Hz: the left hand enters the cube.
            std::unique_ptr<MotionSource> m = OpenMotion(SONOTOUCH_SOURCE_DIR "/motions/demo.json", "test");
            test::ws::Client page(port);
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < 120; ++i) {
                std::this_thread::sleep_until(start + i * std::chrono::microseconds(11111));
                const double t = 0.9 + i / 90.0;
                page.Send(test::ws::HandsMessage(1.7e9 + t, test::ws::WebXrJoints(m->Sample(0, t).bones), nullptr));
            }
            lastFrame = page.Read().value_or("");
        });
    };
    const LiveResult r = RunLive(o);
    // The thread writes lastFrame at its very end, so it has to be joined before the string is
    // read below.
    headset.join();
    EXPECT_EQ(r.run.exitCode, 0);
    const auto j = nlohmann::json::parse(ReadAll(out / "run.json"));
    EXPECT_EQ(j["handSource"]["kind"], "ws");
    EXPECT_GT(j["handSource"]["handMessages"].get<int>(), 0);
    EXPECT_EQ(j["handSource"]["dropped"]["malformed"], 0);
    EXPECT_EQ(j["view"]["clients"], 1);
    EXPECT_GT(j["view"]["framesSent"].get<int>(), 0);
    EXPECT_EQ(j["view"]["dropped"]["malformed"], 0);
    // The frames the page got are the view's: both hands, the left tracked.
    const auto frame = nlohmann::json::parse(lastFrame);
    EXPECT_EQ(frame["hands"]["left"]["tracked"], true);
    // The capsules come as one flat array, seven entries for each of 24, so 168 in all.
    EXPECT_EQ(frame["hands"]["left"]["capsules"].size(), 24u * 7u);
    EXPECT_TRUE(frame["colours"].is_object());
    EXPECT_NE(ReadAll(out / "motion.csv").find(",left,1,1,"), std::string::npos);
    Replay(out, replay);
    for (const char* file : {"trace.csv", "hands.csv", "events.tsv", "trials.csv"}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(ReadAll(out / file) == ReadAll(replay / file));
    }
    fs::remove_all(out);
    fs::remove_all(replay);
}

TEST(LiveSession, AViewOpenToOtherMachinesSaysSo) {
    const fs::path out = TempDir("view_open");
    const fs::path stderrFile = TempDir("view_open_stderr");
    LiveOptions o = Options(out, 0.2);
    o.hands = "motion:" SONOTOUCH_SOURCE_DIR "/motions/demo.json";
    o.viewPort = 0;
    o.viewHost = "0.0.0.0";
    std::string url;
    o.viewOpened = [&](const std::string& u) { url = u; };
    {
        // The inner block ends the capture before the file is read back, so later output, such as
        // a test failure, goes to the real stderr again.
        test::StderrToFile capture(stderrFile);
        RunLive(o);
    }
    const std::string port = url.substr(url.rfind(':') + 1, url.size() - url.rfind(':') - 2);
    EXPECT_EQ(url, "http://0.0.0.0:" + port + "/");
    const std::string err = ReadAll(stderrFile);
    EXPECT_NE(err.find("sonotouch: the live view listens on 0.0.0.0:" + port + ", open to other machines (--view-host)\n"), std::string::npos) << err;
    fs::remove_all(out);
    fs::remove(stderrFile);
}

TEST(LiveSession, TheViewsOptionsAreCheckedBeforeTheSessionStarts) {
    const fs::path out = TempDir("view_bad");
    LiveOptions o = Options(out, 0.5);
    o.hands = "ws";
    try {
        RunLive(o);
        // Reached only if RunLive returns; without this line a session that started normally would
        // pass the try block unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const InputError& e) {
        EXPECT_EQ(std::string(e.what()), "--hands ws: expected --view PORT (the hands come over the live view's WebSocket)");
    }
    // TempDir only names the folder, so its absence shows that the options were refused before any
    // output was made.
    EXPECT_FALSE(fs::exists(out));
}

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
// Sanitizers slow the program a great deal, so the limits on time and underruns are left out in
// such builds. The checks of counts and contents still run.
constexpr bool kRealTimeBuild = false;
#else
constexpr bool kRealTimeBuild = true;
#endif

TEST(LiveSession, AFloodOfPacketsIsCountedWhileTheFramesKeepTheirPace) {
    using Clock = std::chrono::steady_clock;
    const fs::path out = TempDir("flood");
    const fs::path stderrFile = TempDir("flood_stderr");
    LiveOptions o = Options(out, 3.0);
    o.audio = "default"; // the dummy driver paces the frames
    std::vector<Clock::time_point> frameTimes;
    // Room for more than the 270 frames expected, so the callback does not reallocate while frames
    // are being timed.
    frameTimes.reserve(400);
    o.afterStep = [&](RunSession&, LiveMotion&, AudioOut*) { frameTimes.push_back(Clock::now()); };
    // One message or none per packet, so that every packet read is one count of run.json.
    OscWriter foreign;
    foreign.Message("/tracker/status").Int(1);
    OscWriter key;
    key.Message(kOscKeyAddress).String("Space");
    const std::string http = "GET / HTTP/1.1\r\n\r\n";
    const std::vector<std::uint8_t> good = HandMessage(0, 1, 1.0f, 26, 1.0f); // alone: never out of order
    const std::vector<std::vector<std::uint8_t>> bad = {
        {http.begin(), http.end()},
        {good.begin(), good.end() - 4},
        {foreign.packet().begin(), foreign.packet().end()},
        HandMessage(0, 1, 1.0f, 25, 1.0f),
        HandMessage(0, 1, 1.0f, 26, 1.0f, NAN),
        {key.packet().begin(), key.packet().end()},
    };
    long long sent = 0;
    LiveResult r;
    {
        test::StderrToFile capture(stderrFile);
        r = RunWithSender(o, [&](UdpSocket& to) {
            // 100 packets every 2 ms (50 000 a second, 550 a frame) until after the session ended.
            const auto start = Clock::now();
            for (int batch = 0; Clock::now() - start < 3500ms; ++batch) {
                for (int i = 0; i < 100; ++i) {
                    // Even packets are good and odd ones step through the six bad kinds: i = 1
                    // takes bad[0], i = 11 takes bad[5] and i = 13 takes bad[0] again. Each batch
                    // therefore holds 50 good and 50 bad packets.
                    const std::vector<std::uint8_t>& p = i % 2 == 0 ? good : bad[static_cast<std::size_t>(i / 2) % bad.size()];
                    // Only packets that Send reports as sent are counted, which makes the sum an
                    // upper limit for what the session can have read.
                    sent += to.Send(p) ? 1 : 0;
                }
                std::this_thread::sleep_until(start + (batch + 1) * 2ms);
            }
        });
    }
    const auto j = nlohmann::json::parse(ReadAll(out / "run.json"));
    const auto& source = j["handSource"];
    EXPECT_EQ(r.run.exitCode, 0);
    EXPECT_EQ(j["complete"], true);
    EXPECT_EQ(j["frames"], 270);
    EXPECT_EQ(j["framesRun"], 270);

    // Every datagram read was used or dropped for a cause.
    long long dropped = 0;
    for (const auto& [cause, count] : source["dropped"].items()) dropped += count.get<long long>();
    const long long packets = source["packets"].get<long long>();
    // This sum works because no packet here carries more than one message. A bundle with two hands
    // would count twice on the left and once on the right.
    EXPECT_EQ(source["handMessages"].get<long long>() + source["keyMessages"].get<long long>() + dropped, packets);
    EXPECT_LE(packets, sent) << "the kernel may lose some, never make more";
    EXPECT_GT(source["handMessages"].get<long long>(), 0);
    for (const char* cause : {"flood", "burst"}) EXPECT_GT(source["dropped"][cause].get<long long>(), 0) << cause;
    const std::vector<std::string> left = TrackingRuns(out / "motion.csv", "left");
    EXPECT_NE(std::find(left.begin(), left.end(), "11"), left.end()) << "the good packets reached the frames";

    // stderr: a line of drops at most once a second, the sum at the end, the replay.
    const std::regex periodic(
        R"(sonotouch: \d+ OSC packets or messages dropped \(\d+ malformed, \d+ foreign, \d+ wrong joint counts, \d+ implausible, )"
        R"(\d+ out of order, \d+ flood, \d+ burst, \d+ unknown keys in all\))");
    const std::vector<std::string> lines = Lines(ReadAll(stderrFile));
    // Three lines are the least possible: one periodic report, the final sum and the replay
    // command. The assertion also guards size() - 2 below, which would wrap round on a shorter
    // list.
    ASSERT_GE(lines.size(), 3u) << ReadAll(stderrFile);
    for (std::size_t i = 0; i + 2 < lines.size(); ++i) EXPECT_TRUE(std::regex_match(lines[i], periodic)) << lines[i];
    EXPECT_LE(lines.size() - 2, 3u) << "one line a second of a 3 s session";
    EXPECT_EQ(lines[lines.size() - 2], "sonotouch: " + std::to_string(dropped) + " OSC packets or messages dropped (see run.json handSource.dropped)");
    EXPECT_TRUE(lines.back().starts_with("replay: sonotouch run ")) << lines.back();

    // The frame loop kept its pace: no frame waited on the flood.
    ASSERT_EQ(frameTimes.size(), 270u);
    if (kRealTimeBuild) {
        Clock::duration longest{};
        // Looks for the longest gap between neighbouring frames, because a single stall would
        // hardly show in the total time.
        for (std::size_t k = 1; k < frameTimes.size(); ++k) longest = std::max(longest, frameTimes[k] - frameTimes[k - 1]);
        EXPECT_LT(longest, 250ms);
        // 270 frames have 269 gaps, about 2.99 s at 11111 microseconds each, plus half a second of
        // slack.
        EXPECT_LT(frameTimes.back() - frameTimes.front(), 269 * 11111us + 500ms) << "on time";
        // 27 late frames are a tenth of the 270.
        EXPECT_LE(j["lateFrames"].get<int>(), 27);
    }
    fs::remove_all(out);
    fs::remove(stderrFile);
}

TEST(LiveSession, AStopRequestEndsTheSessionAsACompleteOneThatReplays) {
    const fs::path out = TempDir("stop");
    const fs::path replay = TempDir("stop_replay");
    std::atomic<int> stop{0};
    // 30 s is only an upper limit, 2700 frames at 90 a second. The stop comes about 0.7 s after
    // the port opens, so a frame count below 2700 shows that the request ended the session.
    LiveOptions o = Options(out, 30.0);
    o.hands = "motion:" SONOTOUCH_SOURCE_DIR "/motions/demo.json";
    o.stop = &stop;
    // Declared after `stop`, so it is destroyed and joined first and the thread never writes to an
    // atomic that has gone.
    std::jthread stopper;
    o.opened = [&](const std::string&) {
        stopper = std::jthread([&] {
            std::this_thread::sleep_for(700ms);
            stop.store(2);
        });
    };
    const LiveResult r = RunLive(o);
    EXPECT_EQ(r.run.exitCode, 0);
    // A stop through the options counts as a normal end: the exit code is 0, stoppedBy stays 0
    // here and null in run.json, and the session is marked complete.
    EXPECT_EQ(r.run.stoppedBy, 0);
    const auto j = nlohmann::json::parse(ReadAll(out / "run.json"));
    EXPECT_EQ(j["complete"], true);
    EXPECT_EQ(j["stoppedBy"], nullptr);
    EXPECT_EQ(j["frames"], r.run.frames);
    EXPECT_LT(r.run.frames, 30 * 90);
    const RunResult again = Replay(out, replay);
    // The replay is given no duration, so it has to find the shortened length from motion.csv
    // itself.
    EXPECT_EQ(again.frames, r.run.frames);
    EXPECT_TRUE(ReadAll(out / "trace.csv") == ReadAll(replay / "trace.csv"));
    fs::remove_all(out);
    fs::remove_all(replay);
}

TEST(LiveSession, APortInUseOrADeviceThatDoesNotExistIsBadInput) {
    // This socket has to stay open for the whole test, since it is what makes the port in the
    // first case busy.
    UdpSocket taken = UdpSocket::Listen({"127.0.0.1", 0}, "test");
    const std::string port = std::to_string(taken.port());
    struct Case {
        const char* name;
        std::string hands, audio, message;
    };
    const Case cases[] = {
        {"port in use", "osc:127.0.0.1:" + port, "none",
         "--hands: osc:127.0.0.1:" + port + ": cannot listen on 127.0.0.1:" + port + ": Address already in use"},
        {"no such device", "osc:127.0.0.1:0", "Speakers 9", "--audio: no output device \"Speakers 9\" (sonotouch live --list-devices lists them)"},
        {"no such source", "usb:1", "none", "--hands: expected osc:[HOST:]PORT, ws or motion:FILE, got \"usb:1\""},
        {"a port out of range", "osc:70000", "none", "--hands: osc:70000: expected [HOST:]PORT with a port from 0 to 65535, got \"70000\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveOptions o = Options(TempDir("bad_input"), 1.0);
        o.hands = c.hands;
        o.audio = c.audio;
        // The whole message is compared, so each case pins both the option named at fault and the
        // wording the user sees.
        EXPECT_EQ(test::MessageOf<InputError>([&] { RunLive(o); }), c.message);
    }
}

TEST(LiveSession, TheDefaultBufferPlaysAMinuteOnTheDummyDriverWithoutUnderruns) {
    const fs::path out = TempDir("minute");
    LiveOptions o = Options(out, 60.0);
    o.hands = "motion:" SONOTOUCH_SOURCE_DIR "/motions/demo.json";
    o.audio = "default";
    const LiveResult r = RunLive(o);
    // 60 s at 90 frames a second is 5400 frames, and this must hold in slowed builds too.
    EXPECT_EQ(r.run.frames, 60 * 90);
    const auto j = nlohmann::json::parse(ReadAll(out / "run.json"));
    // The count in run.json has to agree with the one returned to the caller, whatever its value.
    EXPECT_EQ(j["audioDevice"]["underruns"], r.underruns);
    // Instrumented builds run this minute for the threads' checks; they keep no real-time pace.
    if (kRealTimeBuild) {
        EXPECT_EQ(r.underruns, 0);
    }
    fs::remove_all(out);
}

} // namespace
} // namespace sonotouch

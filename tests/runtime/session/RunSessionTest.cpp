/*
 * Runs small scenes through a whole simulated session and checks what lands in the output folder:
 * trace rows, audio length, logs, scene dump and the manifest run.json. The fixture writes a scene
 * and a motion into a temporary folder, and its Options() builds run settings whose loader copies
 * the fixture's switches into the StateProbe component, so a test sets those switches first and
 * then runs. A run goes either through RunScene in one call or through RunSession as Open, Step
 * until done, then Finish. The expected numbers mostly follow from 90 frames per second and 44100
 * audio samples per second, which make 490 audio frames per step. Failure tests look above all at
 * whether run.json exists, since it is written only for a run whose outputs and inputs held up.
 */
#include "runtime/session/RunSession.h"

#include "RunTestSupport.h"
#include "platform/assets/Sha256.h"
#include "platform/audio/AudioMixer.h"
#include "platform/base/Errors.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/hands/HandModel.h"
#include "runtime/motion/MotionCsv.h"
#include "runtime/output/FileHash.h"
#include "runtime/output/OutputError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <csignal>
#include <functional>

namespace sonotouch {
namespace {

using namespace sonotouch::test;

const std::string kRoot = SONOTOUCH_SOURCE_DIR;

/// Frames in the file as its header tells a reader; -1 when it does not open.
long long AudioFrames(const fs::path& p) {
    // libsndfile requires the format field to be zero when a file is opened for reading, hence the
    // zeroed struct. The frame count comes from the header, so a WAV whose header was not brought
    // up to date on closing shows a wrong length here even if its samples were written.
    SF_INFO info{};
    SNDFILE* f = sf_open(p.string().c_str(), SFM_READ, &info);
    if (f == nullptr) return -1;
    sf_close(f);
    return info.frames;
}

/// One object with the probe and a looping tone, on a one-second motion with no hands.
class RunSessionTest : public ::testing::Test {
protected:
    RunSessionTest() {
        registry = DefaultRegistry();
        // The probe type must be in the registry before a scene is loaded, because the scene names
        // it by its type string.
        registry.Register<StateProbe>();
        Write(dir / "in" / "probe.json", R"({"name": "Probe", "motion": "still.json", "objects": [
            {"name": "Cube", "components": [
              {"type": "StateProbe"},
              {"type": "AudioSource", "clip": "tone:440:0.25", "loop": true, "playOnAwake": true}]}]})");
        // With no duration set in the options, the run takes its length from this motion: 1 s at
        // 90 fps gives the 90 frames that many tests expect.
        Write(dir / "in" / "still.json", R"({"duration": 1, "left": [], "right": []})");
    }

    // Builds options that differ between calls only in the output folder, unless the fixture's
    // switches changed. The loader captures the fixture itself, so the switches count as they are
    // when the session loads the scene, not when Options() is called, and the fixture must outlive
    // the options.
    RunOptions Options(const std::string& out) {
        RunOptions o;
        o.scenePath = (dir / "in" / "probe.json").string();
        o.outDir = (dir / out).string();
        // A fixed time keeps the clock out of the outputs, which is what lets two runs be compared
        // byte for byte.
        o.now = LocalDateTime::Parse("2026-01-02T03:04:05.678", "test");
        o.command = {"sonotouch", "run", "probe.json"};
        o.load = [this](const std::string& path, AudioMixer* mixer) {
            LoadedScene l = LoadSceneFile(path, registry, mixer);
            l.trace = trace;
            l.expectedErrors = expectedErrors;
            for (const auto& c : l.scene->allComponents()) {
                // The cast gives null for other components such as the AudioSource, so the
                // switches reach the probes alone.
                if (auto* p = dynamic_cast<StateProbe*>(c)) {
                    p->logEachFrame = logEachFrame;
                    p->failEachFrame = failEachFrame;
                    // The probe and the session share one atomic: the probe stores a signal number
                    // in it from inside a frame, and the session reads it as if a signal handler
                    // had set it. No real signal is sent to the test process.
                    p->stopFlag = &stop;
                    p->stopAt = stopAt;
                    p->breakAt = breakAt;
                }
            }
            return l;
        };
        o.stop = &stop;
        return o;
    }

    // Parsing throws on malformed JSON, so a manifest cut off halfway fails the test by itself.
    nlohmann::json Manifest(const std::string& out) { return nlohmann::json::parse(ReadAll(dir / out / "run.json")); }

    TempDir dir;
    ComponentRegistry registry;
    // Each request pairs the path of a field with the place it was asked for; that place heads the
    // error message when the field does not exist.
    std::vector<LoadedScene::TraceRequest> trace;
    // Texts the scene expects among its component errors; they matter to the exit code under
    // strict.
    std::vector<std::string> expectedErrors;
    bool logEachFrame = false;
    bool failEachFrame = false;
    std::atomic<int> stop{0};
    // Frame in which the probe raises the stop flag. Frames count from 0, so -1 matches none; the
    // same holds for breakAt.
    int stopAt = -1;
    // Frame in which the probe throws something the engine does not catch, unlike failEachFrame,
    // whose errors are counted while the run goes on.
    int breakAt = -1;
};

// Drives a session by hand and then repeats the run with RunScene, so that stepping from outside
// cannot drift from the one-call path.
TEST_F(RunSessionTest, SessionStepsFrameByFrameAndWritesWhatRunSceneWrites) {
    RunSession session(Options("stepped"));
    session.Open();
    EXPECT_EQ(session.frames(), 90);
    EXPECT_EQ(session.frame(), 0);
    auto* probe = session.scene().Find("Cube")->GetComponent<StateProbe>();
    ASSERT_NE(probe, nullptr);
    while (!session.done()) {
        const int before = session.frame();
        session.Step();
        EXPECT_EQ(session.frame(), before + 1);
        EXPECT_EQ(probe->count, session.frame()) << "one Update per step";
    }
    // Stepping past the last frame is a caller's error and throws instead of adding a frame;
    // Finish must still work after it.
    EXPECT_THROW(session.Step(), std::logic_error);
    const RunResult r = session.Finish();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.frames, 90);

    // The two runs differ in their output folder alone. As run.json is among the files compared,
    // the manifest must hold nothing that depends on that folder.
    EXPECT_EQ(RunScene(Options("whole")).frames, 90);
    for (const char* f : {"audio.wav", "debug.log", "trace.csv", "scene.json", "errors.log", "run.json"}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(ReadAll(dir / "stepped" / f), ReadAll(dir / "whole" / f));
    }
    // 90 steps of 490 audio frames make 44100, exactly one second.
    EXPECT_EQ(AudioFrames(dir / "whole" / "audio.wav"), 44100);
}

TEST_F(RunSessionTest, ManifestRecordsTheRunAndHashesEveryInput) {
    RunOptions o = Options("out");
    o.seed = 42;
    // At 30 fps the one-second motion takes 30 steps, yet the audio below is still 44100 frames:
    // the frame rate changes the samples per step (1470), not the length of the sound.
    o.fps = 30;
    RunScene(o);
    const nlohmann::json m = Manifest("out");
    EXPECT_EQ(m["program"], "sonotouch");
    EXPECT_EQ(m["version"], ProgramVersion());
    EXPECT_EQ(m["command"], nlohmann::json({"sonotouch", "run", "probe.json"}));
    EXPECT_EQ(m["complete"], true);
    EXPECT_TRUE(m["stoppedBy"].is_null());
    EXPECT_EQ(m["seed"], 42);
    EXPECT_EQ(m["fps"], 30);
    EXPECT_EQ(m["duration"], 1.0);
    EXPECT_EQ(m["frames"], 30);
    EXPECT_EQ(m["framesRun"], 30);
    EXPECT_EQ(m["now"], "2026-01-02T03:04:05.678");
    EXPECT_EQ(m["nowFrom"], "--now");
    EXPECT_EQ(m["audio"]["container"], "WAV");
    EXPECT_EQ(m["audio"]["frames"], 44100);
    std::vector<std::string> outputs;
    for (const auto& out : m["outputs"]) outputs.push_back(out["file"]);
    // The order is part of the check. run.json is not in its own list, as it could not state its
    // own final size.
    EXPECT_EQ(outputs, (std::vector<std::string>{"audio.wav", "debug.log", "trace.csv", "hands.csv", "events.tsv",
                                                 "events.json", "trials.csv", "capsules.bin", "scene.json", "scene.glb",
                                                 "errors.log"}));
    for (const auto& out : m["outputs"]) {
        SCOPED_TRACE(out["file"].get<std::string>());
        // The recorded sizes must match the files on disk after the run, so they have to be taken
        // once each output has received its last byte.
        EXPECT_EQ(out["bytes"].get<long long>(), static_cast<long long>(fs::file_size(dir / "out" / out["file"].get<std::string>())));
    }
    // The scene and the motion at least (the loader adds includes, clips, meshes and texts).
    std::vector<std::string> files;
    for (const auto& in : m["inputs"]) {
        files.push_back(in["file"]);
        EXPECT_EQ(in["sha256"], Sha256OfFile(in["file"])) << in["file"];
    }
    EXPECT_NE(std::find(files.begin(), files.end(), (dir / "in" / "probe.json").string()), files.end());
    EXPECT_NE(std::find(files.begin(), files.end(), (dir / "in" / "still.json").string()), files.end());

    // Same inputs, same manifest; the machine's clock is the one thing that may vary.
    o.outDir = (dir / "again").string();
    RunScene(o);
    EXPECT_EQ(ReadAll(dir / "again" / "run.json"), ReadAll(dir / "out" / "run.json"));
    // Without a given time the session falls back to the machine's clock, and the manifest says
    // so; its time then varies, so only the source is compared.
    o.now.reset();
    RunScene(o);
    EXPECT_EQ(Manifest("again")["nowFrom"], "clock");
}

// Checks the file hash against the well-known SHA-256 digests of "abc" and of empty input. An
// empty file is valid and has a digest, while a missing one is an input error carrying the
// system's reason.
TEST(FileHash, Sha256OfKnownText) {
    TempDir dir;
    Write(dir / "abc.txt", "abc");
    EXPECT_EQ(Sha256OfFile((dir / "abc.txt").string()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    Write(dir / "empty.txt", "");
    EXPECT_EQ(Sha256OfFile((dir / "empty.txt").string()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(test::MessageOf<InputError>([&] { Sha256OfFile((dir / "none").string()); }),
              (dir / "none").string() + ": cannot read to hash: No such file or directory");
}

/// SIGTERM at frame 5: the frame finishes, every output closes whole, the manifest says the
/// run is incomplete and the exit code is 143.
TEST_F(RunSessionTest, InterruptedRunClosesItsOutputsAndSaysSo) {
    stopAt = 5;
    const RunResult r = RunScene(Options("out"));
    // By shell convention a process ended by a signal reports 128 plus its number: SIGTERM is 15,
    // so 143.
    EXPECT_EQ(r.exitCode, 143);
    EXPECT_EQ(r.stoppedBy, SIGTERM);
    // The flag goes up during frame 5, which is still completed: frames 0 to 5 are six. The trace
    // then has 7 lines with its header, and the audio 6 * 490 = 2940 frames.
    EXPECT_EQ(r.frames, 6);
    EXPECT_EQ(r.plannedFrames, 90);
    const nlohmann::json m = Manifest("out");
    EXPECT_EQ(m["complete"], false);
    EXPECT_EQ(m["stoppedBy"], "SIGTERM");
    EXPECT_EQ(m["framesRun"], 6);
    // In the manifest "frames" is the planned count and "framesRun" the count reached, whereas
    // RunResult calls them plannedFrames and frames.
    EXPECT_EQ(m["frames"], 90);
    EXPECT_EQ(Lines(ReadAll(dir / "out" / "trace.csv")).size(), 7u);
    EXPECT_EQ(AudioFrames(dir / "out" / "audio.wav"), 6 * 490);
}

/// An earlier run's report page describes that run: a new run into the folder removes it.
TEST_F(RunSessionTest, NewRunRemovesAnEarlierRunsReport) {
    fs::create_directories(dir / "out");
    Write(dir / "out" / "report.html", "<p>an earlier run</p>");
    RunScene(Options("out"));
    EXPECT_FALSE(fs::exists(dir / "out" / "report.html"));
    EXPECT_TRUE(fs::exists(dir / "out" / "run.json"));
}

/// Two sessions into one folder: the second is bad input naming the folder and the process
/// that holds it, and touches nothing; the first runs on to a manifest of its own files. (Two
/// sessions of one process exclude each other as two processes do.)
TEST_F(RunSessionTest, SecondRunIntoAFolderInUseIsBadInputAndTouchesNothing) {
    logEachFrame = true;
    RunSession first(Options("out"));
    first.Open();
    // The first session is stopped in mid-run with its files open, so a second run that truncated
    // or removed anything would show in the checks after Finish.
    for (int k = 0; k < 10; ++k) first.Step();
    const std::string expected = (dir / "out").string() + ": another run (process " + std::to_string(getpid()) +
                                 ") is writing into this folder; give another --out or wait for it to end";
    EXPECT_EQ(test::MessageOf<InputError>([&] { RunScene(Options("out")); }), expected);
    RunSession second(Options("out"));
    EXPECT_EQ(test::MessageOf<InputError>([&] { second.Open(); }), expected);
    while (!first.done()) first.Step();
    EXPECT_EQ(first.Finish().exitCode, 0);

    const nlohmann::json m = Manifest("out");
    std::vector<std::string> names;
    for (const auto& out : m["outputs"]) {
        names.push_back(out["file"]);
        EXPECT_EQ(out["bytes"].get<long long>(), static_cast<long long>(fs::file_size(dir / "out" / names.back()))) << names.back();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"audio.wav", "debug.log", "trace.csv", "hands.csv", "events.tsv", "events.json",
                                               "trials.csv", "capsules.bin", "scene.json", "scene.glb", "errors.log"}));
    // One header and 90 rows, and below it one log line per frame: the refused attempts neither
    // cut nor added anything.
    EXPECT_EQ(Lines(ReadAll(dir / "out" / "trace.csv")).size(), 91u);
    EXPECT_EQ(Lines(ReadAll(dir / "out" / "debug.log")).size(), 90u);
    EXPECT_EQ(AudioFrames(dir / "out" / "audio.wav"), 44100);
    // Let go once the manifest is written and the caller added what it adds (the report page).
    EXPECT_FALSE(fs::exists(dir / "out" / ".sonotouch.lock"));
    RunOptions next = Options("out");
    std::string whileAdding;
    // The hook runs after run.json is in place but before the folder is released. The run started
    // inside it must therefore be refused with the same message, and the outer run must still end
    // with exit code 0.
    next.afterManifest = [&](const RunResult&) {
        EXPECT_TRUE(fs::exists(dir / "out" / "run.json"));
        whileAdding = test::MessageOf<InputError>([&] { RunScene(Options("out")); });
    };
    EXPECT_EQ(RunScene(next).exitCode, 0);
    EXPECT_EQ(whileAdding, expected);
    EXPECT_FALSE(fs::exists(dir / "out" / ".sonotouch.lock"));
}

/// Each output on a full disk: an OutputError naming the file and the cause, the other files
/// closed, and no manifest to vouch for the folder.
TEST_F(RunSessionTest, FailedOutputIsAnOutputErrorNamingTheFile) {
    // Both switches are needed to give debug.log and errors.log something to write; a file that
    // receives no bytes would never meet the full disk.
    logEachFrame = true;
    failEachFrame = true;
    for (const char* file : {"audio.wav", "trace.csv", "hands.csv", "events.tsv", "events.json", "trials.csv", "debug.log",
                             "scene.json", "errors.log", "run.json.part"}) {
        SCOPED_TRACE(file);
        const fs::path out = dir / (std::string("out-") + file);
        fs::create_directories(out);
        // A manifest left from before must go as well, or it would describe files that the failed
        // run has already replaced.
        Write(out / "run.json", "{\"from\": \"an earlier run\"}");
        // On Linux /dev/full opens normally and fails each write with "No space left on device",
        // so the error appears on writing or flushing, not on opening.
        fs::create_symlink("/dev/full", out / file);
        std::string message;
        try {
            RunScene(Options(out.filename().string()));
        } catch (const OutputError& e) {
            message = e.what();
        }
        // The manifest is first written under the name run.json.part, but the error names the file
        // the user knows, run.json.
        const std::string named = std::string(file) == "run.json.part" ? "run.json" : file;
        EXPECT_EQ(message, (out / named).string() + ": cannot write: No space left on device");
        EXPECT_FALSE(fs::exists(out / "run.json")) << "no manifest, not even the earlier run's";
        EXPECT_FALSE(fs::exists(out / ".sonotouch.lock")) << "the failed run let go of the folder";
        // The link to /dev/full may remain, because is_regular_file follows it to a device and
        // gives false. What may not remain is a real, partly written file.
        EXPECT_FALSE(fs::exists(out / "run.json.part") && fs::is_regular_file(out / "run.json.part"));
        if (std::string(file) != "audio.wav") {
            EXPECT_GE(AudioFrames(out / "audio.wav"), 0) << "audio.wav reads";
        }
        // Reading /dev/full yields zero bytes without end, so trace.csv is not read in the round
        // where it is the link. In the other rounds a final newline shows that no row was cut
        // short.
        if (std::string(file) != "trace.csv") {
            const std::string rows = ReadAll(out / "trace.csv");
            EXPECT_TRUE(!rows.empty() && rows.back() == '\n');
        }
    }
}

/// What the engine does not catch ends the run, but the outputs still close whole.
TEST_F(RunSessionTest, UnexpectedExceptionStillClosesTheOutputs) {
    breakAt = 40;
    // The probe throws an int, which no handler for std::exception would catch, so the outputs
    // must close for whatever type passes through.
    EXPECT_THROW(RunScene(Options("out")), int);
    const std::string rows = ReadAll(dir / "out" / "trace.csv");
    // Frames 0 to 39 give 40 rows plus the header, and 40 * 490 = 19600 audio frames: the failing
    // frame 40 leaves neither a row nor sound.
    EXPECT_EQ(Lines(rows).size(), 41u) << "the rows before the failing frame";
    EXPECT_EQ(rows.back(), '\n');
    EXPECT_EQ(AudioFrames(dir / "out" / "audio.wav"), 40 * 490);
    EXPECT_TRUE(fs::exists(dir / "out" / "errors.log"));
    EXPECT_FALSE(fs::exists(dir / "out" / "run.json"));
    EXPECT_FALSE(fs::exists(dir / "out" / ".sonotouch.lock"));
}

/// Two tracked hands on a CSV motion of some MB, larger than what a stream reads ahead at
/// once: the left hand has rows at 0, 0.5 and 20 s, the right one every 2 ms, so at 0.5 s
/// the left stream reads on through the whole file; the keys' stream does at the start.
class ChangedMotionTest : public RunSessionTest {
protected:
    ChangedMotionTest() {
        Write(dir / "in" / "hands.json", R"({"name": "Hands", "objects": [
            {"name": "Left", "components": [{"type": "TrackedHand", "side": "left"}, {"type": "HandSkeleton"}]},
            {"name": "Right", "components": [{"type": "TrackedHand", "side": "right"}, {"type": "HandSkeleton"}]}]})");
        const std::string path = (dir / "in" / "made.csv").string();
        CsvMotionWriter out(path);
        out.Comment("duration", "20");
        // Hands of the hand model's size: the motion reader refuses implausible ones.
        auto pose = [](int side, float x) {
            HandPose p;
            const BonePositions bones = PlaceHand(side, {x, 1.1f, 0.3f}, {0.0f, 0.0f, 0.0f}, 0.0f);
            std::copy(bones.begin(), bones.end(), p.bones.begin());
            return p;
        };
        // Steps of 1/500 s up to 10000 cover 20 s. The left hand's rows are k = 0, 250 and 10000,
        // that is 0, 0.5 and 20 s; the second key press is at 19.9 s, so finding it takes the key
        // stream through nearly the whole file.
        for (int k = 0; k <= 10000; ++k) {
            const double t = k / 500.0;
            if (k == 0 || k == 250 || k == 10000) out.Hand(t, 0, pose(0, -0.2f - static_cast<float>(k) * 1e-5f));
            out.Hand(t, 1, pose(1, 0.2f));
            if (k == 2 || k == 9950) out.Key(t, "space");
        }
        out.Close();
        text = ReadAll(path);
    }

    TempDir& Dir() { return dir; }
    // The motion's bytes as first written. Each case starts from a fresh copy, and the hashes and
    // edits are worked out from this text.
    std::string text;
};

// Edits the motion file after five steps, while the session has it open, and checks when the
// change is noticed and what is left behind. The session has to end as an input error if the bytes
// it opened changed, and normally if they did not.
TEST_F(ChangedMotionTest, AMotionThatChangesUnderTheRunEndsItAsAnInputError) {
    // The file must be larger than what the session reads ahead; otherwise the bytes could all be
    // in memory before the edit and no step could meet the change.
    ASSERT_GT(text.size(), 3u << 20);
    // The last left row's first coordinate ends at `digit`.
    const std::size_t first = text.rfind("\n20,left,1,1,,") + 14;
    const std::size_t digit = text.find(',', first) - 1;
    ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(text[digit])));
    struct Case {
        const char* name;
        double duration;
        std::function<void(const fs::path&, const std::string&)> change; // after frame 5
        bool changed;   // the run ends with "<file>: changed during the run"
        int failsAt;    // the frame whose step finds it; -1: Finish does
    };
    const Case cases[] = {
        {"unchanged, the run shorter than the motion", 0.2, [](const fs::path&, const std::string&) {}, false, -1},
        {"rewritten with the same bytes", 1.0, [](const fs::path& p, const std::string& old) { Write(p, old); }, false, -1},
        {"rewritten in place where the run has not read yet: it reads the new row, then Finish compares", 1.0,
         [&](const fs::path& p, const std::string& old) {
             std::string edited = old;
             // Picks a digit that surely differs from the old one, so the row still parses and
             // only comparing the contents can reveal the change.
             edited[digit] = old[digit] == '1' ? '2' : '1';
             // Opening for both reading and writing does not truncate, so the file keeps its
             // identity and size and the session's open stream sees the new byte.
             std::fstream(p, std::ios::in | std::ios::out | std::ios::binary) << edited;
         }, true, -1},
        {"a row spoilt in place: the step that reads it", 1.0,
         [&](const fs::path& p, const std::string& old) {
             std::string edited = old;
             // A letter makes the number unreadable. The left stream looks for the row after 0.5 s
             // in frame 45 (45 / 90 = 0.5) and meets the broken row there, but the user is told of
             // the change, not of a syntax error.
             edited[digit] = 'x';
             std::fstream(p, std::ios::in | std::ios::out | std::ios::binary) << edited;
         }, true, 45},
        {"rewritten in place past the end of a short run: Finish reads the rest", 0.2,
         [](const fs::path& p, const std::string& old) {
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             // Points at the last character before the final newline. At 0.2 s the run ends after
             // 18 frames, well before frame 45, so no step of the left stream gets this far and
             // Finish has to find it.
             f.seekp(static_cast<std::streamoff>(old.size() - 2));
             f << (old[old.size() - 2] == '1' ? '2' : '1');
         }, true, -1},
        {"truncated: the left stream finds the end early", 1.0,
         [](const fs::path& p, const std::string&) { fs::resize_file(p, 1 << 20); }, true, 45},
        {"grown: a row added at the end", 0.2, [](const fs::path& p, const std::string&) {
             std::ofstream(p, std::ios::app | std::ios::binary) << "20,key,space\n";
         }, true, -1},
        {"replaced by a new file: the run reads on in the one it opened", 1.0,
         [](const fs::path& p, const std::string& old) {
             Write(p.string() + ".new", old.substr(0, old.size() / 2));
             // A rename puts a new file under the name, while the session's open file keeps the
             // old contents. That counts as unchanged, and the manifest must carry the hash of the
             // old bytes although the path now leads to half of them.
             fs::rename(p.string() + ".new", p);
         }, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The index comes from the element's address, so the loop variable must stay a reference
        // into the array.
        const std::string name = "out-" + std::to_string(&c - cases);
        const fs::path motion = dir / "in" / (name + ".csv");
        Write(motion, text);
        RunOptions o = Options(name);
        o.scenePath = (dir / "in" / "hands.json").string();
        o.motionPath = motion.string();
        o.duration = c.duration;
        std::string message;
        // Tells where a run ended: the frame being stepped, -1 once the loop is over and Finish is
        // next, and -2 if the loop was never entered.
        int failedAt = -2;
        {
            // The session lives in its own block so that its destructor has run before the output
            // files are read below.
            RunSession session(o);
            session.Open();
            for (int k = 0; k < 5; ++k) session.Step();
            c.change(motion, text);
            try {
                while (!session.done()) {
                    failedAt = session.frame();
                    session.Step();
                }
                failedAt = -1;
                const RunResult r = session.Finish();
                EXPECT_EQ(r.exitCode, 0);
            } catch (const InputError& e) {
                message = e.what();
            }
        }
        if (!c.changed) {
            EXPECT_EQ(message, "");
            const nlohmann::json m = Manifest(name);
            EXPECT_EQ(m["complete"], true);
            // The motion is taken to be the last input listed; a change in the order of the inputs
            // would break this check and the one in the JSON test.
            EXPECT_EQ(m["inputs"].back()["file"], motion.string());
            EXPECT_EQ(m["inputs"].back()["sha256"], Sha256Hex(text)) << "the bytes the run read";
            continue;
        }
        EXPECT_EQ(message, motion.string() + ": changed during the run");
        EXPECT_EQ(failedAt, c.failsAt);
        EXPECT_FALSE(fs::exists(dir / name / "run.json")) << "no manifest for a run on changed input";
        const std::string rows = ReadAll(dir / name / "trace.csv");
        // A failure in step 45 leaves the header and frames 0 to 44, 46 lines. When Finish finds
        // the change, all frames are there: 19 lines for 0.2 s and 91 for 1 s.
        EXPECT_EQ(Lines(rows).size(), static_cast<std::size_t>(1 + (c.failsAt >= 0 ? c.failsAt : std::lround(c.duration * 90))));
        EXPECT_EQ(rows.back(), '\n');
        EXPECT_GE(AudioFrames(dir / name / "audio.wav"), 0) << "audio.wav reads";
        EXPECT_TRUE(fs::exists(dir / name / "errors.log"));
    }
}

/// A JSON motion is read whole before the run: an edit later is not what the run uses, and the
/// manifest hashes the bytes it read.
TEST_F(ChangedMotionTest, AJsonMotionIsHashedAsItWasRead) {
    const fs::path motion = dir / "in" / "hands.json.motion.json";
    const std::string old = R"({"duration": 1, "left": [{"t": 0, "wrist": [-0.2, 1.1, 0.3]}], "right": []})";
    Write(motion, old);
    RunOptions o = Options("out");
    o.scenePath = (dir / "in" / "hands.json").string();
    o.motionPath = motion.string();
    RunSession session(o);
    session.Open();
    // The x coordinate changes sign after Open. Unlike with a CSV motion, this is no error, as
    // nothing is read from the file again.
    Write(motion, R"({"duration": 1, "left": [{"t": 0, "wrist": [0.2, 1.1, 0.3]}], "right": []})");
    while (!session.done()) session.Step();
    EXPECT_EQ(session.Finish().exitCode, 0);
    const nlohmann::json m = Manifest("out");
    EXPECT_EQ(m["inputs"].back()["file"], motion.string());
    EXPECT_EQ(m["inputs"].back()["sha256"], Sha256Hex(old));
}

// Checks the two ways a component's state gets out: chosen fields as trace columns for each frame,
// and the whole state once in scene.json.
TEST_F(RunSessionTest, TracedFieldsGoToTheTraceAndStateToTheSceneDump) {
    trace = {{"Cube.StateProbe.count", "probe.json: /trace/0"}, {"Cube.StateProbe.tip", "probe.json: /trace/1"}};
    RunOptions o = Options("out");
    // Three frames' worth of time, so the trace has a header and three rows. A vector field takes
    // three columns, one for each axis.
    o.duration = 3.0 / 90;
    RunScene(o);
    const auto lines = Lines(ReadAll(dir / "out" / "trace.csv"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].ends_with(",Cube.StateProbe.count,Cube.StateProbe.tip.x,Cube.StateProbe.tip.y,Cube.StateProbe.tip.z"))
        << lines[0];
    // The third row shows count 3, so a row is taken after that frame's Update. The scene dump
    // below is taken before the first one and still has count 0 and 2 as the tip's y, which is 3
    // here.
    EXPECT_TRUE(lines[3].ends_with(",3,1,3,3")) << lines[3];

    const nlohmann::json dump = nlohmann::json::parse(ReadAll(dir / "out" / "scene.json"));
    const nlohmann::json& components = dump["objects"][0]["components"];
    ASSERT_EQ(components.size(), 2u);
    EXPECT_EQ(components[0]["type"], "StateProbe");
    EXPECT_EQ(components[0]["shrinkAt"], -1) << "settings stay as they were";
    const nlohmann::json& state = components[0]["state"];
    EXPECT_EQ(state["count"], 0) << "as it stands after scene start";
    EXPECT_EQ(state["counter"], 7);
    EXPECT_EQ(state["pitch"], 440.0);
    EXPECT_EQ(state["tip"], nlohmann::json({1.0, 2.0, 3.0}));
    EXPECT_EQ(state["ids"], nlohmann::json({10, 20}));
    EXPECT_EQ(state["corners"][1], nlohmann::json({1.0, 1.0, 1.0}));
    EXPECT_FALSE(components[1].contains("state")) << "no state key without state";

    trace = {{"Cube.StateProbe.nope", "probe.json: /trace/0"}};
    EXPECT_NE(test::MessageOf<InputError>([&] { RunScene(Options("bad")); }).find("probe.json: /trace/0: \"Cube.StateProbe.nope\": expected a state of StateProbe"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "bad" / "run.json"));
}

// Checks the bounds of frame rate, duration and their product; each message names the option and
// the value given.
TEST_F(RunSessionTest, LimitsOfTheRunAreInputErrors) {
    struct Case {
        const char* name;
        int fps;
        double duration;
        const char* expected;
    };
    const Case cases[] = {
        {"fps 0", 0, 1.0, "--fps: expected a whole number from 1 to 10000, got 0"},
        {"fps above", 10001, 1.0, "--fps: expected a whole number from 1 to 10000, got 10001"},
        {"no duration", 90, 0.0, "--duration: expected a positive number of seconds, got 0"},
        {"negative duration", 90, -1.0, "--duration: expected a positive number of seconds, got -1"},
        {"past 2^31 frames", 10000, 250000.0,
         "--duration: 250000 s at 10000 fps is 2500000000 frames; expected at most 2147483647 frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions o = Options("out");
        o.fps = c.fps;
        o.duration = c.duration;
        EXPECT_EQ(test::MessageOf<InputError>([&] { RunScene(o); }), c.expected);
    }
    // One check after the loop is enough, as the cases share the folder and any one of them
    // creating it would show here.
    EXPECT_FALSE(fs::exists(dir / "out")) << "nothing is created for a run that cannot start";
}

TEST_F(RunSessionTest, RunPastTheMotionSaysSoOnStderr) {
    RunOptions o = Options("out");
    o.duration = 1.5;
    ::testing::internal::CaptureStderr();
    const RunResult r = RunScene(o);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // 1.5 s at 90 fps is 135 frames: the longer run is carried out in full, and the message is a
    // notice, not an error.
    EXPECT_EQ(r.frames, 135);
    EXPECT_NE(err.find("the run lasts 1.5 s and its motion 1 s: the hands hold still after 1 s"), std::string::npos) << err;
}

TEST_F(RunSessionTest, ComponentErrorsUnderStrictExitWithOne) {
    failEachFrame = true;
    RunOptions o = Options("out");
    o.strict = true;
    const RunResult r = RunScene(o);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.failures, 90);
    // Repeats of the same error are folded into one line with the first frame and the count, while
    // the result and the manifest count all 90.
    EXPECT_EQ(ReadAll(dir / "out" / "errors.log"),
              "Cube: StateProbe.Update: the probe fails on purpose (first in frame 0, 90 times)\n");
    EXPECT_EQ(Manifest("out")["componentErrors"], 90);
}

/// A scene that shows a failure on purpose names it: under --strict the run fails only when the
/// errors differ from what the scene expects.
TEST_F(RunSessionTest, ExpectedErrorsDecideTheStrictExitCode) {
    struct Case {
        const char* name;
        bool fail;
        std::vector<std::string> expected;
        int exitCode;
        long long unexpected;
        std::vector<std::string> missing;
    };
    const Case cases[] = {
        {"expected and there", true, {"StateProbe.Update: the probe fails"}, 0, 0, {}},
        {"not expected", true, {}, 1, 90, {}},
        {"expected, not there", false, {"the probe fails"}, 1, 0, {"the probe fails"}},
        {"another error expected", true, {"Cube: Nope"}, 1, 90, {"Cube: Nope"}},
        {"none and none expected", false, {}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        failEachFrame = c.fail;
        expectedErrors = c.expected;
        RunOptions o = Options("out");
        o.strict = true;
        const RunResult r = RunScene(o);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.unexpectedFailures, c.unexpected);
        EXPECT_EQ(r.missingExpected, c.missing);
        const nlohmann::json m = Manifest("out");
        EXPECT_EQ(m["unexpectedComponentErrors"], c.unexpected);
        EXPECT_EQ(m["expectedErrorsMissing"], nlohmann::json(c.missing));
        o.strict = false;
        // This run goes into the same folder and replaces the manifest, so it has to come after
        // the checks on `m`.
        EXPECT_EQ(RunScene(o).exitCode, 0) << "without --strict errors never fail the run";
    }
}

} // namespace
} // namespace sonotouch

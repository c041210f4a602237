// The program as a user runs it: arguments in, exit code and messages out, signals.
#include "RunTestSupport.h"
#include "runtime/session/Runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sonotouch {
namespace {

using namespace sonotouch::test;

const std::string kRoot = SONOTOUCH_SOURCE_DIR;
const std::string kScene = kRoot + "/scenes/Baseline_Cube.json";

struct Exit {
    int code = -1;   // exit status; -1 when a signal ended it
    int signal = 0;  // the signal that ended it
    std::string out;
    std::string err;
};

/// Starts the program with `args`, its stdout and stderr in `dir`; `limit` bytes caps the files
/// it may write (0: none); `cwd` is the folder it starts in (default: the test's, the source tree).
pid_t Start(const std::vector<std::string>& args, const fs::path& dir, rlim_t limit = 0, const fs::path& cwd = {}) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        const int out = open((dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open((dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        if (limit > 0) {
            const rlimit r{limit, limit};
            setrlimit(RLIMIT_FSIZE, &r);
        }
        test::ExecProgram(SONOTOUCH_EXE, args);
    }
    return pid;
}

Exit Wait(pid_t pid, const fs::path& dir) {
    int status = 0;
    waitpid(pid, &status, 0);
    Exit e;
    if (WIFEXITED(status)) e.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
    e.out = ReadAll(dir / "stdout");
    e.err = ReadAll(dir / "stderr");
    return e;
}

Exit RunCli(const std::vector<std::string>& args, const fs::path& dir, rlim_t limit = 0) {
    return Wait(Start(args, dir, limit), dir);
}

/// The program started in folder `cwd`; stdout and stderr go to `dir`.
Exit RunIn(const fs::path& cwd, const std::vector<std::string>& args, const fs::path& dir) {
    return Wait(Start(args, dir, 0, cwd), dir);
}

const std::string kHelpLine = "Run with --help for more information.\n";

std::uint32_t U32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b.at(at + static_cast<std::size_t>(i)));
    return v;
}

/// Waits until the running program has written some rows and audio.
void WaitForProgress(const fs::path& out) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        std::error_code ec;
        if (fs::file_size(out / "trace.csv", ec) > 100000 && !ec && fs::file_size(out / "audio.wav", ec) > 1000000 && !ec) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "the run wrote nothing in time";
}

TEST(CommandLine, VersionComesFromTheProject) {
    TempDir dir;
    const Exit e = RunCli({"--version"}, dir.path());
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.out, std::string("sonotouch ") + ProgramVersion() + "\n");
}

/// A run that names no mesh file does not pay for loading Assimp: the program does not link
/// it, and opens its mesh importer module on the first mesh file.
TEST(CommandLine, MeshImporterLoadsOnlyForMeshFiles) {
    EXPECT_EQ(ReadAll(SONOTOUCH_EXE).find("libassimp"), std::string::npos) << "the program links Assimp";
    TempDir dir;
    const Exit e = RunCli({"features", kRoot + "/assets/animal/animal_ears.obj", "--corners", (dir / "c.txt").string(),
                           "--edges", (dir / "e.txt").string()},
                          dir.path());
    EXPECT_EQ(e.code, 0) << e.err;
    EXPECT_GT(fs::file_size(dir / "c.txt"), 0u);
    const Exit missing = RunCli({"features", (dir / "none.obj").string(), "--corners", (dir / "c.txt").string(), "--edges",
                                 (dir / "e.txt").string()},
                                dir.path());
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(missing.err, "sonotouch: " + (dir / "none.obj").string() + ": cannot load mesh: no such file\n");
}

TEST(CommandLine, ListNamesEachSceneWithItsDescription) {
    TempDir dir;
    const Exit e = RunCli({"list"}, dir.path());
    EXPECT_EQ(e.code, 0);
    // Names are padded to the longest one.
    EXPECT_THAT(e.out, ::testing::ContainsRegex("(^|\n)Baseline_Cube +Touch-trigger cube: a procedural tone per hand")) << e.out;
    for (const std::string& line : Lines(e.out)) EXPECT_FALSE(line.empty());
}

TEST(CommandLine, ComponentErrorsGoToStderrOnceWithThePrefix) {
    TempDir dir;
    const Exit e = RunCli({"run", kRoot + "/scenes/examples/Baseline_Cube_ConfidentWithoutBones.json", "--out",
                           (dir / "out").string(), "--duration", "0.1", "--strict"},
                          dir.path());
    EXPECT_EQ(e.code, 0) << "the scene expects this error, so --strict passes";
    const std::string line = "sonotouch: component error: Cube: Baseline_Cube.Update: index error: bone list";
    const std::size_t first = e.err.find(line);
    EXPECT_NE(first, std::string::npos) << e.err;
    EXPECT_EQ(e.err.find(line, first + 1), std::string::npos) << "once, not every frame: " << e.err;
}

struct MessageCase {
    const char* name;
    std::vector<std::string> args;
    std::string expected; // the whole of stderr
};

/// Runs each case in `cwd`: exit 2 and exactly the expected message.
void ExpectBadInput(const fs::path& cwd, const fs::path& dir, const std::vector<MessageCase>& cases) {
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Exit e = RunIn(cwd, c.args, dir);
        EXPECT_EQ(e.code, 2);
        EXPECT_EQ(e.err, c.expected);
    }
}

TEST(CommandLine, BadArgumentsExitWithTwoAndTheAllowedRange) {
    TempDir dir;
    const std::string out = (dir / "out").string();
    ExpectBadInput(dir.path(), dir.path(), {
        {"negative seed", {"run", kScene, "--seed", "-1", "--out", out},
         "sonotouch: --seed: expected a whole number from 0 to 18446744073709551615, got \"-1\"\n"},
        {"fps 0", {"run", kScene, "--fps", "0", "--out", out}, "sonotouch: --fps: expected a whole number from 1 to 10000, got \"0\"\n"},
        {"fps not whole", {"run", kScene, "--fps", "9.5", "--out", out},
         "sonotouch: --fps: expected a whole number from 1 to 10000, got \"9.5\"\n"},
        {"duration not a number", {"run", kScene, "--duration", "soon", "--out", out},
         "sonotouch: --duration: expected a number of seconds above 0 (at most 2147483647 frames at the fps), got \"soon\"\n"},
        {"too many frames", {"run", kScene, "--duration", "300000", "--fps", "10000", "--out", out},
         "sonotouch: --duration: 300000 s at 10000 fps is 3000000000 frames; expected at most 2147483647 frames\n"},
        {"no such day", {"run", kScene, "--now", "2026-02-30T12:00:00", "--out", out},
         "sonotouch: --now: expected a day from 01 to 28 in 2026-02, got \"2026-02-30T12:00:00\"\n"},
        {"no such hour", {"run", kScene, "--now", "2026-01-01T25:00:00", "--out", out},
         "sonotouch: --now: expected an hour from 00 to 23, got \"2026-01-01T25:00:00\"\n"},
        {"date without time", {"run", kScene, "--now", "2026-01-01", "--out", out},
         "sonotouch: --now: expected a local time YYYY-MM-DDTHH:MM:SS[.mmm], got \"2026-01-01\"\n"},
        {"no scene", {"run"}, "sonotouch: scene is required\n" + kHelpLine},
        {"unknown option", {"run", kScene, "--nope"}, "sonotouch: The following argument was not expected: --nope\n" + kHelpLine},
        {"no such file", {"run", (dir / "none.json").string()},
         "sonotouch: " + (dir / "none.json").string() + ": neither a scene file nor a shipped condition (sonotouch list names them)\n"},
    });
    EXPECT_FALSE(fs::exists(dir / "out")) << "no output for a run that cannot start";
}

/// An option given empty (`--out ''`, a variable that was never set) is a mistake, never its
/// default: every path and value option of every command.
TEST(CommandLine, EmptyValuesAreRefusedNotTakenAsDefaults) {
    TempDir dir;
    const std::string rec = kRoot + "/assets/recordings/grab.json";
    const std::string mesh = kRoot + "/assets/cube/cube.obj";
    ExpectBadInput(dir.path(), dir.path(), {
        {"run: scene", {"run", ""}, "sonotouch: scene: expected a scene file or a condition name, got \"\"\n"},
        {"run --out", {"run", kScene, "--out", ""}, "sonotouch: --out: expected a folder path, got \"\"\n"},
        {"run --motion", {"run", kScene, "--motion", ""}, "sonotouch: --motion: expected a motion file, got \"\"\n"},
        {"run --duration", {"run", kScene, "--duration", ""},
         "sonotouch: --duration: expected a number of seconds above 0 (at most 2147483647 frames at the fps), got \"\"\n"},
        {"run --now", {"run", kScene, "--now", ""}, "sonotouch: --now: expected a local time YYYY-MM-DDTHH:MM:SS[.mmm], got \"\"\n"},
        {"run --fps", {"run", kScene, "--fps", ""}, "sonotouch: --fps: expected a whole number from 1 to 10000, got \"\"\n"},
        {"demo --out", {"demo", "--out", ""}, "sonotouch: --out: expected a folder path, got \"\"\n"},
        {"report: dir", {"report", ""}, "sonotouch: dir: expected a run's output folder, got \"\"\n"},
        {"import: file", {"import", "", "--format", "leap", "--out", "m.csv"}, "sonotouch: file: expected a recording file, got \"\"\n"},
        {"import --out", {"import", rec, "--format", "leap", "--out", ""},
         "sonotouch: --out: expected a motion file name ending in .csv (imported motions are CSV motions), got \"\"\n"},
        {"import --place", {"import", rec, "--format", "leap", "--out", "m.csv", "--place", ""},
         "sonotouch: --place: expected a scene file or a condition name, got \"\"\n"},
        {"import --units", {"import", rec, "--format", "leap", "--out", "m.csv", "--units", ""},
         "sonotouch: --units: expected mm, cm or m, got \"\"\n"},
        {"import --place-at", {"import", rec, "--format", "leap", "--out", "m.csv", "--place-at", ""},
         "sonotouch: --place-at: expected 3 numbers X,Y,Z within ±10000 (metres), got \"\"\n"},
        {"import --transform", {"import", rec, "--format", "leap", "--out", "m.csv", "--transform", ""},
         "sonotouch: --transform: expected X,Y,Z[,YAW]: 3 or 4 numbers within ±10000, got \"\"\n"},
        {"bake-sdf: mesh", {"bake-sdf", "", "--out", "g.txt"}, "sonotouch: mesh: expected a mesh file, got \"\"\n"},
        {"bake-sdf --out", {"bake-sdf", mesh, "--out", ""}, "sonotouch: --out: expected a file path, got \"\"\n"},
        {"bake-sdf --margin", {"bake-sdf", mesh, "--out", "g.txt", "--margin", ""},
         "sonotouch: --margin: expected a distance from 0 to 10000 model units, got \"\"\n"},
        {"bake-sdf --threads", {"bake-sdf", mesh, "--out", "g.txt", "--threads", ""},
         "sonotouch: --threads: expected 0 (one per hardware thread) to 1024, got \"\"\n"},
        {"bake-sdf --half-extents", {"bake-sdf", mesh, "--out", "g.txt", "--half-extents", "4", "", "4"},
         "sonotouch: --half-extents: expected three whole numbers from 1 to 1000000 (grid units), got \"\"\n"},
        {"features: mesh", {"features", "", "--corners", "c.txt", "--edges", "e.txt"}, "sonotouch: mesh: expected a mesh file, got \"\"\n"},
        {"features --corners", {"features", mesh, "--corners", "", "--edges", "e.txt"},
         "sonotouch: --corners: expected a file path, got \"\"\n"},
        {"features --edges", {"features", mesh, "--corners", "c.txt", "--edges", ""},
         "sonotouch: --edges: expected a file path, got \"\"\n"},
        {"features --angle", {"features", mesh, "--corners", "c.txt", "--edges", "e.txt", "--angle", ""},
         "sonotouch: --angle: expected degrees from 0 up to (not including) 180, got \"\"\n"},
        {"cache-assets: files", {"cache-assets", mesh, "", "--into", "cache"},
         "sonotouch: files: expected a mesh file (.obj, .stl, .ply) or a distance grid text (.txt), got \"\"\n"},
        {"cache-assets --into", {"cache-assets", mesh, "--into", ""}, "sonotouch: --into: expected a folder path, got \"\"\n"},
    });
    for (const auto& e : fs::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "stdout" || name == "stderr") << "written by a refused command: " << name;
    }
}

/// A mistyped command or condition is named with the nearest right one.
TEST(CommandLine, UnknownCommandsAndConditionsNameTheNearest) {
    TempDir dir;
    const std::string rec = kRoot + "/assets/recordings/grab.json";
    ExpectBadInput(dir.path(), dir.path(), {
        {"rn", {"rn", "Baseline_Cube"}, "sonotouch: unknown command \"rn\"; did you mean \"run\"?\n"},
        {"ls", {"ls"}, "sonotouch: unknown command \"ls\"; did you mean \"list\"?\n"},
        {"letters swapped", {"dmeo"}, "sonotouch: unknown command \"dmeo\"; did you mean \"demo\"?\n"},
        {"repot", {"repot", "out"}, "sonotouch: unknown command \"repot\"; did you mean \"report\"?\n"},
        {"no command near", {"play"},
         "sonotouch: unknown command \"play\"; expected one of run, demo, list, report, bake-sdf, features, cache-assets, import, live, send-osc, study, compare\n"},
        {"condition mistyped", {"run", "Baseline_Cub"},
         "sonotouch: Baseline_Cub: neither a scene file nor a shipped condition; did you mean \"Baseline_Cube\"?\n"},
        {"condition in another case", {"run", "baseline_cube"},
         "sonotouch: baseline_cube: neither a scene file nor a shipped condition; did you mean \"Baseline_Cube\"?\n"},
        // A path of the source tree given in another folder: there is no such file here.
        {"shipped path elsewhere", {"run", "scenes/Baseline_Cube.json"},
         "sonotouch: scenes/Baseline_Cube.json: neither a scene file nor a shipped condition; did you mean \"Baseline_Cube\"?\n"},
        {"nothing near", {"run", "Untitled"},
         "sonotouch: Untitled: neither a scene file nor a shipped condition (sonotouch list names them)\n"},
        {"import --place", {"import", rec, "--format", "leap", "--out", "m.csv", "--place", "Guidance_Cub"},
         "sonotouch: --place: Guidance_Cub: neither a scene file nor a shipped condition; did you mean \"Guidance_Cube\"?\n"},
    });
    EXPECT_FALSE(fs::exists(dir / "m.csv"));
}

/// `list` names what `run` takes: a condition's name runs its shipped scene from any folder; a
/// file of that name (a path) wins over it, a folder does not.
TEST(CommandLine, ConditionNamesRunFromAnyFolder) {
    TempDir dir;
    Exit e = RunIn(dir.path(), {"run", "Baseline_Cube", "--duration", "0.1", "--now", "2026-01-02T03:04:05"}, dir.path());
    ASSERT_EQ(e.code, 0) << e.err;
    EXPECT_EQ(e.err, "wrote out/Baseline_Cube (9 frames)\n");
    nlohmann::json m = nlohmann::json::parse(ReadAll(dir / "out" / "Baseline_Cube" / "run.json"));
    EXPECT_EQ(m["scene"], kScene);
    EXPECT_EQ(m["motion"], kRoot + "/motions/demo.json");
    EXPECT_EQ(m["command"], nlohmann::json({SONOTOUCH_EXE, "run", "Baseline_Cube", "--duration", "0.1", "--now", "2026-01-02T03:04:05"}));

    // The output folder of that run is named like the condition: the name still means it.
    fs::create_directories(dir / "Baseline_Cube");
    e = RunIn(dir.path(), {"run", "Baseline_Cube", "--duration", "0.1", "--out", "again"}, dir.path());
    ASSERT_EQ(e.code, 0) << e.err;
    EXPECT_EQ(nlohmann::json::parse(ReadAll(dir / "again" / "run.json"))["scene"], kScene);

    const fs::path own = dir / "own";
    Write(own / "Baseline_Cube", "{\"name\": \"Mine\", \"motion\": \"" + kRoot + "/motions/demo.json\", \"objects\": []}");
    e = RunIn(own, {"run", "Baseline_Cube", "--duration", "0.1"}, dir.path());
    ASSERT_EQ(e.code, 0) << e.err;
    EXPECT_EQ(e.err, "wrote out/Mine (9 frames)\n");
    EXPECT_EQ(nlohmann::json::parse(ReadAll(own / "out" / "Mine" / "run.json"))["scene"], "Baseline_Cube");

    e = RunIn(dir.path(), {"import", kRoot + "/assets/recordings/grab.json", "--format", "leap", "--place", "Baseline_Cube", "--out",
                           "grab.csv"},
              dir.path());
    ASSERT_EQ(e.code, 0) << e.err;
    EXPECT_NE(e.err.find("; centred on Cube)"), std::string::npos) << e.err;
}

/// Relative paths on the command line are from the folder the program starts in, and
/// run.json records that folder beside them as given.
TEST(CommandLine, RelativePathsAreFromTheWorkingFolder) {
    TempDir dir;
    const fs::path cwd = kRoot + "/motions";
    const Exit e = RunIn(cwd, {"run", "../scenes/Baseline_Cube.json", "--motion", "recordings/grab.csv", "--duration", "0.1",
                               "--out", (dir / "out").string()},
                         dir.path());
    ASSERT_EQ(e.code, 0) << e.err;
    const nlohmann::json m = nlohmann::json::parse(ReadAll(dir / "out" / "run.json"));
    EXPECT_EQ(m["cwd"], cwd.string());
    EXPECT_EQ(m["scene"], "../scenes/Baseline_Cube.json");
    EXPECT_EQ(m["motion"], "recordings/grab.csv");
    EXPECT_EQ(m["inputs"].front()["file"], "../scenes/Baseline_Cube.json");
    EXPECT_EQ(m["inputs"].back()["file"], "recordings/grab.csv");
}

/// Typed options show their type and range in --help (the parse messages give them too).
TEST(CommandLine, HelpShowsTypesAndRanges) {
    TempDir dir;
    struct Case {
        std::string command;
        std::string line;
    };
    const Case cases[] = {
        {"run", "  scene FILE|CONDITION REQUIRED"},
        {"run", "  --out DIR                   Output folder (default: out/<scene name>/)"},
        {"run", "  --fps INT in [1 - 10000]    Frames per second (default 90)"},
        {"run", "  --duration FLOAT > 0        Seconds to run (default: the motion's length)"},
        {"run", "  --seed UINT in [0 - 18446744073709551615]"},
        {"run", "  --now YYYY-MM-DDTHH:MM:SS[.mmm]"},
        {"demo", "  --out DIR=out/demo          Output folder"},
        {"report", "  dir DIR REQUIRED            A run's output folder (with run.json)"},
        {"bake-sdf", "  --half-extents INT in [1 - 1000000] x 3 Excludes: --margin"},
        {"bake-sdf", "  --margin FLOAT in [0 - 10000] Excludes: --half-extents"},
        {"bake-sdf", "  --threads UINT in [0 - 1024]"},
        {"features", "  --angle FLOAT in [0 - 180)  Dihedral angle above which an edge is sharp, degrees (default 30)"},
        {"import", "  --min-confidence FLOAT in [0 - 1]"},
        {"import", "  --place FILE|CONDITION      Centre the recording's workspace on this scene's shape, facing it (a scene file "
                   "or a shipped condition's name)"},
        {"import", "  --smooth-min-cutoff FLOAT in [0.001 - 1000]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Exit e = RunCli({c.command, "--help"}, dir.path());
        EXPECT_EQ(e.code, 0);
        const std::vector<std::string> lines = Lines(e.out);
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << e.out;
    }
}

TEST(CommandLine, LocalTimesThatExistAreTaken) {
    TempDir dir;
    for (const char* now : {"2024-02-29T23:59:59", "2026-12-31T00:00:00.5", "2026-06-30T12:30:60.250"}) {
        SCOPED_TRACE(now);
        const Exit e = RunCli({"run", kScene, "--now", now, "--duration", "0.1", "--out", (dir / "out").string()}, dir.path());
        EXPECT_EQ(e.code, 0) << e.err;
    }
    EXPECT_EQ(nlohmann::json::parse(ReadAll(dir / "out" / "run.json"))["now"], "2026-06-30T12:30:60.250");
}

/// SIGINT, SIGTERM: the frame finishes, the outputs close whole, the manifest says
/// "complete": false, and the exit code is 128 + the signal.
TEST(CommandLine, StopSignalClosesEveryOutputAndExitsWith128PlusIt) {
    for (const auto& [signal, name] : {std::pair{SIGINT, "SIGINT"}, std::pair{SIGTERM, "SIGTERM"}}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const fs::path out = dir / "out";
        const pid_t pid = Start({"run", kScene, "--duration", "3000", "--out", out.string()}, dir.path());
        WaitForProgress(out);
        kill(pid, signal);
        const Exit e = Wait(pid, dir.path());
        EXPECT_EQ(e.signal, 0);
        EXPECT_EQ(e.code, 128 + signal) << e.err;
        EXPECT_NE(e.err.find("an incomplete run, see run.json"), std::string::npos) << e.err;
        const nlohmann::json m = nlohmann::json::parse(ReadAll(out / "run.json"));
        EXPECT_EQ(m["complete"], false);
        EXPECT_EQ(m["stoppedBy"], name);
        const int framesRun = m["framesRun"];
        EXPECT_GT(framesRun, 0);
        EXPECT_LT(framesRun, m["frames"].get<int>());
        const std::string trace = ReadAll(out / "trace.csv");
        EXPECT_EQ(trace.back(), '\n');
        EXPECT_EQ(Lines(trace).size(), static_cast<std::size_t>(framesRun) + 1);
        const std::string audio = ReadAll(out / "audio.wav");
        EXPECT_EQ(U32(audio, 54), audio.size() - 58) << "the header holds every sample";
        EXPECT_EQ(static_cast<long long>(U32(audio, 54)) / 8, static_cast<long long>(framesRun) * 490);
    }
}

/// SIGKILL cannot be caught: the audio header holds what was written before it, the trace
/// ends at a whole row (or one cut at a page boundary), and the missing manifest marks the run
/// incomplete.
TEST(CommandLine, KillLeavesReadableAudioWholeRowsAndNoManifest) {
    TempDir dir;
    const fs::path out = dir / "out";
    const pid_t pid = Start({"run", kScene, "--duration", "3000", "--out", out.string()}, dir.path());
    WaitForProgress(out);
    kill(pid, SIGKILL);
    const Exit e = Wait(pid, dir.path());
    EXPECT_EQ(e.signal, SIGKILL);
    EXPECT_FALSE(fs::exists(out / "run.json"));
    std::string trace = ReadAll(out / "trace.csv");
    if (trace.back() != '\n') {
        // The kernel stops a killed write only at a page boundary: a row that crossed one may be
        // cut there, nowhere else.
        EXPECT_EQ(trace.size() % static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), 0u) << "cut inside a page";
        trace.erase(trace.rfind('\n') + 1);
    }
    const auto rows = Lines(trace);
    const std::size_t columns = static_cast<std::size_t>(std::count(rows[0].begin(), rows[0].end(), ',')) + 1;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(static_cast<std::size_t>(std::count(rows[i].begin(), rows[i].end(), ',')) + 1, columns) << "row " << i;
    }
    const std::string audio = ReadAll(out / "audio.wav");
    const std::uint32_t dataBytes = U32(audio, 54);
    EXPECT_GT(dataBytes, 0u);
    EXPECT_LE(dataBytes, audio.size() - 58);
    EXPECT_EQ(U32(audio, 4), dataBytes + 50);
    SF_INFO info{};
    SNDFILE* f = sf_open((out / "audio.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    sf_close(f);
    EXPECT_EQ(info.frames * 8, static_cast<sf_count_t>(dataBytes));

    // Its lock file stays, but the kernel let go of the lock with the process: the folder is
    // free for the next run, which removes the file when it is done.
    EXPECT_EQ(ReadAll(out / ".sonotouch.lock"), std::to_string(pid) + "\n");
    const Exit next = RunCli({"run", kScene, "--duration", "1", "--out", out.string()}, dir.path());
    EXPECT_EQ(next.code, 0) << next.err;
    EXPECT_TRUE(fs::exists(out / "run.json"));
    EXPECT_FALSE(fs::exists(out / ".sonotouch.lock"));
}

/// Two runs into one folder at once: the second exits with 2 naming the folder and the first
/// run's process id, and touches nothing; the first's manifest vouches for its own files.
TEST(CommandLine, SecondRunIntoAFolderInUseExitsWithTwoAndTouchesNothing) {
    TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directories(dir / "first");
    fs::create_directories(dir / "second");
    const pid_t first = Start({"run", kScene, "--duration", "3000", "--out", out.string()}, dir / "first");
    WaitForProgress(out);
    kill(first, SIGSTOP); // mid-run, holding the folder, for as long as the second one takes
    const Exit second = RunCli({"run", kScene, "--duration", "1", "--out", out.string()}, dir / "second");
    kill(first, SIGCONT);
    kill(first, SIGTERM);
    const Exit e = Wait(first, dir / "first");
    EXPECT_EQ(second.code, 2);
    EXPECT_EQ(second.err, "sonotouch: " + out.string() + ": another run (process " + std::to_string(first) +
                              ") is writing into this folder; give another --out or wait for it to end\n");
    EXPECT_EQ(e.code, 128 + SIGTERM) << e.err;
    const nlohmann::json m = nlohmann::json::parse(ReadAll(out / "run.json"));
    EXPECT_EQ(m["command"].back(), out.string());
    EXPECT_EQ(m["command"][4], "3000") << "the first run's manifest";
    EXPECT_EQ(Lines(ReadAll(out / "trace.csv")).size(), m["framesRun"].get<std::size_t>() + 1);
    for (const auto& output : m["outputs"]) {
        SCOPED_TRACE(output["file"].get<std::string>());
        EXPECT_EQ(output["bytes"].get<long long>(), static_cast<long long>(fs::file_size(out / output["file"].get<std::string>())));
    }
    EXPECT_FALSE(fs::exists(out / ".sonotouch.lock")) << "gone with the run that held it";
}

/// A truly full disk (a small tmpfs of the test's own): exit 3 naming the file that did not
/// fit, no manifest; the trace still ends at a whole row, and audio.wav holds exactly the
/// samples its header counts.
TEST(CommandLine, FullDiskIsAFailedOutputThatEndsAtWholeRows) {
    TempDir dir;
    const fs::path small = dir / "small";
    const fs::path seen = dir / "seen";
    fs::create_directories(small);
    const fs::path out = small / "out";
    const int code = InSmallFileSystem(small, 1 << 20, [&] {
        const Exit e = RunCli({"run", kScene, "--out", out.string()}, dir.path());
        fs::copy(out, seen, fs::copy_options::recursive);
        return e.signal != 0 ? 128 + e.signal : e.code;
    });
    if (code == kNoSmallFileSystem) GTEST_SKIP() << "no mount namespace or tmpfs mount permitted here";
    EXPECT_EQ(code, 3);
    // Whichever output found the disk full first (the records write on a thread of their own,
    // so any file of the folder can be the one): one line naming one file of the run's folder.
    const std::string err = ReadAll(dir / "stderr");
    const std::string prefix = "sonotouch: " + out.string() + "/";
    const std::string suffix = ": cannot write: No space left on device\n";
    ASSERT_GT(err.size(), prefix.size() + suffix.size()) << err;
    EXPECT_EQ(err.substr(0, prefix.size()), prefix) << err;
    EXPECT_EQ(err.substr(err.size() - suffix.size()), suffix) << err;
    const std::string file = err.substr(prefix.size(), err.size() - prefix.size() - suffix.size());
    EXPECT_EQ(file.find_first_of("/\n"), std::string::npos) << err;
    EXPECT_TRUE(fs::exists(seen / file)) << file;
    EXPECT_FALSE(fs::exists(seen / "run.json"));
    EXPECT_FALSE(fs::exists(seen / ".sonotouch.lock"));
    const std::string trace = ReadAll(seen / "trace.csv");
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), '\n');
    const auto rows = Lines(trace);
    EXPECT_GT(rows.size(), 1u);
    const auto columns = std::count(rows[0].begin(), rows[0].end(), ',');
    for (std::size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(std::count(rows[i].begin(), rows[i].end(), ','), columns) << "row " << i;
    }
    const std::string audio = ReadAll(seen / "audio.wav");
    ASSERT_GE(audio.size(), 58u);
    EXPECT_EQ(U32(audio, 54), audio.size() - 58);
}

/// A file size limit fails the write (the program ignores SIGXFSZ): exit 3, the file named.
TEST(CommandLine, FileSizeLimitIsAFailedOutputWithItsOwnExitCode) {
    TempDir dir;
    const fs::path out = dir / "out";
    const Exit e = RunCli({"run", kScene, "--duration", "60", "--out", out.string()}, dir.path(), 2 * 1024 * 1024);
    EXPECT_EQ(e.signal, 0);
    EXPECT_EQ(e.code, 3);
    EXPECT_NE(e.err.find("sonotouch: " + (out / "audio.wav").string() + ": cannot write: File too large"), std::string::npos)
        << e.err;
    EXPECT_FALSE(fs::exists(out / "run.json"));
}

} // namespace
} // namespace sonotouch

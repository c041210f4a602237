// The live command as a user starts it: signals end it normally, bad input exits with 2.
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

using sonotouch::test::ReadAll;

// Runs the built program as a child process and judges it from outside, by its exit code, its
// stderr and the run.json it leaves. Start forks, sends the child's output to files in dir and
// executes the program; Wait reaps it and returns one number for how it ended. One test interrupts
// a running session with a signal, the other feeds in bad arguments and compares the messages. The
// directory must exist before Start, and the output files are read only after Wait, when the child
// has finished writing.
pid_t Start(const std::vector<std::string>& args, const fs::path& dir) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open((dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open((dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        // Set after the fork, so only the child sees it. The session then needs no sound hardware,
        // and the manifest check for the "dummy" driver confirms that it took effect.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        sonotouch::test::ExecProgram(SONOTOUCH_EXE, args);
    }
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A death by signal is reported the way shells do it: SIGINT (2) gives 130 and SIGTERM (15)
    // gives 143. A program that does not handle the signal therefore cannot look like exit code 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(LiveCommand, CtrlCAndSigtermEndTheSessionNormally) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const fs::path dir = fs::path(::testing::TempDir()) / ("live_cli_" + std::to_string(getpid()) + "_" + std::to_string(signal));
        fs::remove_all(dir);
        fs::create_directories(dir);
        const pid_t pid = Start({"live", "Baseline_Cube", "--hands", "motion:motions/demo.json", "--out", (dir / "out").string(),
                                 "--now", "2026-01-02T03:04:05"},
                                dir);
        // Well under way: the motion lasts 9 s.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        kill(pid, signal);
        // Waiting comes first, because run.json is parsed next and must be complete by then.
        EXPECT_EQ(Wait(pid), 0) << ReadAll(dir / "stderr");
        const auto j = nlohmann::json::parse(ReadAll(dir / "out" / "run.json"));
        EXPECT_EQ(j["complete"], true);
        EXPECT_EQ(j["live"], true);
        // The session is stopped long before the motion ends, yet it must count as complete, with
        // the frame total equal to the frames that really ran.
        EXPECT_EQ(j["framesRun"], j["frames"]);
        EXPECT_EQ(j["audioDevice"]["driver"], "dummy");
        fs::remove_all(dir);
    }
}

TEST(LiveCommand, BadInputExitsWith2NamingIt) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    };
    // Each message is the whole expected stderr, final newline included, so a changed word or an
    // extra line fails the case. The last case has well-formed options and fails only when the
    // port is opened, so its text ends with the system's own error.
    const Case cases[] = {
        {"no device of that name", {"live", "Baseline_Cube", "--hands", "osc:0", "--audio", "Nope"},
         "sonotouch: --audio: no output device \"Nope\" (sonotouch live --list-devices lists them)\n"},
        {"a buffer above 10 ms", {"live", "Baseline_Cube", "--buffer", "1000"},
         "sonotouch: --buffer: expected a whole number from 32 to 441, got \"1000\"\n"},
        {"a bad OSC-out address", {"live", "Baseline_Cube", "--osc-out", "localhost"},
         "sonotouch: --osc-out: expected [HOST:]PORT with a port from 1 to 65535, got \"localhost\"\n"},
        {"no motion there", {"live", "Baseline_Cube", "--hands", "motion:nothing.json", "--audio", "none"},
         "sonotouch: nothing.json: cannot read file (the motion named by --hands)\n"},
        {"a view port out of range", {"live", "Baseline_Cube", "--view", "70000"},
         "sonotouch: --view: expected a whole number from 0 to 65535, got \"70000\"\n"},
        {"a view host without a view", {"live", "Baseline_Cube", "--view-host", "0.0.0.0"},
         "sonotouch: --view-host: expected --view PORT with it\n"},
        {"a headset without the view", {"live", "Baseline_Cube", "--hands", "ws", "--audio", "none"},
         "sonotouch: --hands ws: expected --view PORT (the hands come over the live view's WebSocket)\n"},
        {"a view host that is no address here", {"live", "Baseline_Cube", "--hands", "ws", "--audio", "none", "--view", "0", "--view-host", "192.0.2.1"},
         "sonotouch: --view: cannot listen on 192.0.2.1:0: Cannot assign requested address\n"},
    };
    const fs::path dir = fs::path(::testing::TempDir()) / ("live_cli_bad_" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each child is waited for before the next starts. The cases share one directory, and
        // Start truncates the output files, so stderr holds this case's message alone.
        EXPECT_EQ(Wait(Start(c.args, dir)), 2);
        EXPECT_EQ(ReadAll(dir / "stderr"), c.message);
    }
    fs::remove_all(dir);
}

} // namespace

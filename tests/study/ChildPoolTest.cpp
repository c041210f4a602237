/*
 * Runs small shell scripts through ChildPool and checks how their ends are reported, how many run
 * at once, and what a timeout or a stop does to them. Shell wraps a script as a ChildJob, and Run
 * gives back outcomes in the order of the jobs, whatever order they end in. The started and done
 * callbacks let a test count or interrupt while Run is still working.
 */
#include "study/ChildPool.h"

#include "StudyFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

namespace sonotouch {
namespace {

// The pool runs any program; /bin/sh -c stands for runs that exit, crash or hang.
ChildJob Shell(const std::string& script, const std::string& log, double timeout = 60.0) { return {{"-c", script}, log, timeout}; }

class ChildPoolTest : public test::StudyFolder {};

TEST_F(ChildPoolTest, EachChildsEndIsToldApart) {
    struct Case {
        const char* name;
        const char* script;
        double timeout;
        int exitCode;
        int signal;
        bool timedOut;
    };
    // A child that exits by itself has signal 0, and one ended by a signal has exit code -1. In
    // the crash case $$ is the shell's own process id, so the shell signals itself.
    const Case cases[] = {
        {"exits 0", "exit 0", 60.0, 0, 0, false},
        {"exits 3", "echo 'sonotouch: x: cannot write' >&2; exit 3", 60.0, 3, 0, false},
        {"crashes", "kill -SEGV $$", 60.0, -1, SIGSEGV, false},
        {"runs past its timeout", "sleep 30", 0.3, -1, SIGTERM, true},
    };
    std::vector<ChildJob> jobs;
    for (const Case& c : cases) jobs.push_back(Shell(c.script, Path(std::string("logs/") + c.name + ".log"), c.timeout));
    ChildPool pool("/bin/sh", 4);
    const std::vector<ChildOutcome> out = pool.Run(jobs);
    ASSERT_EQ(out.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(out[i].exitCode, cases[i].exitCode);
        EXPECT_EQ(out[i].signal, cases[i].signal);
        EXPECT_EQ(out[i].timedOut, cases[i].timedOut);
        EXPECT_FALSE(out[i].notStarted);
    }
    // The script wrote this line to standard error, so finding it here shows that the log captures
    // that stream.
    std::ifstream log(Path("logs/exits 3.log"));
    std::string line;
    std::getline(log, line);
    EXPECT_EQ(line, "sonotouch: x: cannot write");
}

// The shell puts a sleep in the background, notes its process id and waits. Ending the shell alone
// would leave that sleep running, so the test follows the grandchild.
TEST_F(ChildPoolTest, ATimeoutEndsWhatTheChildStarted) {
    const std::string pidFile = Path("grandchild.pid");
    ChildPool pool("/bin/sh", 1);
    // Long enough for a loaded machine's shell to start its child and say so.
    const std::vector<ChildOutcome> out = pool.Run({Shell("sleep 30 & echo $! > '" + pidFile + "'; wait", Path("logs/g.log"), 3.0)});
    ASSERT_TRUE(out[0].timedOut);
    std::ifstream in(pidFile);
    pid_t grandchild = 0;
    ASSERT_TRUE(in >> grandchild);
    // Gone, or a zombie waiting for whoever adopted it, once the signal has landed.
    std::string state;
    // Up to 100 looks 50 ms apart make about 5 s. With the 3 s timeout that stays well under the
    // 30 s sleep, so the grandchild cannot pass by ending on its own.
    for (int i = 0; i < 100; ++i) {
        std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
        std::string pid, name;
        // If the process has vanished, the read fails before it reaches state, which would then
        // still hold the previous look's value.
        state.clear();
        if (!(stat >> pid >> name >> state) || state == "Z") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!state.empty()) {
        EXPECT_EQ(state, "Z");
    }
}

TEST_F(ChildPoolTest, NoMoreRunAtOnceThanItsSlots) {
    std::vector<ChildJob> jobs;
    for (int i = 0; i < 6; ++i) jobs.push_back(Shell("sleep 0.1", Path("logs/" + std::to_string(i) + ".log")));
    ChildPool pool("/bin/sh", 2);
    int running = 0, most = 0;
    pool.started = [&](std::size_t) { most = std::max(most, ++running); };
    pool.done = [&](std::size_t, const ChildOutcome&) { --running; };
    for (const ChildOutcome& o : pool.Run(jobs)) EXPECT_EQ(o.exitCode, 0);
    // Exactly 2: a higher peak would break the limit, and a peak of 1 would mean the second slot
    // was never used.
    EXPECT_EQ(most, 2);
}

TEST_F(ChildPoolTest, AStopEndsTheRunningAndStartsNoMore) {
    std::vector<ChildJob> jobs;
    for (int i = 0; i < 4; ++i) jobs.push_back(Shell("sleep 30", Path("logs/" + std::to_string(i) + ".log")));
    std::atomic<int> stop{0};
    ChildPool pool("/bin/sh", 2);
    pool.started = [&](std::size_t job) {
        // Job 1 is the second to start, so both slots are taken when the flag is set and jobs 2
        // and 3 are still waiting. The flag holds SIGINT, yet the children are ended with SIGTERM.
        if (job == 1) stop = SIGINT;
    };
    const std::vector<ChildOutcome> out = pool.Run(jobs, &stop);
    for (int i : {0, 1}) {
        EXPECT_TRUE(out[static_cast<std::size_t>(i)].stopped);
        EXPECT_EQ(out[static_cast<std::size_t>(i)].signal, SIGTERM);
    }
    for (int i : {2, 3}) EXPECT_TRUE(out[static_cast<std::size_t>(i)].notStarted);
}

} // namespace
} // namespace sonotouch

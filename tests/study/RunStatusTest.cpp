/*
 * Checks how StatusOf turns a child's outcome, its log and its timeout into a status word, an exit
 * code and an error text. Each result is also written with WriteStatus and read back with
 * ReadStatus, and must return unchanged.
 */
#include "study/RunStatus.h"

#include "StudyFolder.h"

#include <gtest/gtest.h>

#include <csignal>

namespace sonotouch {
namespace {

class RunStatusTest : public test::StudyFolder {};

TEST_F(RunStatusTest, AChildsEndBecomesTheStatusTheTablesShow) {
    // What a run writes: notes and component errors are no reason it failed.
    const std::string log = Write("run.log",
                                  "sonotouch: note: the run lasts 9 s and its motion 3 s\n"
                                  "sonotouch: component error: Cube: Baseline_Cube.Update: null reference: x (first in frame 1, 1 time)\n"
                                  "sonotouch: scenes/x.json: /objects/0/scale: expected 3 numbers\n"
                                  "wrote out/x (0 frames)\n");
    struct Case {
        const char* name;
        ChildOutcome outcome;
        const char* status;
        int exitCode;
        const char* error;
    };
    // The cases share one log, so the differences come from the outcome alone. Being timed out or
    // stopped outranks the exit code: 143 with timedOut set is "timeout", not "failed". For a
    // failure or a crash, the error is the log's third line without its "sonotouch: " prefix.
    const Case cases[] = {
        {"ok", {.exitCode = 0}, "ok", 0, ""},
        {"bad input", {.exitCode = 2}, "failed", 2, "scenes/x.json: /objects/0/scale: expected 3 numbers"},
        {"a crash", {.signal = SIGSEGV}, "crashed", -1, "ended by SIGSEGV after: scenes/x.json: /objects/0/scale: expected 3 numbers"},
        {"a timeout", {.exitCode = 143, .timedOut = true}, "timeout", 143, "ran past its timeout of 2.5 s and was stopped"},
        {"stopped with the study", {.exitCode = 130, .stopped = true}, "stopped", 130, "stopped with the study"},
        {"never started", {.notStarted = true}, "not run", -1, "the study was stopped before this run started"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 2.5 is the timeout in seconds, which the timeout case expects to find in its error
        // text.
        const RunStatus s = StatusOf(c.outcome, log, 2.5);
        EXPECT_EQ(s.status, c.status);
        EXPECT_EQ(s.exitCode, c.exitCode);
        EXPECT_EQ(s.error, c.error);
        // As its file keeps it.
        WriteStatus(Path("s.status.json"), s);
        const std::optional<RunStatus> back = ReadStatus(Path("s.status.json"));
        // Ends the test when nothing could be read, since the optional is dereferenced below.
        ASSERT_TRUE(back);
        EXPECT_EQ(back->status, s.status);
        EXPECT_EQ(back->exitCode, s.exitCode);
        EXPECT_EQ(back->error, s.error);
    }
    // A run that failed without a word says its exit code.
    EXPECT_EQ(StatusOf({.exitCode = 4}, Write("empty.log", ""), 1.0).error, "exit code 4");
}

} // namespace
} // namespace sonotouch

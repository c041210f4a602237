// The Slurm path against a real cluster: scripts/slurm-local.sh starts a single-node one and
// exports SLURM_CONF and SONOTOUCH_SLURM_DIR (make test-slurm, which CI runs). Without them the
// tests skip, unless SONOTOUCH_SLURM_REQUIRED says they must run.
#include "StudyFolder.h"
#include "TestSupport.h"
#include "study/ChildPool.h"
#include "study/StudyFile.h"
#include "study/StudyRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace sonotouch {
namespace {

namespace fs = std::filesystem;

// Gives each test a study folder and a way to send a study through the cluster. SetUp decides
// whether the test body runs at all, and Submit returns the text the tests compare.
class SlurmClusterTest : public test::StudyFolder {
protected:
    // The base class is set up first because this override replaces its SetUp. FAIL and GTEST_SKIP
    // both return from here, and GoogleTest then leaves out the test body.
    void SetUp() override {
        StudyFolder::SetUp();
        if (std::getenv("SONOTOUCH_SLURM_DIR") == nullptr) {
            if (std::getenv("SONOTOUCH_SLURM_REQUIRED") != nullptr) FAIL() << "no cluster: run it under scripts/slurm-local.sh run";
            GTEST_SKIP() << "no Slurm cluster: make test-slurm starts a single-node one (scripts/slurm-local.sh) and runs these";
        }
    }

    /// Submits the study with --slurm and waits for its gathering step's output.
    std::string Submit(const std::string& study, const std::string& out) {
        // The submitting command runs as a single child with 60 s to finish. A bad exit code is
        // recorded without ending the function.
        ChildPool pool(SONOTOUCH_EXE, 1);
        const auto done = pool.Run({{{"study", study, "--out", out, "--slurm", "--throttle", "4"}, Path("submit.log"), 60.0}});
        EXPECT_EQ(done[0].exitCode, 0) << test::ReadAll(Path("submit.log"));
        const fs::path gather = fs::path(out) / "slurm" / "gather.out";
        // After three minutes the wait gives up and returns whatever the file holds, so the
        // caller's comparison fails instead of the test hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (std::chrono::steady_clock::now() < deadline) {
            // "wrote " counts only at the start of a line. It opens the output when all went well,
            // but follows a line break when a failed task is reported first.
            if (test::ReadAll(gather).find("\nwrote ") != std::string::npos || test::ReadAll(gather).starts_with("wrote ")) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return test::ReadAll(gather);
    }
};

TEST_F(SlurmClusterTest, TheExampleGivesTheSameTableAsOnOneMachine) {
    const std::string example = std::string(SONOTOUCH_SOURCE_DIR) + "/studies/example.json";
    const Study s = ReadStudyFile(example);
    StudyOptions local;
    local.outDir = Path("local");
    local.jobs = 8;
    local.program = SONOTOUCH_EXE;
    // The local run is the reference: study.csv must match it byte for byte, so neither the 8
    // parallel jobs nor the cluster may affect the table.
    ASSERT_EQ(RunStudyLocally(s, PlanStudy(s), local).exitCode, 0);

    // The space in the folder name means the path must survive the submission and the job's own
    // commands in one piece.
    const std::string gathered = Submit(example, Path("cluster dir"));
    EXPECT_EQ(gathered, "wrote " + Path("cluster dir") + "/study.csv, study-runs.csv and study.html (24 runs: 24 ok, 0 not ok)\n");
    EXPECT_EQ(test::ReadAll(Path("cluster dir/study.csv")), test::ReadAll(Path("local/study.csv")));
    EXPECT_TRUE(fs::exists(Path("cluster dir/study.html")));
}

TEST_F(SlurmClusterTest, TheGatheringStepNamesAFailedTaskWithItsLog) {
    CopyMotion("touch.json", "touch.json");
    // The second condition sets active to 3 where true or false is required, so one of the two
    // runs fails while the other still succeeds.
    const std::string study = Write("s.json", R"({"conditions": ["Baseline_Cube",
        {"name": "broken", "scene": "Baseline_Cube", "overrides": {"Cube": {"active": 3}}}],
        "motions": ["motions/touch.json"], "duration": 0.5})");
    const std::string out = Path("out");
    const std::string gathered = Submit(study, out);
    EXPECT_EQ(gathered, "sonotouch: cluster task 1 did not finish every run; its log: " + out + "/slurm/task-1.out\n"
                        "wrote " + out + "/study.csv, study-runs.csv and study.html (2 runs: 1 ok, 1 not ok)\n");
    // The runs table must carry the failed run's exit code, 2, and the place in the condition file
    // that caused it.
    EXPECT_NE(test::ReadAll(out + "/study-runs.csv").find(",failed,2," + out + "/conditions/broken.json: /Cube/active: expected true or false,"),
              std::string::npos);
}

} // namespace
} // namespace sonotouch

// `sonotouch study` and `sonotouch compare` as a user types them.
#include "StudyFolder.h"
#include "TestSupport.h"
#include "study/ChildPool.h"
#include "study/SlurmScript.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace sonotouch {
namespace {

namespace fs = std::filesystem;

// Runs the built sonotouch as a child process on a small study file and compares what it prints,
// its exit code and the files it leaves. Sonotouch() gives stdout and Errors() gives stderr, so a
// test picks the one its mode writes to.
class StudyCommandTest : public test::StudyFolder {
protected:
    // The base SetUp must come first: it empties the test's folder and makes motions/, which
    // CopyMotion needs.
    void SetUp() override {
        StudyFolder::SetUp();
        CopyMotion("touch.json", "touch.json");
        // Three conditions, one motion and three participants make 9 runs, with one seed by
        // default. Participant 03 brings an order of its own, so both counterbalanced and given
        // orders occur.
        m_study = Write("s.json", R"({"conditions": ["Baseline_Cube", "Shape_Cube", "Cylinder"], "motions": ["motions/touch.json"],
                                      "duration": 0.5, "order": "counterbalanced",
                                      "participants": ["01", "02", {"id": "03", "session": 2, "order": ["Cylinder", "Shape_Cube", "Baseline_Cube"]}]})");
    }
    /// stdout of sonotouch with `args`.
    static std::pair<int, std::string> Sonotouch(std::vector<std::string> args) {
        // RunAndCapture takes the program as the first word. The vector is a by-value copy, so the
        // caller's list is untouched.
        args.insert(args.begin(), SONOTOUCH_EXE);
        return RunAndCapture(args);
    }
    /// Exit code and stderr.
    std::pair<int, std::string> Errors(const std::vector<std::string>& args) {
        // The pool already knows the program, so args starts at the subcommand here. Callers
        // compare the whole log, even several times within one test, so each child has to start
        // errors.log afresh.
        ChildPool pool(SONOTOUCH_EXE, 1);
        const auto out = pool.Run({{args, Path("errors.log"), 60.0}});
        return {out[0].exitCode, test::ReadAll(Path("errors.log"))};
    }
    std::string m_study;
};

TEST_F(StudyCommandTest, PlanPrintsEachParticipantsOrder) {
    // Participants 01 and 02 take rows 1 and 2 of the square, each starting one condition later
    // than the last. Participant 03 keeps the order in the file and is marked as given.
    EXPECT_EQ(Sonotouch({"study", m_study, "--plan"}),
              (std::pair<int, std::string>{0, "sub-01 ses-1: Baseline_Cube Shape_Cube Cylinder  (balanced Latin square row 1)\n"
                                              "sub-02 ses-1: Shape_Cube Cylinder Baseline_Cube  (balanced Latin square row 2)\n"
                                              "sub-03 ses-2: Cylinder Shape_Cube Baseline_Cube  (given)\n"}));
}

TEST_F(StudyCommandTest, ListCommandsGivesOneRunnableLinePerRun) {
    const std::string out = Path("out");
    const auto [code, text] = Sonotouch({"study", m_study, "--out", out, "--list-commands"});
    ASSERT_EQ(code, 0);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 9u);
    const std::string scenes = std::string(SONOTOUCH_SOURCE_DIR) + "/scenes/";
    // Each participant has three runs, so index 3 is the first run of sub-02, whose order starts
    // with Shape_Cube. The frame rate 90 and seed 0 are spelt out although the study file sets
    // neither, so a line does not lean on defaults.
    EXPECT_EQ(lines[3], ShellQuote(SONOTOUCH_EXE) + " 'run' " + ShellQuote(scenes + "Shape_Cube.json") + " '--motion' " +
                            ShellQuote(Path("motions/touch.json")) + " '--out' " + ShellQuote(out + "/sub-02/ses-1/Shape_Cube/touch/0") +
                            " '--fps' '90' '--seed' '0' '--duration' '0.5' '--participant' '02' '--session' '1'");
    // A plain loop of them makes the study's runs, which the study then finds done.
    for (const std::string& l : lines) ASSERT_EQ(std::system((l + " 2>/dev/null").c_str()), 0) << l;
    // The runs were made by the printed lines and not by the study, yet it must recognise them: no
    // run may be left "to run".
    const auto [dryCode, dry] = Sonotouch({"study", m_study, "--out", out, "--dry-run"});
    EXPECT_EQ(dryCode, 0);
    EXPECT_EQ(dry.find("to run"), std::string::npos) << dry;
    EXPECT_NE(dry.find(out + "/sub-03/ses-2/Cylinder/touch/0\tdone\n"), std::string::npos) << dry;
    // A single run is told just its own participant and folder, so this table of orders has to
    // come from the study calls above.
    EXPECT_EQ(test::ReadAll(out + "/participants.tsv"),
              "participant_id\tsession\torder\torder_from\n"
              "sub-01\tses-1\tBaseline_Cube,Shape_Cube,Cylinder\tbalanced Latin square row 1\n"
              "sub-02\tses-1\tShape_Cube,Cylinder,Baseline_Cube\tbalanced Latin square row 2\n"
              "sub-03\tses-2\tCylinder,Shape_Cube,Baseline_Cube\tgiven\n");
}

TEST_F(StudyCommandTest, CompareRunsOneMotionUnderEachCondition) {
    const std::string out = Path("cmp");
    // Without participants the runs go under runs/, then condition, motion name and seed, as the
    // paths below show.
    const auto [code, errors] = Errors({"compare", Path("motions/touch.json"), "--conditions", "Baseline_Cube,Shape_Cube", "--out", out, "--duration", "0.5"});
    EXPECT_EQ(code, 0) << errors;
    for (const char* run : {"runs/Baseline_Cube/touch/0/run.json", "runs/Shape_Cube/touch/0/run.json", "study.csv", "study.html"}) {
        EXPECT_TRUE(fs::exists(fs::path(out) / run)) << run;
    }
}

TEST_F(StudyCommandTest, EmitOnlyWritesTheJobScriptsAndSubmitsNothing) {
    // The space in the folder name makes the check on the script's --out depend on quoting.
    const std::string out = Path("on cluster");
    const auto [code, errors] = Errors({"study", m_study, "--out", out, "--slurm", "--emit-only", "--chunk", "4", "--throttle", "2"});
    EXPECT_EQ(code, 0);
    // 9 runs in chunks of 4 give 3 tasks of 4, 4 and 1 runs, hence the array 0-2 below. The %2
    // after it is the throttle.
    EXPECT_EQ(errors, "wrote " + out + "/slurm/array.sh (3 array tasks of 4 runs) and " + out + "/slurm/gather.sh\n");
    const std::string array = test::ReadAll(out + "/slurm/array.sh");
    EXPECT_NE(array.find("#SBATCH --array=0-2%2\n"), std::string::npos) << array;
    EXPECT_NE(array.find("--out " + ShellQuote(out) + " --task \"$SLURM_ARRAY_TASK_ID\" --chunk 4"), std::string::npos) << array;
    EXPECT_TRUE(fs::exists(out + "/plan.json"));
    // The test takes a missing slurm/jobs as the sign that nothing was submitted.
    EXPECT_FALSE(fs::exists(out + "/slurm/jobs"));
}

// Each case must end with exit code 2 and exactly one line on stderr. The messages name the option
// at fault first, so a new option check should keep that form.
TEST_F(StudyCommandTest, BadOptionsAreRefused) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    };
    // {study} and {motion} stand for paths that are known only once the fixture has made its
    // folder. With 9 runs and one run a task, the valid tasks are 0 to 8, so 9 is the first number
    // refused.
    const Case cases[] = {
        {"no pool", {"study", "{study}", "--jobs", "0"}, "sonotouch: --jobs: expected a whole number from 1 to 4096, got \"0\"\n"},
        {"no time", {"study", "{study}", "--timeout", "-1"}, "sonotouch: --timeout: expected a number of seconds above 0, got \"-1\"\n"},
        {"two modes", {"study", "{study}", "--plan", "--dry-run"}, "sonotouch: --dry-run, --list-commands, --plan, --slurm, --task, --gather: expected at most one of them\n"},
        {"emit without slurm", {"study", "{study}", "--emit-only"}, "sonotouch: --emit-only: expected --slurm with it\n"},
        {"a task past the runs", {"study", "{study}", "--task", "9"}, "sonotouch: --task: expected a task below 9 (9 runs, 1 a task), got 9\n"},
        {"compare twice one", {"compare", "{motion}", "--conditions", "Cylinder,Cylinder"}, "sonotouch: --conditions: expected each condition once, got \"Cylinder\" twice\n"},
        {"compare an unknown", {"compare", "{motion}", "--conditions", "Cylindr"}, "sonotouch: --conditions: Cylindr: neither a scene file nor a shipped condition; did you mean \"Cylinder\"?\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        // Taken by reference to fill in the placeholders in this case's copy of the arguments; the
        // table itself is const.
        for (std::string& a : args) {
            if (a == "{study}") a = m_study;
            if (a == "{motion}") a = Path("motions/touch.json");
        }
        EXPECT_EQ(Errors(args), (std::pair<int, std::string>{2, c.message}));
    }
}

} // namespace
} // namespace sonotouch

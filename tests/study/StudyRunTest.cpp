/*
 * Runs whole studies with the built program and checks what they leave on disk. The fixture writes
 * a study file, and RunIt() reads, plans and runs it into one output folder, so calling it again
 * resumes the same study. The tests cover failing runs, resuming after a finished or a killed
 * study, and the lock that keeps two studies out of one folder. Whether a run was repeated is
 * judged by the modification time of its run.json. One last test starts single runs directly
 * through a ChildPool.
 */
#include "study/StudyRunner.h"

#include "StudyFolder.h"
#include "TestSupport.h"
#include "platform/base/Errors.h"
#include "runtime/session/FolderLock.h"
#include "study/ChildPool.h"
#include "study/RunStatus.h"
#include "study/StudyFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sonotouch {
namespace {

namespace fs = std::filesystem;
using test::MessageOf;

// A file that cannot be opened reads as an empty string, so a missing log or table shows up as a
// failed comparison or parse.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/// The cells of a CSV without quoted commas, row by row.
std::vector<std::vector<std::string>> Rows(const std::string& text) {
    // An empty line becomes a row without cells.
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::istringstream l(line);
        for (std::string cell; std::getline(l, cell, ',');) cells.push_back(cell);
        // getline yields no cell after a final comma: "a,b," would give two cells, so the empty
        // third one is added here.
        if (!line.empty() && line.back() == ',') cells.emplace_back();
        rows.push_back(std::move(cells));
    }
    return rows;
}

// Looks a cell up by its header name; row 0 is the header, so data starts at row 1. An unknown
// name gives an index past the header's end, and at() then throws for a row no longer than the
// header.
std::string Column(const std::vector<std::vector<std::string>>& rows, std::size_t row, const std::string& name) {
    const auto& header = rows.at(0);
    const auto at = static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    return rows.at(row).at(at);
}

/// A study of three conditions (one with overrides, one whose overrides fail) on one motion
/// with two seeds, run by the built sonotouch.
class StudyRunTest : public test::StudyFolder {
protected:
    // Makes 3 conditions by 2 seeds, 6 runs in all. The "broken" condition sets "active" to a
    // string where a boolean is expected, so its two runs fail. The output folder is only named
    // here, not created.
    void SetUp() override {
        StudyFolder::SetUp();
        CopyMotion("touch.json", "touch.json");
        m_study = Write("s.json", R"({
          "conditions": ["Baseline_Cube",
            {"name": "quiet", "scene": "Baseline_Cube", "overrides": {"Audio/Audio_enter": {"components": {"AudioSource": {"volume": 0.25}}}}},
            {"name": "broken", "scene": "Baseline_Cube", "overrides": {"Audio/Audio_enter": {"active": "yes"}}}],
          "motions": ["motions/touch.json"], "seeds": [0, 1], "duration": 1, "now": "2026-01-02T03:04:05"})");
        m_out = Path("out");
    }
    StudyOptions Options(int jobs = 2) const {
        StudyOptions o;
        o.outDir = m_out;
        o.jobs = jobs;
        o.program = SONOTOUCH_EXE;
        return o;
    }
    // Reads the study file anew on each call, so a test can change the files between two calls and
    // see the effect.
    StudyOutcome RunIt(int jobs = 2) const {
        const Study s = ReadStudyFile(m_study);
        return RunStudyLocally(s, PlanStudy(s), Options(jobs));
    }
    // Throws if the run has no run.json, so ask only for runs that finished.
    fs::file_time_type ManifestTime(const std::string& folder) const { return fs::last_write_time(fs::path(m_out) / folder / "run.json"); }

    std::string m_study;
    std::string m_out;
};

TEST_F(StudyRunTest, AFailedRunIsNamedAndTheRestGoOn) {
    // A failed run counts as run too: all 6 ran and 2 of them failed. The study's own exit code
    // then differs from that of a clean finish.
    const StudyOutcome r = RunIt();
    EXPECT_EQ(r.runs, 6u);
    EXPECT_EQ(r.ran, 6u);
    EXPECT_EQ(r.failed, 2u);
    EXPECT_EQ(r.exitCode, kExitStudyRunsFailed);

    const auto runs = Rows(ReadText(fs::path(m_out) / "study-runs.csv"));
    // One header row and 6 runs.
    ASSERT_EQ(runs.size(), 7u);
    struct Expect {
        const char* folder;
        const char* status;
        const char* exitCode;
    };
    const Expect expect[] = {{"runs/Baseline_Cube/touch/0", "ok", "0"}, {"runs/Baseline_Cube/touch/1", "ok", "0"},
                             {"runs/quiet/touch/0", "ok", "0"},         {"runs/quiet/touch/1", "ok", "0"},
                             {"runs/broken/touch/0", "failed", "2"},    {"runs/broken/touch/1", "failed", "2"}};
    // Rows follow the plan's order, so entry i of the table is row i + 1.
    for (std::size_t i = 0; i < std::size(expect); ++i) {
        SCOPED_TRACE(expect[i].folder);
        EXPECT_EQ(Column(runs, i + 1, "folder"), expect[i].folder);
        EXPECT_EQ(Column(runs, i + 1, "status"), expect[i].status);
        EXPECT_EQ(Column(runs, i + 1, "exit_code"), expect[i].exitCode);
        EXPECT_EQ(Column(runs, i + 1, "log"), std::string("logs/") + expect[i].folder + ".log");
    }
    // Row 5 is the first broken run. In a JSON pointer a slash inside a key is written ~1, so the
    // key Audio/Audio_enter appears as Audio~1Audio_enter.
    EXPECT_EQ(Column(runs, 5, "error"), m_out + "/conditions/broken.json: /Audio~1Audio_enter/active: expected true or false");
    // A SHA-256 in hexadecimal has 64 digits. Row 3 is the first "quiet" run; the baseline in row
    // 1 has no overrides and leaves the cell empty.
    EXPECT_EQ(Column(runs, 3, "overrides_sha256").size(), 64u);
    EXPECT_EQ(Column(runs, 1, "overrides_sha256"), "");

    // One row per finished run and hand; the overrides reached the run.
    const auto study = Rows(ReadText(fs::path(m_out) / "study.csv"));
    // Four finished runs with two hands each give 8 rows after the header. The two baseline runs
    // fill rows 1 to 4, so "quiet" starts at row 5.
    ASSERT_EQ(study.size(), 1u + 4u * 2u);
    EXPECT_EQ(Column(study, 1, "hand"), "left");
    EXPECT_EQ(Column(study, 2, "hand"), "right");
    EXPECT_EQ(Column(study, 5, "condition"), "quiet");
    const nlohmann::json scene = nlohmann::json::parse(ReadText(fs::path(m_out) / "runs/quiet/touch/0/scene.json"));
    bool found = false;
    for (const auto& o : scene["objects"]) {
        if (o["name"] != "Audio") continue;
        for (const auto& c : o["children"]) {
            if (c["name"] == "Audio_enter") {
                EXPECT_EQ(c["components"][0]["volume"], 0.25);
                found = true;
            }
        }
    }
    // Without this, a scene that lacks the object would pass, since the check inside the loops
    // would not be reached.
    EXPECT_TRUE(found);
}

TEST_F(StudyRunTest, AResumedStudyRunsOnlyWhatIsNotDoneOrChanged) {
    RunIt();
    const auto before = ManifestTime("runs/Baseline_Cube/touch/0");
    // Puts some time between the two studies, so that a rewritten run.json would carry a later
    // time than the one noted.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const StudyOutcome again = RunIt();
    // The 4 good runs are kept and the 2 failed ones are tried again: a failure does not count as
    // done.
    EXPECT_EQ(again.resumed, 4u);
    EXPECT_EQ(again.ran, 2u); // the broken ones, again
    EXPECT_EQ(ManifestTime("runs/Baseline_Cube/touch/0"), before);
    EXPECT_EQ(Column(Rows(ReadText(fs::path(m_out) / "study-runs.csv")), 1, "resumed"), "1");

    // A changed motion: every run on it is stale.
    std::ofstream(Path("motions/touch.json"), std::ios::app) << "\n";
    const Study s = ReadStudyFile(m_study);
    const StudyPlan plan = PlanStudy(s);
    // The added newline leaves the JSON's meaning as it was, yet the run counts as stale. Run 0
    // has no overrides, so the path for them can be empty.
    EXPECT_EQ(WhyNotDone(fs::path(m_out) / plan.runs[0].folder, RunArguments(s, plan.runs[0], m_out, "")),
              "an input changed: " + Path("motions/touch.json"));
    EXPECT_EQ(RunIt().resumed, 0u);
}

TEST_F(StudyRunTest, ASecondStudyIntoTheFolderIsRefused) {
    fs::create_directories(m_out);
    // Held by the test's own process, which is why the expected message carries getpid().
    const FolderLock held(m_out);
    EXPECT_EQ(MessageOf<InputError>([&] { RunIt(); }),
              m_out + ": another run (process " + std::to_string(getpid()) + ") is writing into this folder; give another --out or wait for it to end");
    // The refusal has to come before any run folder is made.
    EXPECT_FALSE(fs::exists(fs::path(m_out) / "runs"));
}

TEST_F(StudyRunTest, AKilledStudyResumesWhereItStopped) {
    // Runs long enough to be killed among them, one at a time.
    m_study = Write("s.json", R"({"conditions": ["Baseline_Cube", "Shape_Cube"], "motions": ["motions/touch.json"],
                                  "seeds": [0, 1, 2, 3], "duration": 120})");
    // The study needs a process of its own, so that it can be killed without ending the test.
    const pid_t study = fork();
    ASSERT_GE(study, 0);
    if (study == 0) {
        // On success execl does not return. If it fails, _exit leaves the forked copy at once,
        // without running the test program's exit handlers.
        execl(SONOTOUCH_EXE, "sonotouch", "study", m_study.c_str(), "--out", m_out.c_str(), "--jobs", "1", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With one job at a time, the status file of the second run means that two runs have ended.
    // The wait is at most 60000 times 2 ms, or 120 s.
    const fs::path first = fs::path(m_out) / "logs/runs/Baseline_Cube/touch/1.status.json";
    // Sanitizer builds run far slower: a generous bound.
    for (int i = 0; i < 60000 && !fs::exists(first); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::kill(study, SIGKILL);
    // Collecting the killed child makes sure that it is gone before its folder is examined.
    int status = 0;
    ::waitpid(study, &status, 0);
    ASSERT_TRUE(fs::exists(first)) << "two runs did not finish in 120 s";

    const Study s = ReadStudyFile(m_study);
    const StudyPlan plan = PlanStudy(s);
    std::vector<std::string> done;
    std::vector<fs::file_time_type> times;
    for (const PlannedRun& r : plan.runs) {
        const std::string folder = (fs::path(m_out) / r.folder).string();
        // An empty answer means done; otherwise it holds the reason. The times are noted to show
        // later that these runs were left alone.
        if (!WhyNotDone(folder, RunArguments(s, r, m_out, ""))) {
            done.push_back(r.folder);
            times.push_back(ManifestTime(r.folder));
        }
    }
    ASSERT_GE(done.size(), 2u);
    // If all 8 runs had finished before the kill, there would be nothing left to resume and the
    // test would show nothing.
    ASSERT_LT(done.size(), plan.runs.size());
    // The run it was writing ends with it: its child hears the study die. Wait for its lock,
    // up to a minute: a loaded or instrumented machine is slow to end that run.
    for (int i = 0; i < 12000; ++i) {
        bool locked = false;
        for (const PlannedRun& r : plan.runs) locked = locked || fs::exists(fs::path(m_out) / r.folder / FolderLock::kFileName);
        if (!locked) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A run it had just forked holds the study's own lock until it execs or hears the study
    // die: wait for the folder to be free.
    for (int i = 0; i < 12000; ++i) {
        // The constructor throws while another process holds the lock. On success the probe goes
        // out of scope at the break, so the study below can take the lock itself.
        try {
            FolderLock probe(m_out);
            break;
        } catch (const InputError&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // The killed study used one job and this one uses two; the number of jobs must not make
    // finished runs stale.
    StudyOptions o = Options(2);
    const StudyOutcome r = RunStudyLocally(s, plan, o);
    EXPECT_EQ(r.resumed, done.size());
    EXPECT_EQ(r.ran, plan.runs.size() - done.size());
    EXPECT_EQ(r.failed, 0u);
    for (std::size_t i = 0; i < done.size(); ++i) EXPECT_EQ(ManifestTime(done[i]), times[i]) << done[i];
}

TEST_F(StudyRunTest, RunRecordsItsParticipantAndSession) {
    ChildPool pool(SONOTOUCH_EXE, 2);
    const std::string motion = Path("motions/touch.json");
    // Outcomes are read by the position of their job, so out[2] and out[3] belong to the two
    // refused command lines, whichever child ends first.
    const std::vector<ChildOutcome> out = pool.Run({
        {{"run", "Baseline_Cube", "--motion", motion, "--duration", "0.1", "--out", Path("a"), "--participant", "P07", "--session", "2"}, Path("a.log")},
        {{"run", "Baseline_Cube", "--motion", motion, "--duration", "0.1", "--out", Path("b")}, Path("b.log")},
        {{"run", "Baseline_Cube", "--motion", motion, "--out", Path("c"), "--participant", "../x"}, Path("c.log")},
        {{"run", "Baseline_Cube", "--motion", motion, "--out", Path("d"), "--session", "2"}, Path("d.log")},
    });
    const nlohmann::json a = nlohmann::json::parse(ReadText(Path("a/run.json")));
    EXPECT_EQ(a["participant"], "P07");
    EXPECT_EQ(a["session"], 2);
    const nlohmann::json b = nlohmann::json::parse(ReadText(Path("b/run.json")));
    // Without --participant the keys are absent, rather than present with an empty value.
    EXPECT_FALSE(b.contains("participant"));
    EXPECT_FALSE(b.contains("session"));
    EXPECT_EQ(out[2].exitCode, 2);
    EXPECT_EQ(ReadText(Path("c.log")), "sonotouch: --participant: expected a participant id of letters and digits, got \"../x\"\n");
    EXPECT_EQ(out[3].exitCode, 2);
    EXPECT_EQ(ReadText(Path("d.log")), "sonotouch: --session: expected --participant with it\n");
}

} // namespace
} // namespace sonotouch

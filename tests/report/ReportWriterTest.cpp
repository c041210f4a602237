#include "report/ReportWriter.h"

#include "platform/Errors.h"
#include "report/RunFolder.h"
#include "runtime/Runner.h"
#include "runtime/RunTestSupport.h"

#include <gtest/gtest.h>

namespace sonotouch {
namespace {

using test::MessageOf;
using test::ReadAll;
namespace fs = std::filesystem;

/// The demo scene, run once into a fresh folder.
class DemoRun : public ::testing::Test {
protected:
    void SetUp() override {
        RunOptions o;
        o.scenePath = std::string(SONOTOUCH_SOURCE_DIR) + "/scenes/Baseline_Cube.json";
        o.outDir = (dir / "run").string();
        o.now = LocalDateTime::Parse("2026-01-02T03:04:05", "--now");
        o.command = {"sonotouch", "run", "scenes/Baseline_Cube.json"};
        ASSERT_EQ(RunScene(o).exitCode, 0);
    }
    fs::path Run() const { return dir / "run"; }
    test::TempDir dir;
};

TEST_F(DemoRun, ReportOnlyAddsItsPageAndIsTheSameEachTime) {
    std::map<std::string, std::string> before;
    for (const auto& e : fs::directory_iterator(Run())) before[e.path().filename().string()] = ReadAll(e.path());
    const std::string path = WriteReport(Run().string());
    EXPECT_EQ(path, (Run() / "report.html").string());
    const std::string first = ReadAll(path);
    EXPECT_EQ(WriteReport(Run().string()), path);
    EXPECT_EQ(ReadAll(path), first) << "the same run gives the same page";
    std::map<std::string, std::string> after;
    for (const auto& e : fs::directory_iterator(Run())) after[e.path().filename().string()] = ReadAll(e.path());
    after.erase("report.html");
    EXPECT_EQ(after, before);

    // What the page holds for the demo: its charts, the summary table, the links, no remote address.
    for (const char* part : {"data-chart=\"audio\"", "data-chart=\"colour\"", "data-chart=\"input\"", "<table id=\"summary\"",
                             "<audio id=\"player\" controls preload=\"metadata\" src=\"audio.wav\">", "<a href=\"trace.csv\">",
                             "<a href=\"run.json\">", "The charts show every frame of the trace.", "Touch-trigger cube"}) {
        EXPECT_NE(first.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(first.find("data-chart=\"values\""), std::string::npos);
    EXPECT_EQ(first.find("<script src"), std::string::npos);
    EXPECT_EQ(first.find("<link"), std::string::npos);
    EXPECT_EQ(first.find("</script", first.find("<script>") + 8), first.find("\n</script>", first.find("<script>")) + 1)
        << "no library text ends its script element early";
}

TEST_F(DemoRun, ReadsWhatTheRunWrote) {
    const RunFolder f = ReadRunFolder(Run().string());
    EXPECT_EQ(f.sceneName, "Baseline_Cube");
    EXPECT_EQ(f.manifest.fps, 90);
    EXPECT_EQ(f.manifest.framesRun, 810);
    EXPECT_EQ(f.debugLogLines, 0);
    EXPECT_TRUE(f.motion.has_value()) << f.motionNote;
    EXPECT_TRUE(f.hasAudio);
}

TEST_F(DemoRun, AChangedMotionIsNotUsed) {
    // A copy of the run whose manifest names a motion file that differs from what was read.
    const fs::path motion = dir / "motion.json";
    test::Write(motion, "{\"duration\": 1}");
    std::string manifest = ReadAll(Run() / "run.json");
    const RunFolder original = ReadRunFolder(Run().string());
    const std::string old = "\"motion\": \"" + original.manifest.motion + "\"";
    ASSERT_NE(manifest.find(old), std::string::npos);
    manifest.replace(manifest.find(old), old.size(), "\"motion\": \"" + motion.string() + "\"");
    test::Write(Run() / "run.json", manifest);
    const RunFolder f = ReadRunFolder(Run().string());
    EXPECT_FALSE(f.motion.has_value());
    EXPECT_EQ(f.motionNote, motion.string() + " is not among the run's inputs");
    const std::string page = ReadAll(WriteReport(Run().string()));
    EXPECT_NE(page.find("Tracking spans and key presses are not shown: " + motion.string() + " is not among the run"), std::string::npos);
}

TEST_F(DemoRun, ATraceOfAnotherLengthIsRefused) {
    const std::string trace = ReadAll(Run() / "trace.csv");
    const std::string last = trace.substr(trace.rfind('\n', trace.size() - 2) + 1);
    struct Case {
        const char* name;
        std::string text;
        const char* got;
    };
    const Case cases[] = {
        {"a row short", trace.substr(0, trace.size() - last.size()), "809"},
        {"a row more", trace + "810" + last.substr(last.find(',')), "811"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Write(Run() / "trace.csv", c.text);
        EXPECT_EQ(MessageOf<InputError>([&] { WriteReport(Run().string()); }),
                  (Run() / "trace.csv").string() + ": expected 810 rows, one per frame run (run.json: /framesRun), got " + c.got);
    }
    EXPECT_FALSE(fs::exists(Run() / "report.html"));
}

TEST_F(DemoRun, CountsTheDebugLogsLines) {
    struct Case {
        const char* log;
        long long lines;
    };
    const Case cases[] = {{"", 0}, {"a\n", 1}, {"a\nb", 2}, {"a\n\nb\n", 3}, {"\n", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        test::Write(Run() / "debug.log", c.log);
        EXPECT_EQ(ReadRunFolder(Run().string()).debugLogLines, c.lines);
    }
    test::Write(Run() / "debug.log", std::string(100000, 'x') + "\n" + std::string(70000, 'y'));
    EXPECT_NE(ReadAll(WriteReport(Run().string())).find("<p class=\"note\">2 debug log lines."), std::string::npos);
}

TEST(ReportWriter, FoldersWithoutAFinishedRun) {
    test::TempDir dir;
    EXPECT_EQ(MessageOf<InputError>([&] { WriteReport((dir / "none").string()); }), (dir / "none").string() + ": expected a run's output folder");
    EXPECT_EQ(MessageOf<InputError>([&] { WriteReport(dir.path().string()); }),
              (dir / "run.json").string() + ": missing: the folder holds no finished run (run.json is written last)");
    test::Write(dir / "run.json", "{\"version\": 1}");
    EXPECT_EQ(MessageOf<InputError>([&] { WriteReport(dir.path().string()); }), (dir / "run.json").string() + ": /version: expected a text");
    test::Write(dir / "run.json", "{\"version\": \"0.1.0\"");
    EXPECT_NE(MessageOf<InputError>([&] { WriteReport(dir.path().string()); }).find((dir / "run.json").string() + ": expected a run manifest (JSON)"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "report.html"));
}

} // namespace
} // namespace sonotouch

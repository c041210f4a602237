// sonotouch report DIR and run --report, as a user calls them.
#include "RunTestSupport.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

namespace sonotouch {
namespace {

using test::ReadAll;
namespace fs = std::filesystem;

struct Exit {
    int code = -1;
    std::string err;
};

/// The program with `args` (a shell's words), started in `cwd` (default: the test's folder).
Exit Cli(const std::string& args, const fs::path& dir, const fs::path& cwd = {}) {
    const std::string start = cwd.empty() ? "" : "cd '" + cwd.string() + "' && ";
    const std::string command = start + std::string(SONOTOUCH_EXE) + " " + args + " >/dev/null 2>" + (dir / "stderr").string();
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(dir / "stderr")};
}

TEST(ReportCommand, RunWithReportOnlyAddsThePage) {
    test::TempDir dir;
    const std::string scene = std::string(SONOTOUCH_SOURCE_DIR) + "/scenes/Baseline_Cube.json";
    ASSERT_EQ(Cli("run " + scene + " --now 2026-01-02T03:04:05 --out " + (dir / "plain").string(), dir.path()).code, 0);
    const Exit e = Cli("run " + scene + " --now 2026-01-02T03:04:05 --report --out " + (dir / "report").string(), dir.path());
    ASSERT_EQ(e.code, 0) << e.err;
    EXPECT_NE(e.err.find("wrote " + (dir / "report" / "report.html").string()), std::string::npos) << e.err;
    for (const char* f : {"trace.csv", "debug.log", "errors.log", "scene.json", "audio.wav"}) {
        EXPECT_EQ(ReadAll(dir / "report" / f), ReadAll(dir / "plain" / f)) << f;
    }
    EXPECT_FALSE(fs::exists(dir / "plain" / "report.html"));
    // The same page later from the folder alone.
    const std::string page = ReadAll(dir / "report" / "report.html");
    ASSERT_EQ(Cli("report " + (dir / "report").string(), dir.path()).code, 0);
    EXPECT_EQ(ReadAll(dir / "report" / "report.html"), page);
}

/// run.json names the scene and motion as given, with the folder the run started in: the page
/// finds them from any folder, as the same page.
TEST(ReportCommand, RelativePathsOfTheRunAreFoundFromAnyFolder) {
    test::TempDir dir;
    const fs::path run = dir / "run";
    ASSERT_EQ(Cli("run scenes/Baseline_Cube.json --motion motions/demo.json --now 2026-01-02T03:04:05 --out " + run.string(), dir.path(),
                  SONOTOUCH_SOURCE_DIR)
                  .code,
              0);
    ASSERT_EQ(Cli("report " + run.string(), dir.path(), SONOTOUCH_SOURCE_DIR).code, 0);
    const std::string fromRunFolder = ReadAll(run / "report.html");
    ASSERT_EQ(Cli("report run", dir.path(), dir.path()).code, 0);
    const std::string page = ReadAll(run / "report.html");
    EXPECT_EQ(page, fromRunFolder);
    EXPECT_NE(page.find("<p class=\"description\">Touch-trigger cube"), std::string::npos);
    EXPECT_EQ(page.find("Tracking spans and key presses are not shown"), std::string::npos);

    // A manifest of a run made before the folder was recorded: its paths are from the working folder.
    std::string manifest = ReadAll(run / "run.json");
    const std::size_t cwd = manifest.find("  \"cwd\": ");
    ASSERT_NE(cwd, std::string::npos);
    manifest.erase(cwd, manifest.find('\n', cwd) + 1 - cwd);
    test::Write(run / "run.json", manifest);
    ASSERT_EQ(Cli("report " + run.string(), dir.path(), SONOTOUCH_SOURCE_DIR).code, 0);
    EXPECT_EQ(ReadAll(run / "report.html"), fromRunFolder);
    ASSERT_EQ(Cli("report run", dir.path(), dir.path()).code, 0);
    EXPECT_NE(ReadAll(run / "report.html").find("Tracking spans and key presses are not shown: motions/demo.json is no longer there"),
              std::string::npos);

    test::Write(run / "run.json", manifest.replace(cwd, 0, "  \"cwd\": \"relative/folder\",\n"));
    const Exit e = Cli("report run", dir.path(), dir.path());
    EXPECT_EQ(e.code, 2);
    EXPECT_EQ(e.err, "sonotouch: run/run.json: /cwd: expected null or an absolute folder path\n");
}

TEST(ReportCommand, FailuresExitWithTheirCodes) {
    test::TempDir dir;
    Exit e = Cli("report " + (dir / "nothing").string(), dir.path());
    EXPECT_EQ(e.code, 2);
    EXPECT_EQ(e.err, "sonotouch: " + (dir / "nothing").string() + ": expected a run's output folder\n");
    e = Cli("report", dir.path());
    EXPECT_EQ(e.code, 2);
    EXPECT_NE(e.err.find("dir is required"), std::string::npos) << e.err;

    const fs::path run = dir / "run";
    ASSERT_EQ(Cli("demo --out " + run.string(), dir.path()).code, 0);
    fs::create_directories(run / "report.html.part"); // the page cannot be written
    e = Cli("report " + run.string(), dir.path());
    EXPECT_EQ(e.code, 3);
    EXPECT_NE(e.err.find("sonotouch: " + (run / "report.html.part").string()), std::string::npos) << e.err;
    EXPECT_FALSE(fs::exists(run / "report.html"));
}

} // namespace
} // namespace sonotouch

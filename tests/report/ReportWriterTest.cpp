/*
 * Runs real scenes into temporary folders, then reads the folders back through ReadRunFolder and
 * WriteReport and checks the parsed fields and the page text. DemoRun makes its run in SetUp,
 * while RecordedRun leaves it to the test's call of RunRecording, so key rows can be added first.
 * Many tests then edit or delete files of the finished run to imitate older or altered runs; such
 * an edit must come after the run and before the read it should affect.
 */
#include "report/ReportWriter.h"

#include "platform/base/Errors.h"
#include "report/PageText.h"
#include "report/RunFolder.h"
#include "runtime/session/Runner.h"
#include "RunTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <sstream>
#include <tuple>

namespace sonotouch {
namespace {

using test::MessageOf;
using test::ReadAll;
namespace fs = std::filesystem;

/// The demo scene, run once into a fresh folder.
class DemoRun : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so a test may damage its run folder
    // without affecting the others. A failed assertion here also keeps the test body from running
    // on a folder without a finished run.
    void SetUp() override {
        RunOptions o;
        o.scenePath = std::string(SONOTOUCH_SOURCE_DIR) + "/scenes/Baseline_Cube.json";
        o.outDir = (dir / "run").string();
        // A fixed time, so that nothing taken from it differs between two executions of the tests.
        o.now = LocalDateTime::Parse("2026-01-02T03:04:05", "--now");
        o.command = {"sonotouch", "run", "scenes/Baseline_Cube.json"};
        ASSERT_EQ(RunScene(o).exitCode, 0);
    }
    fs::path Run() const { return dir / "run"; }
    test::TempDir dir;
};

TEST_F(DemoRun, ReportOnlyAddsItsPageAndIsTheSameEachTime) {
    // File names mapped to whole contents: comparing the two maps catches a file that was added,
    // removed or changed by the report. Only report.html is taken out before the comparison.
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
    // The first closing tag after the opening one (8 characters long) must be the one on a line of
    // its own, hence the + 1 for the newline. Inlined text containing a closing tag would be found
    // earlier and make the two positions differ. If no closing tag exists, npos is compared with
    // npos + 1, which also fails.
    EXPECT_EQ(first.find("</script", first.find("<script>") + 8), first.find("\n</script>", first.find("<script>")) + 1)
        << "no library text ends its script element early";
}

TEST_F(DemoRun, ReadsWhatTheRunWrote) {
    const RunFolder f = ReadRunFolder(Run().string());
    EXPECT_EQ(f.sceneName, "Baseline_Cube");
    EXPECT_EQ(f.manifest.fps, 90);
    // 810 frames at 90 frames per second are 9 seconds of scene.
    EXPECT_EQ(f.manifest.framesRun, 810);
    EXPECT_EQ(f.debugLogLines, 0);
    EXPECT_TRUE(f.inputs.has_value()) << f.motionNote;
    EXPECT_TRUE(f.hasAudio);
}

TEST_F(DemoRun, PerHandPairsComeFromTheScenesState) {
    EXPECT_EQ(ReadRunFolder(Run().string()).handPairs, (std::vector<std::string>{"Cube.Baseline_Cube.pitch_trigger"}));
    // A state names a value per hand as "<field>[0]" and "<field>[1]"; lists, single elements
    // and longer runs of elements are something else.
    test::Write(Run() / "scene.json", R"({"name": "Pairs", "objects": [
        {"path": "Shape", "components": [{"type": "Explorer", "state": {
            "disToShape[0]": 1, "disToShape[1]": 2, "distohulls": [1, 2], "only[0]": 1,
            "three[0]": 1, "three[1]": 2, "three[2]": 3, "distoTips[0][0]": 1, "distoTips[1][0]": 1, "distoTips[0][1]": 1,
            "distoTips[1][1]": 1}}],
         "children": [{"path": "Shape/Child", "components": [{"type": "Other", "state": {"on[0]": true, "on[1]": false}},
                                                             {"type": "NoState", "volume": 1}]}]}]})");
    // distoTips counts as a pair because its first index takes just 0 and 1, and it is listed once
    // although it has two elements per hand. The rest fail the rule: distohulls is a list, only
    // has no [1], and three goes on to [2]. A name joins the object's path, the component's type
    // and the field, and objects under children are searched too.
    EXPECT_EQ(ReadRunFolder(Run().string()).handPairs,
              (std::vector<std::string>{"Shape.Explorer.disToShape", "Shape.Explorer.distoTips", "Shape/Child.Other.on"}));
}

TEST_F(DemoRun, AChangedMotionIsNotUsed) {
    // A copy of the run whose manifest names a motion file that differs from what was read.
    const fs::path motion = dir / "motion.json";
    test::Write(motion, "{\"duration\": 1}");
    std::string manifest = ReadAll(Run() / "run.json");
    // Read before the manifest is edited, because the motion's path is needed just as the manifest
    // spells it to find the text to replace.
    const RunFolder original = ReadRunFolder(Run().string());
    const std::string old = "\"motion\": \"" + original.manifest.motion + "\"";
    ASSERT_NE(manifest.find(old), std::string::npos);
    // This edits the JSON as plain text, so the temporary path must contain no character that JSON
    // would escape. The list of inputs stays as it was, which is why the new path has no entry
    // there.
    manifest.replace(manifest.find(old), old.size(), "\"motion\": \"" + motion.string() + "\"");
    test::Write(Run() / "run.json", manifest);
    const RunFolder f = ReadRunFolder(Run().string());
    EXPECT_FALSE(f.inputs.has_value());
    EXPECT_EQ(f.motionNote, motion.string() + " is not among the run's inputs");
    const std::string page = ReadAll(WriteReport(Run().string()));
    // The searched text stops before the apostrophe of "run's", so the check does not depend on
    // how the page writes that character.
    EXPECT_NE(page.find("Tracking spans and key presses are not shown: " + motion.string() + " is not among the run"), std::string::npos);
}

TEST_F(DemoRun, AnInputTheRunCouldNotHashStillGivesAReport) {
    // The run writes a null digest and its error for an input it could not read to hash.
    nlohmann::json manifest = nlohmann::json::parse(ReadAll(Run() / "run.json"));
    const std::string motion = manifest["motion"].get<std::string>();
    bool found = false;
    // The entry is matched by the motion's path as the manifest spells it. The assertion on found
    // below keeps the test from passing on an unedited manifest.
    for (auto& in : manifest["inputs"]) {
        if (in["file"] == motion) {
            in["sha256"] = nullptr;
            in["error"] = motion + ": cannot read to hash: Permission denied";
            found = true;
        }
    }
    ASSERT_TRUE(found);
    test::Write(Run() / "run.json", manifest.dump(2));
    const RunFolder f = ReadRunFolder(Run().string());
    EXPECT_FALSE(f.inputs.has_value());
    // The note gives the path as Located returns it, which need not be the manifest's own
    // spelling.
    EXPECT_EQ(f.motionNote, f.manifest.Located(motion) + " could not be read when the run hashed it");
    const std::string page = ReadAll(WriteReport(Run().string()));
    EXPECT_NE(page.find("could not be read when the run hashed it"), std::string::npos);
}

TEST_F(DemoRun, ATraceOfAnotherLengthIsRefused) {
    const std::string trace = ReadAll(Run() / "trace.csv");
    // The last row with its newline. The search starts at size - 2 to step over the trailing
    // newline, so it finds the one that ends the row before.
    const std::string last = trace.substr(trace.rfind('\n', trace.size() - 2) + 1);
    struct Case {
        const char* name;
        std::string text;
        const char* got;
    };
    // Frames count from 0, so the 810 rows end with frame 809. The longer trace repeats the last
    // row's cells under the number 810, which makes it 811 rows with a plausible frame number.
    // Both texts are cut from the trace in memory, so the second case does not build on the file
    // the first one wrote.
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
    // The length is checked before a page is put in place: neither refused call leaves one behind.
    EXPECT_FALSE(fs::exists(Run() / "report.html"));
}

TEST_F(DemoRun, CountsTheDebugLogsLines) {
    struct Case {
        const char* log;
        long long lines;
    };
    // A last line without a newline counts, so "a\nb" is 2, but a final newline opens no further
    // line, so "a\n" is 1. Blank lines count as well.
    const Case cases[] = {{"", 0}, {"a\n", 1}, {"a\nb", 2}, {"a\n\nb\n", 3}, {"\n", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        test::Write(Run() / "debug.log", c.log);
        EXPECT_EQ(ReadRunFolder(Run().string()).debugLogLines, c.lines);
    }
    // Two very long lines, the second unterminated, still count as 2, so the count must not depend
    // on a line fitting into a small buffer.
    test::Write(Run() / "debug.log", std::string(100000, 'x') + "\n" + std::string(70000, 'y'));
    EXPECT_NE(ReadAll(WriteReport(Run().string())).find("<p class=\"note\">2 debug log lines."), std::string::npos);
}

/// A summary cell of the page: the measure's row, the hand's column.
std::string SummaryCell(const std::string& page, const std::string& measure, const std::string& hand) {
    const std::size_t row = page.find("<tr data-measure=\"" + measure + "\">");
    // Returned as text, so a failed comparison names the missing row.
    if (row == std::string::npos) return "(no row " + measure + ")";
    const std::string open = "<td class=\"num\" data-hand=\"" + hand + "\">";
    // The search starts at the measure's row, because the same hand has a cell in other rows too.
    const std::size_t from = page.find(open, row) + open.size();
    return page.substr(from, page.find("</td>", from) - from);
}

TEST_F(DemoRun, ARunWithoutTheHandsRecordsSaysContactIsNotRecorded) {
    // A run made before the hands were recorded: the demo condition publishes no distance, and
    // its touch sounds are no measure of contact.
    for (const char* f : {"hands.csv", "events.tsv", "events.json", "trials.csv"}) fs::remove(Run() / f);
    const std::string page = ReadAll(WriteReport(Run().string()));
    for (const char* hand : {"left", "right"}) {
        SCOPED_TRACE(hand);
        EXPECT_EQ(SummaryCell(page, "contact-basis", hand), "nothing in this run");
        EXPECT_EQ(SummaryCell(page, "first-contact", hand), "not recorded");
        EXPECT_EQ(SummaryCell(page, "min-distance", hand), "not recorded");
    }
    // The page explains the gap in a note, and it neither draws a distance chart nor links to the
    // removed file.
    EXPECT_NE(page.find("<p class=\"note\" id=\"no-hands\">This folder has no hands.csv"), std::string::npos);
    EXPECT_EQ(page.find("data-chart=\"distance\""), std::string::npos);
    EXPECT_EQ(page.find("<a href=\"hands.csv\">"), std::string::npos);
}

/// Shipped runs whose touch loops play (at volume 0) from the first frame: the page's contacts
/// are where the hands touched the shape.
TEST(ReportWriter, FirstContactIsWhereTheHandsTouch) {
    struct Case {
        const char* scene;
        double left, right; // first contact, seconds
    };
    // Guidance_Sphere: the left hand touches from about 1.85 s, the right from about 3.95 s.
    const Case cases[] = {{"Guidance_Sphere", 1.85, 3.95}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        test::TempDir dir;
        RunOptions o;
        o.scenePath = std::string(SONOTOUCH_SOURCE_DIR) + "/scenes/" + c.scene + ".json";
        o.outDir = (dir / "run").string();
        o.now = LocalDateTime::Parse("2026-01-02T03:04:05", "--now");
        o.command = {"sonotouch", "run", o.scenePath};
        ASSERT_EQ(RunScene(o).exitCode, 0);
        const std::string page = ReadAll(WriteReport((dir / "run").string()));
        EXPECT_EQ(SummaryCell(page, "contact-basis", "left"), "hands.csv contact");
        // The cell must hold a number: for a text such as "not recorded" std::stod throws and the
        // test fails. With the tolerance of 0.1 s, a left contact from 1.75 to 1.95 s passes.
        EXPECT_NEAR(std::stod(SummaryCell(page, "first-contact", "left")), c.left, 0.1);
        EXPECT_NEAR(std::stod(SummaryCell(page, "first-contact", "right")), c.right, 0.1);
        EXPECT_NE(page.find("data-chart=\"distance\""), std::string::npos);
    }
}

/// The report data a page carries (#report-data).
nlohmann::json PageData(const std::string& page) {
    const std::string open = "<script type=\"application/json\" id=\"report-data\">";
    const std::size_t begin = page.find(open);
    if (begin == std::string::npos) return nullptr;
    const std::size_t from = begin + open.size();
    // The data runs to the first closing tag, so a closing tag inside the JSON would cut it short
    // and make the parse throw.
    return nlohmann::json::parse(page.substr(from, page.find("</script>", from) - from));
}

/// A shipped recording (sonotouch import of a Leap capture, docs/import.md) run with its scene;
/// `keys` are key rows added to a copy of the motion ("t,key,NAME" lines, in time order).
class RecordedRun : public ::testing::Test {
protected:
    // Call this once before anything reads Run() or Motion(). It changes a copy in the temporary
    // folder and runs the scene with that copy, so tests can alter or remove the motion afterwards
    // while the shipped recording stays as it is.
    void RunRecording(const std::vector<std::pair<double, std::string>>& keys = {}) {
        std::string motion = ReadAll(fs::path(SONOTOUCH_SOURCE_DIR) / "motions/recordings/three-claps.csv");
        // For each key the scan starts at the line after the "t,hand," header and skips rows with
        // a time below t; if none is left, the row goes to the end. Keys with the same time would
        // end up in reverse order, as each goes in front of the one before.
        for (const auto& [t, key] : keys) {
            // Before the first hand row at or after t, so rows stay in time order.
            std::size_t at = motion.find('\n', motion.find("\nt,hand,") + 1) + 1;
            while (at < motion.size() && std::stod(motion.substr(at, motion.find(',', at) - at)) < t) at = motion.find('\n', at) + 1;
            motion.insert(at, Number(t) + ",key," + key + "\n");
        }
        test::Write(dir / "three-claps.csv", motion);
        RunOptions o;
        o.scenePath = std::string(SONOTOUCH_SOURCE_DIR) + "/scenes/examples/Baseline_Cube_Recorded.json";
        o.motionPath = (dir / "three-claps.csv").string();
        o.outDir = Run().string();
        o.now = LocalDateTime::Parse("2026-01-02T03:04:05", "--now");
        o.command = {"sonotouch", "run", "scenes/examples/Baseline_Cube_Recorded.json"};
        ASSERT_EQ(RunScene(o).exitCode, 0);
    }
    fs::path Run() const { return dir / "run"; }
    fs::path Motion() const { return dir / "three-claps.csv"; }

    /// Not-confident spans of each hand as [hand, begin, end] from the motion's own rows: a
    /// hand's flags are those of its latest row at or before frame k's time.
    std::vector<std::tuple<std::string, long long, long long>> LostTracking(long long frames, int fps) const {
        std::array<std::vector<std::pair<double, bool>>, 2> rows; // time, confident
        std::istringstream in(ReadAll(Motion()));
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#' || line.rfind("t,", 0) == 0) continue;
            std::vector<std::string> cells;
            std::istringstream cellsIn(line);
            // Four cells are enough: the time, the hand and the two flags. Both flags must be 1
            // for the row to count as confident.
            for (std::string cell; cells.size() < 4 && std::getline(cellsIn, cell, ',');) cells.push_back(cell);
            if (cells[1] == "key") continue;
            rows[cells[1] == "left" ? 0 : 1].push_back({std::stod(cells[0]), cells[2] == "1" && cells[3] == "1"});
        }
        std::vector<std::tuple<std::string, long long, long long>> out;
        for (int side = 0; side < 2; ++side) {
            std::size_t row = 0;
            for (long long k = 0; k < frames; ++k) {
                // The row index only moves forward, since frame times rise: frame k is at k / fps,
                // so frame 45 at 90 fps is at 0.5 s. Frames before a hand's first row use that
                // first row's flags.
                const auto& r = rows[static_cast<std::size_t>(side)];
                while (row + 1 < r.size() && r[row + 1].first <= static_cast<double>(k) / fps) ++row;
                if (r[row].second) continue;
                // A lost frame extends the last span if it follows directly and belongs to the
                // same hand: lost frames 10, 11 and 12 become [10, 13). Without the hand check, a
                // right-hand loss starting at the frame where the left hand's last span ends would
                // be joined to it.
                if (!out.empty() && std::get<0>(out.back()) == (side == 0 ? "left" : "right") && std::get<2>(out.back()) == k) {
                    std::get<2>(out.back()) = k + 1;
                } else {
                    out.push_back({side == 0 ? "left" : "right", k, k + 1});
                }
            }
        }
        return out;
    }
    test::TempDir dir;
};

TEST_F(RecordedRun, ThePageShowsTheRecordingsLostTracking) {
    RunRecording();
    const RunFolder f = ReadRunFolder(Run().string());
    ASSERT_TRUE(f.inputs.has_value()) << f.motionNote;
    const nlohmann::json data = PageData(ReadAll(WriteReport(Run().string())));
    std::vector<std::tuple<std::string, long long, long long>> shown;
    for (const auto& s : data["tracking"]) {
        EXPECT_EQ(s[3], "not confident");
        shown.push_back({s[0].get<std::string>(), s[1].get<long long>(), s[2].get<long long>()});
    }
    const auto expected = LostTracking(f.manifest.framesRun, f.manifest.fps);
    // Keeps the comparison below from passing on two empty lists.
    EXPECT_GE(expected.size(), 10u) << "confidence drops in the claps (docs/import.md)";
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(data["keys"], nlohmann::json::array());
    // The run's own record of them, events.tsv, has the same spans.
    std::vector<std::tuple<std::string, long long, long long>> recorded;
    std::istringstream events(ReadAll(Run() / "events.tsv"));
    for (std::string line; std::getline(events, line);) {
        std::vector<std::string> cells;
        std::istringstream in(line);
        for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
        // Skips the heading and other kinds of events. Of the seven cells, 1 is the duration in
        // seconds, 3 the hand, 5 the reason and 6 the first frame.
        if (cells.size() != 7 || cells[2] != "tracking_lost") continue;
        EXPECT_EQ(cells[5], "not_confident");
        const long long begin = std::stoll(cells[6]);
        // The duration is decimal text, so the frame count has to be rounded and not cut off:
        // 0.033 s at 90 fps gives 2.97, which must become 3 frames.
        recorded.push_back({cells[3], begin, begin + std::llround(std::stod(cells[1]) * f.manifest.fps)});
    }
    // Only the spans are compared with events.tsv, not their order in it. The page's own order was
    // already checked above, so sorting shown here loses nothing.
    std::sort(recorded.begin(), recorded.end());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(recorded, shown);
}

TEST_F(RecordedRun, KeyPressesOfARecordingTimeItsTrials) {
    // At 90 fps the presses fall on frames 0.5 * 90 = 45 and 2.5 * 90 = 225. The first starts the
    // trial and the second stops it.
    RunRecording({{0.5, "space"}, {2.5, "space"}});
    const std::string page = ReadAll(WriteReport(Run().string()));
    EXPECT_EQ(PageData(page)["keys"], nlohmann::json::parse(R"([[45, "space"], [225, "space"]])"));
    // trials.csv's row: from the start press's frame to the stop press's, its frames, stopped.
    EXPECT_NE(page.find("<tr><td class=\"num\">1</td><td class=\"num\">0.500</td><td class=\"num\">2.500</td><td class=\"num\">2.000</td>"
                        "<td class=\"num\">45</td><td class=\"num\">225</td><td class=\"num\">1</td>"),
              std::string::npos);
    EXPECT_EQ(page.find("Tracking spans and key presses are not shown"), std::string::npos);
    // A run made before trials.csv was written: the trials timed from the motion's presses, the
    // duration what the timer holds (up to the frame before the stop press).
    fs::remove(Run() / "trials.csv");
    // The stop press is at frame 225, so the timer last counts at frame 224: 179 / 90 = 1.989 s,
    // against 180 / 90 = 2.000 s in trials.csv. The row also ends after the duration, without the
    // frame and stopped columns.
    EXPECT_NE(ReadAll(WriteReport(Run().string()))
                  .find("<tr><td class=\"num\">1</td><td class=\"num\">0.500</td><td class=\"num\">2.500</td><td class=\"num\">1.989</td></tr>"),
              std::string::npos);
}

TEST_F(RecordedRun, ARecordingChangedSinceTheRunIsNotUsed) {
    RunRecording();
    const std::string motion = ReadAll(Motion());
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string note;
    };
    // The changes are functions so that each is made just before its own read. The first one
    // clears a flag in the last row that has both set, which leaves the file's length as it was,
    // so the size alone cannot reveal the change. The second leaves no usable motion, yet the note
    // still reports a change and not a parse error.
    const Case cases[] = {
        {"a row's flag changed", [&] { test::Write(Motion(), motion.substr(0, motion.rfind(",1,1,")) + ",1,0," + motion.substr(motion.rfind(",1,1,") + 5)); },
         Motion().string() + " has changed since the run"},
        {"no longer a motion", [&] { test::Write(Motion(), "t,hand\n"); }, Motion().string() + " has changed since the run"},
        {"removed", [&] { fs::remove(Motion()); }, Motion().string() + " is no longer there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        const RunFolder f = ReadRunFolder(Run().string());
        EXPECT_FALSE(f.inputs.has_value());
        EXPECT_EQ(f.motionNote, c.note);
        // Null stands for tracking that is not known. It differs from an empty array, which the
        // page's keys hold when the motion was used and has no presses.
        EXPECT_TRUE(PageData(ReadAll(WriteReport(Run().string())))["tracking"].is_null());
    }
}

TEST(ReportWriter, FoldersWithoutAFinishedRun) {
    test::TempDir dir;
    EXPECT_EQ(MessageOf<InputError>([&] { WriteReport((dir / "none").string()); }), (dir / "none").string() + ": expected a run's output folder");
    EXPECT_EQ(MessageOf<InputError>([&] { WriteReport(dir.path().string()); }),
              (dir / "run.json").string() + ": missing: the folder holds no finished run (run.json is written last)");
    // The file is valid JSON here, but its version is a number, so the message points to the
    // field. The next text lacks its closing brace and fails as JSON.
    test::Write(dir / "run.json", "{\"version\": 1}");
    EXPECT_EQ(MessageOf<InputError>([&] { WriteReport(dir.path().string()); }), (dir / "run.json").string() + ": /version: expected a text");
    test::Write(dir / "run.json", "{\"version\": \"0.1.0\"");
    // Just the start of the message is compared, so the detail that follows it is left open.
    EXPECT_NE(MessageOf<InputError>([&] { WriteReport(dir.path().string()); }).find((dir / "run.json").string() + ": expected a run manifest (JSON)"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "report.html"));
}

} // namespace
} // namespace sonotouch

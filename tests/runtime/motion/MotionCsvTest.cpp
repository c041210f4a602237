// The CSV motion form: the same sampling as a JSON motion, read as the run goes, and its errors.
#include "runtime/motion/MotionCsv.h"

#include "TestSupport.h"

#include "platform/assets/Sha256.h"
#include "platform/base/Errors.h"
#include "platform/hands/HandModel.h"
#include "runtime/motion/Motion.h"
#include "runtime/motion/MotionSource.h"
#include "runtime/output/DecimalText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace sonotouch {
namespace {

namespace fs = std::filesystem;
const fs::path kRoot = SONOTOUCH_SOURCE_DIR;

// Per process: several build folders may test at once.
std::string TempPath(const std::string& name) {
    return (fs::path(::testing::TempDir()) / ("sonotouch-" + std::to_string(::getpid()) + "-" + name)).string();
}

// Replaces a file of the same name. The stream is a temporary and closes at the end of its
// statement, so the bytes are written before the path is returned.
std::string WriteText(const std::string& name, const std::string& text) {
    const std::string path = TempPath(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Opening alone checks the rows, so a fault on a late line shows here without a call to Sample. An
// exception other than InputError is not caught and fails the test.
std::string OpenError(const std::string& path) {
    try {
        CsvMotion m(path);
    } catch (const InputError& e) {
        return e.what();
    }
    return "(no error)";
}

/// A hand row: flags, pinch and 24 bones, bone i at (x + i/100, 1, 0.3).
std::string HandRow(const std::string& t, const std::string& hand, const std::string& flags, float x) {
    // `flags` holds three fields: "1,1," is initialised, confident and an empty pinch. With the
    // time, the hand and 24 times 3 coordinates the row has the 77 fields a hand row needs.
    // std::to_string writes six decimals, so x is rounded to the micrometre.
    std::string row = t + "," + hand + "," + flags;
    for (int i = 0; i < kBoneCount; ++i) {
        row.push_back(',');
        row.append(std::to_string(x + static_cast<float>(i) / 100.0f));
        row.append(",1,0.3");
    }
    return row;
}

// One comma ahead of each of the 72 coordinates, for use after a prefix that ends with the empty
// pinch: "1,left,0,0," gives 5 fields and these commas the other 72.
std::string EmptyBones() { return std::string(3 * kBoneCount, ','); }

TEST(CsvMotion, WrittenFromAJsonMotionItSamplesAsTheJsonDoesAtEveryFrame) {
    // demo.json sampled at 90 Hz into CSV rows: between rows the CSV interpolates linearly,
    // so at the rows' own times both forms agree exactly (to the micrometre written).
    const MotionFile demo = LoadMotion((kRoot / "motions/demo.json").string());
    const std::string path = TempPath("demo.csv");
    {
        CsvMotionWriter out(path);
        std::size_t event = 0;
        // Frames 0 to 810 are 811 rows for each hand, the last at 810 / 90 = 9 s, which becomes
        // the motion's duration.
        for (int k = 0; k <= 810; ++k) {
            // Rows must be in time order, whatever their kind. A key is written ahead of the hand
            // rows of the first frame at or after its time, so it comes after the rows of the
            // frame before and never later than those that follow.
            for (; event < demo.events.size() && demo.events[event].t <= k / 90.0; ++event) out.Key(demo.events[event].t, demo.events[event].key);
            for (int side = 0; side < 2; ++side) out.Hand(k / 90.0, side, SampleHand(demo, side, k / 90.0));
        }
        out.Close();
    }
    CsvMotion csv(path);
    EXPECT_NEAR(csv.duration(), 9.0, 1e-9);
    // The row counts are indexed 0 for left, 1 for right and 2 for keys.
    EXPECT_EQ(csv.rowCounts()[2], 2);
    for (int k = 0; k <= 810; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        for (int side = 0; side < 2; ++side) {
            const HandPose want = SampleHand(demo, side, k / 90.0);
            const HandPose got = csv.Sample(side, k / 90.0);
            EXPECT_EQ(got.initialised, want.initialised);
            EXPECT_EQ(got.confident, want.confident);
            for (std::size_t b = 0; b < got.bones.size(); ++b) test::ExpectVecNear(got.bones[b], want.bones[b], 1e-6f);
        }
        EXPECT_EQ(csv.KeysDown(k, 90), KeysDown(demo, k, 90));
    }
    // Going back rereads the file.
    test::ExpectVecNear(csv.Sample(0, 0.0).bones[0], SampleHand(demo, 0, 0.0).bones[0], 1e-6f);
}

// The row at 1 s has no bones, so the bones of the row at 0 s hold through it. From there they
// move on to the row at 2 s: at 1.5 s bone 0 is halfway between 0 and 0.5, at 0.25. Flags and
// pinch do not blend; they stay those of the last row at or before the time.
TEST(CsvMotion, FlagsSwitchAtTheirRowAndBonesHoldWhereAHandIsOutOfView) {
    const std::string path = WriteText("flags.csv", CsvMotionHeader() + "\n" +
        HandRow("0", "left", "1,1,", 0.0f) + "\n" +
        "1,left,0,0," + EmptyBones() + "\n" +
        HandRow("2", "left", "1,0,index middle", 0.5f) + "\n");
    CsvMotion m(path);
    struct Case {
        double t;
        bool initialised, confident, middlePinch;
        float x; // bone 0
    } cases[] = {
        {0.0, true, true, false, 0.0f},
        {0.5, true, true, false, 0.0f},  // toward the next row, which holds the bones
        {1.0, false, false, false, 0.0f},
        {1.5, false, false, false, 0.25f},
        {2.0, true, false, true, 0.5f},
        {9.0, true, false, true, 0.5f},  // after the last row the hand holds still
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("t " + std::to_string(c.t));
        const HandPose p = m.Sample(0, c.t);
        EXPECT_EQ(p.initialised, c.initialised);
        EXPECT_EQ(p.confident, c.confident);
        // Pinch follows the order of the finger names from the thumb at 0, so 2 is the middle
        // finger.
        EXPECT_EQ(p.pinch[2], c.middlePinch);
        EXPECT_NEAR(p.bones[0].x, c.x, 1e-6f);
    }
    // The file has no row for the right hand: sampling it is no error and gives a hand that is
    // neither initialised nor confident.
    const HandPose right = m.Sample(1, 1.0);
    EXPECT_FALSE(right.initialised);
    EXPECT_FALSE(right.confident);
    EXPECT_NEAR(m.duration(), 2.0, 1e-12);
}

// A blend such as a * (1 - u) + b * u can miss by the last bit even where a equals b, and a hand
// at rest would then tremble. Hence the exact comparison at many times.
TEST(CsvMotion, AHandHeldBetweenTwoEqualRowsStaysExactlyAtThem) {
    const std::string path = WriteText("held.csv", CsvMotionHeader() + "\n" +
        HandRow("0", "left", "1,1,", -0.1234567f) + "\n" +
        HandRow("2.5", "left", "1,1,", -0.1234567f) + "\n" +
        HandRow("3", "left", "1,1,", 0.0f) + "\n");
    std::array<glm::vec3, kBoneCount> held{};
    for (int i = 0; i < kBoneCount; ++i) {
        // The expected value takes the way of the file, through six decimals and back to a float:
        // -0.1234567 is written as -0.123457. Compared with the unrounded float, the exact test
        // below would fail.
        held[static_cast<std::size_t>(i)] = {static_cast<float>(std::stod(std::to_string(-0.1234567f + static_cast<float>(i) / 100.0f))),
                                             1.0f, 0.3f};
    }
    CsvMotion m(path);
    // The last time is 2494 / 998, just under 2.499 s. The row at 2.5 s is not reached, since from
    // there the hand moves toward 0.
    for (int k = 0; k < 5 * 499; ++k) {
        const double t = k / 998.0; // 0 to 2.4990 s, times that fall nowhere near a frame's
        const HandPose p = m.Sample(0, t);
        for (std::size_t i = 0; i < kBoneCount; ++i) ASSERT_EQ(p.bones[i], held[i]) << "bone " << i << " at " << t << " s";
    }
}

TEST(CsvMotion, WhatEachStreamReadIsComparedWithWhatWasChecked) {
    // Both texts have the same length, as 0.000000 and 0.250000 take the same space, so the edit
    // changes the content of the file but not its size.
    const auto text = [](float x) {
        return CsvMotionHeader() + "\n" + HandRow("0", "left", "1,1,", x) + "\n" + HandRow("1", "left", "1,1,", x) + "\n" +
               HandRow("2", "left", "1,1,", x) + "\n";
    };
    const std::string path = WriteText("compared.csv", text(0.0f));
    CsvMotion m(path);
    // The hash is taken over the bytes of the file as they were checked on opening; later reads
    // are compared with it.
    EXPECT_EQ(m.sha256(), Sha256Hex(text(0.0f)));
    // This first sample opens the left hand's stream, which has to happen before the edit for the
    // next two checks to see the old bytes.
    m.Sample(0, 0.5);
    WriteText("compared.csv", text(0.25f));
    // A small file is read whole at the first read, before the edit: the run used those bytes.
    EXPECT_NO_THROW(m.CheckUnchanged());
    // Time goes forward, so the stream already open serves this sample from the bytes it read
    // before the edit.
    EXPECT_NEAR(m.Sample(0, 0.75).bones[0].x, 0.0f, 1e-6f);
    // Going back opens the file again, and that stream reads the edited bytes.
    EXPECT_NEAR(m.Sample(0, 0.0).bones[0].x, 0.25f, 1e-6f);
    EXPECT_EQ(test::MessageOf<InputError>([&] { m.CheckUnchanged(); }), path + ": changed during the run");
    // A time past the last row takes the stream to its end, and the comparison is made there as
    // well, without a call to CheckUnchanged.
    EXPECT_EQ(test::MessageOf<InputError>([&] { m.Sample(0, 5.0); }), path + ": changed during the run") << "at its end too";
}

TEST(CsvMotion, EachMalformedRowNamesItsLineColumnAndWhatWasExpected) {
    const std::string header = CsvMotionHeader() + "\n";
    // A single row at 0 s gives no length, so a file of the header and this row alone is refused.
    // Cases that use it for another fault have that fault reported first.
    const std::string good = HandRow("0", "left", "1,1,", 0.0f) + "\n";
    // Two cases need a word. In "order" the right hand's first row is refused because the left
    // hand already stands at 0.5 s: the order holds across the hands, not for each alone. In
    // "millimetres" bone 0 is at (120, 150, 300), and the root of 14400 + 22500 + 90000 is the
    // 356.2 in the message.
    struct Case {
        const char* name;
        std::string text;
        std::string message; // after "path"
    } cases[] = {
        {"no header", "0,left\n", ":1: expected the header row t,hand,initialised,confident,pinch,Hand_WristRoo… of a CSV motion (docs/motions.md), got \"0,left\""},
        {"empty", "", ": expected the header row t,hand,initialised,confident,pinch,Hand_WristRoo… of a CSV motion (docs/motions.md); the file has none"},
        {"bad hand", header + HandRow("0", "Left", "1,1,", 0.0f) + "\n", ":2: hand: expected \"left\", \"right\" or \"key\", spelt exactly, got \"Left\""},
        {"time", header + HandRow("x", "left", "1,1,", 0.0f) + "\n", ":2: t: expected a time in seconds from 0 to 1000000, got \"x\""},
        {"order", header + good + HandRow("0.5", "left", "1,1,", 0.0f) + "\n" + HandRow("0.25", "right", "1,1,", 0.0f) + "\n",
         ":4: t: expected a time of at least 0.5 (rows in time order), got 0.25"},
        {"flag", header + HandRow("0", "left", "yes,1,", 0.0f) + "\n", ":2: initialised: expected 0 or 1, got \"yes\""},
        {"pinch", header + HandRow("0", "left", "1,1,palm", 0.0f) + "\n",
         ":2: pinch: expected finger names (\"thumb\", \"index\", \"middle\", \"ring\", \"pinky\") separated by single spaces, got \"palm\""},
        {"short row", header + "0,left,1,1,,0,0\n", ":2: expected 77 fields in a hand row (t, hand, initialised, confident, pinch, 72 coordinates), got 7"},
        {"initialised without bones", header + "0,left,1,1," + EmptyBones() + "\n",
         ":2: Hand_WristRoot.x: expected a number (an initialised hand gives all 24 bones), got \"\""},
        {"key", header + good + "1,key,Space\n", ":3: key: expected a key name (\"space\", \"a\" to \"z\", …), spelt exactly, got \"Space\""},
        {"millimetres", header + HandRow("0", "left", "1,1,", 120.0f).replace(HandRow("0", "left", "1,1,", 120.0f).find(",1,0.3"), 6, ",150,300") + "\n",
         ":2: Hand_WristRoot: expected a position in metres within 10 m of the user at the origin; [120, 150, 300] lies 356.2 m away: the numbers "
         "look like millimetres (motions are in metres; sonotouch import --units converts)"},
        {"wrist alone empty", header + [] {
             // Empties bone 0 only. The 15 characters ",0.000000,1,0.3" become three commas, so
             // the row keeps its 77 fields and passes the count; the fault left is a wrist without
             // numbers beside bones that have them, which differs from a row with no bones at all.
             std::string row = HandRow("0", "left", "1,1,", 0.0f);
             return row.replace(row.find(",0.000000,1,0.3"), 15, ",,,");
         }() + "\n",
         ":2: Hand_WristRoot.x: expected a number from -10000 to 10000 (metres), got \"\""},
        {"near the user, a hand ten times its size", header + [] {
             // A hand 0.198 m long becomes one of 1.98 m. It is placed so near the origin that it
             // stays within the 10 m allowed even at this size, so only the check of its length
             // can find the wrong unit.
             std::string row = "0,left,1,1,";
             for (const glm::vec3& b : PlaceHand(0, {0, 0.1f, 0}, {0, 0, 0}, 0)) {
                 for (int a = 0; a < 3; ++a) row.append(",").append(std::to_string(10.0f * b[a]));
             }
             return row;
         }() + "\n",
         ":2: expected a hand 0.08 to 0.4 m long from wrist to middle fingertip; its finger bones make it 1.98 m (motions are in metres; "
         "sonotouch import --units converts)"},
        {"no length", header + good, ": expected a row after 0 s or a line \"# duration: SECONDS\" (the motion's length)"},
        {"duration", "# duration: -1\n" + header + good, ": duration: expected a number of seconds above 0, at most 1000000, got \"-1\""},
        {"import record", "# import: [1]\n" + header + good, ": import: expected one line of a JSON object nested at most 200 deep (what made the motion)"},
        {"deep import record", "# import: {\"a\": " + std::string(300, '[') + std::string(300, ']') + "}\n" + header + good,
         ": import: expected one line of a JSON object nested at most 200 deep (what made the motion)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name is part of the file name, so each case has a file of its own and the
        // message can be compared with its full path.
        const std::string path = WriteText(std::string("bad-") + c.name + ".csv", c.text);
        EXPECT_EQ(OpenError(path), path + c.message);
    }
    // As the run opens it, the message says where the motion was named.
    const std::string path = WriteText("named.csv", header);
    try {
        OpenMotion(path, "--motion");
        FAIL() << "no error";
    } catch (const InputError& e) {
        EXPECT_EQ(std::string(e.what()), path + ": expected a row after 0 s or a line \"# duration: SECONDS\" (the motion's length) (the motion named by --motion)");
    }
}

/// Spreadsheets save CSV with a byte-order mark: it is skipped before a header or a comment.
TEST(CsvMotion, AByteOrderMarkIsSkipped) {
    const std::string rows =
        CsvMotionHeader() + "\n" + HandRow("0", "right", "1,1,", 0.0f) + "\n" + HandRow("1", "right", "1,1,", 0.0f) + "\n";
    for (const std::string& text : {"\xEF\xBB\xBF" + rows, "\xEF\xBB\xBF# duration: 2\n" + rows}) {
        // If the mark stayed on the first field, the header would not be recognised and the
        // constructor would throw. In the second text a comment comes first, so the header follows
        // on a line without a mark.
        CsvMotion m(WriteText("bom.csv", text));
        EXPECT_EQ(m.rowCounts()[1], 2);
    }
}

/// A spreadsheet may quote fields: a quoted row reads as the same row unquoted, also where a
/// hand's stream passes over the other hand's rows.
TEST(CsvMotion, QuotedFieldsReadAsTheirText) {
    const std::string plain = CsvMotionHeader() + "\n" + HandRow("0", "left", "1,1,", 0.0f) + "\n" +
                              HandRow("0", "right", "1,1,index", 0.2f) + "\n" + HandRow("1", "left", "1,1,", 0.1f) + "\n" +
                              HandRow("1", "right", "1,1,", 0.3f) + "\n" + "1,key,space\n";
    std::string quoted = plain;
    for (const char* field : {",left,", ",right,", ",index,", ",key,"}) {
        const std::string f = field;
        // Takes the word out from between its commas and puts it back in quotes: ",left," becomes
        // ",\"left\",".
        const std::string q = ",\"" + f.substr(1, f.size() - 2) + "\",";
        // The search goes on behind the text just put in, so a field is quoted once and the loop
        // moves toward the end.
        for (std::size_t at = quoted.find(f); at != std::string::npos; at = quoted.find(f, at + q.size())) quoted.replace(at, f.size(), q);
    }
    // Without this check a change in how the rows are written could leave nothing quoted, and the
    // test would compare two equal files.
    ASSERT_NE(quoted.find("\"left\""), std::string::npos);
    CsvMotion want(WriteText("unquoted.csv", plain));
    CsvMotion got(WriteText("quoted.csv", quoted));
    EXPECT_EQ(got.rowCounts(), want.rowCounts());
    for (const double t : {0.0, 0.5, 1.0}) {
        for (int side = 0; side < 2; ++side) {
            SCOPED_TRACE("t " + std::to_string(t) + ", side " + std::to_string(side));
            const HandPose a = got.Sample(side, t);
            const HandPose b = want.Sample(side, t);
            EXPECT_EQ(a.pinch, b.pinch);
            // Exact equality is right here: both files hold the same digits, and the quotes must
            // not change how they are read.
            EXPECT_EQ(a.bones, b.bones);
        }
    }
    // Frame 90 at 90 frames a second is 1 s, the time of the key row.
    EXPECT_EQ(got.KeysDown(90, 90), want.KeysDown(90, 90));
}

TEST(CsvMotion, TheImportRecordAndDurationComeFromTheCommentLines) {
    // The note is neither a duration nor an import record and has no effect. The comment lines end
    // in LF and the header and the row in CR LF, so both endings are met in one file.
    const std::string path = WriteText("record.csv", "# duration: 4.5\n# import: {\"source\": {\"format\": \"leap\"}}\n# a note\n" +
                                                          CsvMotionHeader() + "\r\n" + HandRow("0", "right", "1,1,", 0.0f) + "\r\n");
    CsvMotion m(path);
    // The only row is at 0 s, so the 4.5 s can come from the comment line alone.
    EXPECT_EQ(m.duration(), 4.5);
    // The record is kept as compact JSON: the spaces after the colons are gone.
    EXPECT_EQ(m.importRecord(), R"({"source":{"format":"leap"}})");
    EXPECT_EQ(m.rowCounts()[1], 1);
}

} // namespace
} // namespace sonotouch

namespace sonotouch {
namespace {

TEST(CsvMotion, ALineOverAMebibyteIsRefusedWithItsNumber) {
    const std::string path = WriteText("long.csv", CsvMotionHeader() + "\n" + std::string((1 << 20) + 5, '0') + "\n");
    EXPECT_EQ(OpenError(path), path + ":2: expected lines of at most 1 MiB");
    // The same row without a line break: the limit must also hold when the end of the file ends
    // the line, and not just when a line break is found.
    const std::string last = WriteText("last.csv", CsvMotionHeader() + "\n" + std::string((1 << 20) + 5, '0'));
    EXPECT_EQ(OpenError(last), last + ":2: expected lines of at most 1 MiB") << "the last line without its line break too";
}

} // namespace
} // namespace sonotouch

namespace sonotouch {
namespace {

TEST(CsvMotion, ALongFileCheckedInPartsFindsWhatTheWholeCheckFinds) {
    // Above 16 MiB the check runs in parts at once; the counts, the length and the first
    // fault with its line must be those of one pass from the start.
    std::string text = "# duration: 300\n" + CsvMotionHeader() + "\n";
    // substr(1) drops the time "0", so that each frame can put its own time in front.
    const std::string left = HandRow("0", "left", "1,1,", 0.0f).substr(1);  // ",left,…" after the time
    const std::string right = HandRow("0", "right", "1,1,", 0.1f).substr(1);
    const int frames = 23000;
    for (int k = 0; k < frames; ++k) {
        const std::string t = std::to_string(k / 90.0);
        text += t + left + "\n" + t + right + "\n";
        // The condition holds for k = 500, 1500 and so on up to 22500, which makes the 23 key rows
        // counted below.
        if (k % 1000 == 500) text += t + ",key,space\n";
    }
    // Makes sure that the file is large enough for the check in parts; a smaller one would pass
    // the test without trying it.
    ASSERT_GT(text.size(), 16u << 20);
    const std::string good = WriteText("long-good.csv", text);
    CsvMotion m(good);
    // The last row is at 22999 / 90, about 255.5 s, so the 300 s come from the comment line.
    EXPECT_EQ(m.duration(), 300.0);
    EXPECT_EQ(m.rowCounts()[0], frames);
    EXPECT_EQ(m.rowCounts()[1], frames);
    EXPECT_EQ(m.rowCounts()[2], 23);
    test::ExpectVecNear(m.Sample(1, (frames - 1) / 90.0).bones[0], {0.1f, 1.0f, 0.3f}, 1e-6f);

    // Two faults late in the file: the first in file order is named, with its line.
    std::string bad = text;
    const std::size_t at = bad.size() * 3 / 4;
    // From three quarters of the text on to the next line break, so that the bad row goes in
    // between two whole rows.
    const std::size_t lineStart = bad.find('\n', at) + 1;
    // The line number is the count of line breaks ahead of the row plus one, the comment line and
    // the header included.
    const long long line = std::count(bad.begin(), bad.begin() + static_cast<long>(lineStart), '\n') + 1;
    // Five fields: time, hand, two flags and an empty pinch. Its time of 1 s is out of order too,
    // but the number of fields is what gets reported.
    bad.insert(lineStart, "1,left,1,1,\n");
    // Goes in ahead of the last line break and turns the last coordinate into "0.3x", the second
    // fault. A part that finds it first must not win over the earlier one.
    bad.insert(bad.size() - 1, "x");
    const std::string badPath = WriteText("long-bad.csv", bad);
    EXPECT_EQ(OpenError(badPath), badPath + ":" + std::to_string(line) +
                                      ": expected 77 fields in a hand row (t, hand, initialised, confident, pinch, 72 coordinates), got 5");
    // A row out of order in the middle, where parts may meet.
    std::string seam = text;
    const std::size_t middle = seam.find('\n', seam.size() / 2) + 1;
    // The time of the row ahead of the inserted one. The search starts at middle - 2 to pass over
    // that row's own line break. Ten characters hold the time, since halfway through the file it
    // has three digits, a point and six decimals.
    const std::string before = seam.substr(seam.rfind('\n', middle - 2) + 1, 10);
    // A complete row, so that only its time is at fault. A part that began with it and compared
    // times within itself alone would accept 0.5 s as its first time; it must be compared with the
    // last time of the part before.
    seam.insert(middle, HandRow("0.5", "left", "1,1,", 0.0f) + "\n");
    const long long seamLine = std::count(seam.begin(), seam.begin() + static_cast<long>(middle), '\n') + 1;
    const std::string seamPath = WriteText("long-seam.csv", seam);
    const std::string message = OpenError(seamPath);
    // The message is checked in two pieces: up to " (rows" with the computed line and time, then
    // its fixed end with the refused time.
    EXPECT_EQ(message.substr(0, message.find(" (rows")), seamPath + ":" + std::to_string(seamLine) + ": t: expected a time of at least " +
                                                             FormatDecimal(std::stod(before), 6));
    EXPECT_TRUE(message.ends_with("(rows in time order), got 0.5")) << message;
}

} // namespace
} // namespace sonotouch

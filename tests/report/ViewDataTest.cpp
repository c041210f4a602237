// What the report reads for its 3D view: the run's scene.glb and capsules.bin, or why not.
#include "report/ViewData.h"

#include "RunTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>

namespace sonotouch {
namespace {

namespace fs = std::filesystem;
using test::Write;

std::string Word(std::uint32_t v) {
    std::string s(4, '\0');
    // Copies the bytes as they lie in memory, so the word has the machine's own byte order.
    std::memcpy(s.data(), &v, 4);
    return s;
}

/// A capsules.bin header as the run writes it (the rules' bytes do not matter here), then
/// `records` zeroed frame records.
std::string Capsules(long long records, std::uint32_t version = 1) {
    std::string b = "SONOCAPS" + Word(version) + Word(992) + Word(90) + Word(296) + Word(24) + Word(0x38d1b717);
    // Pads the header to its full 992 bytes. With 296 bytes a record, Capsules(5) is 992 + 1480 =
    // 2472 bytes long.
    b.resize(992, '\0');
    b.append(static_cast<std::size_t>(records) * 296, '\0');
    return b;
}

// The twelve-byte header of binary glTF alone: magic, version 2 and a total length of 12, so no
// chunks follow.
std::string Glb() { return Word(0x46546C67) + Word(2) + Word(12); }

// ReadViewFiles reports these problems in a note instead of throwing, and present is true just
// when the note is empty.
TEST(ViewFiles, TheViewIsLeftOutWithANoteWhenAFileIsMissingOrNotTheRuns) {
    const std::string tail = ", so the 3D view is not shown.";
    struct Case {
        const char* name;
        const char* glb;      // nullptr: no file
        std::string capsules; // "-": no file
        std::string note;     // empty: the view is shown
    };
    // "cut short" keeps four whole records and 100 bytes of the fifth, so the length does not
    // divide into records. "other run" holds four whole records and fails only against the frame
    // count of 5 passed below.
    const Case cases[] = {
        {"both there", "ok", Capsules(5), ""},
        {"neither", nullptr, "-",
         "This folder has no scene.glb or capsules.bin (a run made before the 3D view's files were written, or with the records off)" + tail},
        {"no capsules", "ok", "-",
         "This folder has no capsules.bin (a run made before the 3D view's files were written, or with the records off)" + tail},
        {"not glTF", "junk", Capsules(5), "scene.glb is not binary glTF 2.0 as the run writes it" + tail},
        {"other magic", "ok", "SONOCAPX" + Capsules(5).substr(8), "capsules.bin is not this run's (it does not start with SONOCAPS)" + tail},
        {"other version", "ok", Capsules(5, 2), "capsules.bin is not this run's (version 2, expected 1)" + tail},
        {"cut short", "ok", Capsules(5).substr(0, 992 + 4 * 296 + 100), "capsules.bin is not this run's (it does not hold whole frame records)" + tail},
        {"other run", "ok", Capsules(4), "capsules.bin is not this run's (it holds 4 frame records, expected 5 (run.json: /framesRun))" + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that no case finds the files of the one before.
        test::TempDir dir;
        // The conversion to std::string makes this a comparison of text; two char pointers would
        // compare addresses.
        if (c.glb != nullptr) Write(dir / "scene.glb", std::string(c.glb) == "ok" ? Glb() : std::string(c.glb));
        if (c.capsules != "-") Write(dir / "capsules.bin", c.capsules);
        const ViewFiles v = ReadViewFiles(dir.path().string(), 5);
        EXPECT_EQ(v.present, c.note.empty());
        EXPECT_EQ(v.note, c.note);
        if (v.present) {
            EXPECT_EQ(v.capsules, c.capsules);
        }
    }
}

TEST(ViewData, ColoursChangeOnlyWhereTheTraceDoesAndTonesKeepTheirHandAndFinger) {
    TraceDigest d;
    // The layout and the digest describe the same things in parallel lists, matched by index, so
    // each renderer or source added here needs its entry in both.
    d.layout.renderers.push_back({.path = "Cube"});
    d.renderers.resize(1);
    // Each change is a frame and five values, which the JSON puts in one flat array: the second
    // becomes [4, 0, 0, 1, 1, 0].
    d.renderers[0].changes = {{0, {1, 1, 1, 1, 1}}, {4, {0, 0, 1, 1, 0}}};
    TraceLayout::Source tone;
    tone.path = "Audio_touch_left_0529(Clone)#2";
    tone.hand = HandOf::Left;
    tone.role = SourceRole::Touch;
    tone.finger = 1;
    // Copies the tone's hand and finger and changes just the role, so the role must be what keeps
    // it out of the tones.
    TraceLayout::Source edge = tone;
    edge.role = SourceRole::Edge;
    d.layout.sources = {tone, edge};
    d.sources.resize(2);
    d.sources[0].audible = {{2, 5}, {8, 9}};
    d.sources[1].audible = {{3, 4}};
    const nlohmann::json j = nlohmann::json::parse(ViewDataJson(d));
    // Parsed values are compared, not text, so spacing and the order of keys do not matter.
    EXPECT_EQ(j["colours"], nlohmann::json::parse(R"([{"path": "Cube", "changes": [[0, 1, 1, 1, 1, 1], [4, 0, 0, 1, 1, 0]]}])"));
    EXPECT_EQ(j["tones"], nlohmann::json::parse(R"([{"hand": "left", "finger": 1, "spans": [[2, 5], [8, 9]]}])"))
        << "an edge sound is a cue, not a tone";
}

} // namespace
} // namespace sonotouch

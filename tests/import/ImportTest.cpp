// Recordings of each format into CSV motions: joints, axes, made-up bones, flags, errors.
// GCC 12 warns falsely on string concatenation (its bug 105329).
#pragma GCC diagnostic ignored "-Wrestrict"
#include "import/Importer.h"
#include "import/RecordingFormats.h"

#include "TestSupport.h"

#include "platform/base/Errors.h"
#include "platform/hands/HandModel.h"
#include "runtime/motion/MotionCsv.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <sys/wait.h>

namespace sonotouch {
namespace {

namespace fs = std::filesystem;

// Per process: several build folders may test at once.
std::string TempPath(const std::string& name) {
    // The process id does not separate tests within one run, so callers must pick names that
    // differ between cases. Some names hold spaces or colons; a name that goes into a shell
    // command, which is not quoted here, must not.
    return (fs::path(::testing::TempDir()) / ("sonotouch-" + std::to_string(::getpid()) + "-" + name)).string();
}

std::string WriteText(const std::string& name, const std::string& text) {
    const std::string path = TempPath(name);
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the path is returned. Binary mode keeps line ends and a byte-order mark exactly as
    // given.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string Num(float v) {
    char buf[32];
    // Seven decimals resolve a tenth of a micrometre when values are metres, well inside the 1e-5
    // tolerance of the comparisons.
    std::snprintf(buf, sizeof buf, "%.7f", static_cast<double>(v));
    return buf;
}

/// OpenXR joint positions of a model hand, in OpenXR axes (z toward the user).
std::string OpenXrRow(double t, int side, const BonePositions& b, const std::string& active, const std::string& confidence) {
    // XrHandJointEXT order; the joints we have no bone for sit between their neighbours.
    const glm::vec3 joints[26] = {
        (b[0] + b[9]) * 0.5f, b[0],
        b[3], b[4], b[5], b[19],
        (b[0] + b[6]) * 0.5f, b[6], b[7], b[8], b[20],
        (b[0] + b[9]) * 0.5f, b[9], b[10], b[11], b[21],
        (b[0] + b[12]) * 0.5f, b[12], b[13], b[14], b[22],
        b[15], b[16], b[17], b[18], b[23],
    };
    // A row has 4 leading fields and 26 × 3 = 78 coordinates, 82 in all, the count the short-row
    // error expects. Bones 1 and 2 are not among the joints, so the importer has to make them up.
    std::string row = std::to_string(t);
    // The active and confidence fields are copied as text, so a test can write a bad value such as
    // "yes" or leave one empty.
    row.append(side == 0 ? ",left," : ",right,").append(active).append(",").append(confidence);
    for (const glm::vec3& j : joints) {
        row.push_back(',');
        // z changes sign on the way out; the bones match again only if the import turns it back.
        row.append(Num(j.x)).append(",").append(Num(j.y)).append(",").append(Num(-j.z));
    }
    return row;
}

std::string OpenXrHeader() {
    std::string h = "t,hand,active,confidence";
    for (const char* j : OpenXrJointNames()) {
        for (const char* a : {".x", ".y", ".z"}) h.append(",").append(j).append(a);
    }
    return h;
}

TEST(ImportRecording, OpenXrJointsComeBackAsTheHandTheyWereTakenFrom) {
    const BonePositions left0 = PlaceHand(0, {-0.2f, 1.1f, 0.2f}, {0, 20, 0}, 0.3f);
    const BonePositions left1 = PlaceHand(0, {-0.1f, 1.15f, 0.3f}, {-35, 45, 0}, 0.1f);
    const BonePositions right0 = PlaceHand(1, {0.2f, 1.1f, 0.2f}, {65, -30, 0}, 0.0f);
    // Four rows make two frames, since rows with equal times belong together. The right hand first
    // has confidence 0.3, under the default limit of 0.5, and is then inactive with no confidence
    // at all.
    const std::string input = WriteText("hands.csv", OpenXrHeader() + "\n" + OpenXrRow(10.0, 0, left0, "1", "1") + "\n" +
                                                          OpenXrRow(10.0, 1, right0, "1", "0.3") + "\n" +
                                                          OpenXrRow(10.5, 0, left1, "1", "0.9") + "\n" +
                                                          OpenXrRow(10.5, 1, right0, "0", "") + "\n");
    ImportOptions o;
    o.input = input;
    o.format = RecordingFormat::OpenXr;
    o.output = TempPath("hands-motion.csv");
    const ImportSummary s = ImportRecording(o);
    EXPECT_EQ(s.frames, 2);
    EXPECT_NEAR(s.duration, 0.5, 1e-9) << "times count from the first frame";
    CsvMotion m(o.output);
    struct Case {
        const char* name;
        int side;
        double t;
        const BonePositions* want; // nullptr: not initialised
        bool confident;
    } cases[] = {
        {"left first", 0, 0.0, &left0, true},
        {"left second", 0, 0.5, &left1, true},
        {"right below the confidence", 1, 0.0, &right0, false},
        {"right out of view", 1, 0.5, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A hand below the limit still has its pose and only loses the confident flag; an inactive
        // one is not initialised, and its bones are not compared.
        const HandPose p = m.Sample(c.side, c.t);
        EXPECT_EQ(p.initialised, c.want != nullptr);
        EXPECT_EQ(p.confident, c.confident);
        if (c.want == nullptr) continue;
        // Every bone, the made-up forearm stub and thumb base included.
        for (int b = 0; b < kBoneCount; ++b) {
            SCOPED_TRACE(BoneNames()[static_cast<std::size_t>(b)]);
            test::ExpectVecNear(p.bones[static_cast<std::size_t>(b)], (*c.want)[static_cast<std::size_t>(b)], 1e-5f);
        }
    }
}

/// A model hand as a file of one joint layout: OpenXR's 26 joints or WebXR's 25, with some of
/// the OpenXR joints' columns left out of the header or left empty in the rows.
struct JointLayout {
    const char* name;
    RecordingFormat format;
    std::vector<int> absent; // XrHandJointEXT indices whose columns the file lacks
    std::vector<int> empty;  // … whose fields every row leaves empty
};

// Gets each row by writing all 26 joints with OpenXrRow, splitting the text into fields and
// copying only what the layout keeps. An absent joint loses its columns in header and rows alike;
// an empty one keeps its columns but has no values.
std::string JointLayoutFile(const JointLayout& layout, const std::vector<std::pair<int, BonePositions>>& hands) {
    const bool webxr = layout.format == RecordingFormat::WebXr;
    auto has = [](const std::vector<int>& v, int j) { return std::find(v.begin(), v.end(), j) != v.end(); };
    // WebXR's joints are OpenXR's without the palm; the page also writes each joint's radius.
    std::string text = webxr ? "t,hand" : "t,hand,active,confidence";
    // Indices follow the 26-joint order for both formats. WebXR starts at 1 and looks its names up
    // at j - 1, so the wrist is index 1 here and name 0 there.
    for (int j = webxr ? 1 : 0; j < 26; ++j) {
        if (has(layout.absent, j)) continue;
        const std::string name = webxr ? WebXrJointNames()[static_cast<std::size_t>(j - 1)] : OpenXrJointNames()[static_cast<std::size_t>(j)];
        for (const char* a : {".x", ".y", ".z"}) text.append(",").append(name).append(a);
        if (webxr) text.append(",").append(name).append(".radius");
    }
    text += "\n";
    double t = 0.0;
    for (const auto& [side, bones] : hands) {
        // OpenXrRow's fields after its prefix, one joint of three at a time.
        const std::string full = OpenXrRow(t, side, bones, "1", "1");
        std::vector<std::string> fields;
        // At the last field find returns npos and the loop ends; the wrapped value that at + 1
        // then takes is not used.
        for (std::size_t at = 0, next = 0; next != std::string::npos; at = next + 1) {
            next = full.find(',', at);
            fields.push_back(full.substr(at, next == std::string::npos ? std::string::npos : next - at));
        }
        // The prefix is written anew instead of copied, because a WebXR row has no active and
        // confidence fields.
        text += std::to_string(t) + (side == 0 ? ",left" : ",right") + (webxr ? "" : ",1,1");
        for (int j = webxr ? 1 : 0; j < 26; ++j) {
            if (has(layout.absent, j)) continue;
            // The first 4 fields are the prefix, so joint 6's y is field 4 + 18 + 1 = 23. An empty
            // joint still writes its commas, which keeps the field count equal to the header's.
            for (int a = 0; a < 3; ++a) text += "," + (has(layout.empty, j) ? "" : fields[4 + 3 * static_cast<std::size_t>(j) + static_cast<std::size_t>(a)]);
            // The radius is written for joints with empty coordinates too, so a filled radius does
            // not mean that a position was given.
            if (webxr) text += ",0.01";
        }
        text += "\n";
        // Each hand gets its own frame, 0.1 s after the previous one; the layout test relies on
        // this when it samples hand k at 0.1 × k.
        t += 0.1;
    }
    return text;
}

BonePositions Scaled(BonePositions b, float scale) {
    // Copied before the loop, which also passes over b[0]. The wrist stays put, and a bone 0.10 m
    // from it ends up 0.115 m away at scale 1.15.
    const glm::vec3 wrist = b[0];
    for (glm::vec3& p : b) p = wrist + scale * (p - wrist);
    return b;
}

TEST(ImportRecording, EveryJointLayoutGivesTheHandItWasTakenFrom) {
    // Hands of the model's shape at other sizes, turned and curled: the made-up thumb base and
    // little finger metacarpal must come back where the hand has them (neither moves as the
    // fingers curl), the given joints as they were.
    const std::vector<std::pair<int, BonePositions>> hands = {
        {0, PlaceHand(0, {-0.2f, 1.1f, 0.2f}, {0, 20, 0}, 0.3f)},
        {1, Scaled(PlaceHand(1, {0.2f, 1.0f, 0.3f}, {65, -30, 10}, 0.8f), 1.15f)},
        {0, Scaled(PlaceHand(0, {-0.1f, 1.2f, 0.4f}, {-35, 45, 80}, 0.0f), 0.85f)},
    };
    const std::vector<int> metacarpals = {6, 11, 16, 21};
    // Of the joints dropped here only 2 and 21 carry a bone directly, 3 and 15; joints 0, 6, 11
    // and 16 are midpoints that OpenXrRow computes. Leaving out the palm or the inner metacarpals
    // must therefore cost nothing, while leaving out 2 or 21 makes the import supply a bone.
    const JointLayout layouts[] = {
        {"26 OpenXR joints", RecordingFormat::OpenXr, {}, {}},
        {"25 WebXR joints", RecordingFormat::WebXr, {}, {}},
        {"25 OpenXR joints: no palm", RecordingFormat::OpenXr, {0}, {}},
        {"21 landmarks: no palm, no finger metacarpals", RecordingFormat::OpenXr, {0, 6, 11, 16, 21}, {}},
        {"no palm, no metacarpal at all", RecordingFormat::OpenXr, {0, 2, 6, 11, 16, 21}, {}},
        {"palm and metacarpals empty", RecordingFormat::OpenXr, {}, {0, 2, 6, 11, 16, 21}},
        {"WebXR without metacarpals", RecordingFormat::WebXr, {2, 6, 11, 16, 21}, {}},
        {"WebXR with empty metacarpals", RecordingFormat::WebXr, {}, {2, 6, 11, 16, 21}},
    };
    for (const JointLayout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        ImportOptions o;
        o.input = WriteText(std::string("layout-") + layout.name + ".csv", JointLayoutFile(layout, hands));
        o.format = layout.format;
        o.output = TempPath(std::string("layout-") + layout.name + "-motion.csv");
        // ASSERT ends the test if an import throws, because there would be no motion to read back.
        ASSERT_NO_THROW(ImportRecording(o));
        CsvMotion m(o.output);
        for (std::size_t k = 0; k < hands.size(); ++k) {
            SCOPED_TRACE(k);
            // The left hand appears in frames 0 and 2 and the right hand in frame 1, so each
            // sample asks for the side that has a row at that time.
            const HandPose p = m.Sample(hands[k].first, 0.1 * static_cast<double>(k));
            ASSERT_TRUE(p.initialised && p.confident);
            for (int b = 0; b < kBoneCount; ++b) {
                SCOPED_TRACE(BoneNames()[static_cast<std::size_t>(b)]);
                test::ExpectVecNear(p.bones[static_cast<std::size_t>(b)], hands[k].second[static_cast<std::size_t>(b)], 2e-5f);
            }
        }
    }
}

TEST(ImportRecording, AMadeUpMetacarpalOfAHandUnlikeTheModelStaysInItsPalm) {
    // A hand whose thumb is spread wide and whose little finger sits farther out than the
    // model's: the made-up bases are the model's, turned and scaled, so they stay in the palm
    // near where this hand has them.
    BonePositions hand = PlaceHand(0, {0.0f, 1.0f, 0.3f}, {0, 0, 0}, 0.2f);
    // Moves the whole thumb by √(0.015² + 0.01²) ≈ 0.018 m and, below, the whole little finger by
    // 0.008 m, tips included. Bases taken from the model can be off by about that much, which the
    // 0.02 m limit further down allows for.
    for (int b : {3, 4, 5, 19}) hand[static_cast<std::size_t>(b)] += glm::vec3(0.015f, 0.0f, -0.01f);
    for (int b : {15, 16, 17, 18, 23}) hand[static_cast<std::size_t>(b)] += glm::vec3(-0.008f, 0.0f, 0.0f);
    const JointLayout layout{"no metacarpals", RecordingFormat::WebXr, {2, 6, 11, 16, 21}, {}};
    ImportOptions o;
    // The same hand is written twice because a recording needs at least two frames at different
    // times.
    o.input = WriteText("unlike-model.csv", JointLayoutFile(layout, {{0, hand}, {0, hand}}));
    o.format = RecordingFormat::WebXr;
    o.output = TempPath("unlike-model-motion.csv");
    ImportRecording(o);
    const HandPose p = CsvMotion(o.output).Sample(0, 0.0);
    struct Case {
        const char* bone;
        int index;
        int next; // the bone it leads to
    } cases[] = {{"Hand_Thumb1", 3, 4}, {"Hand_Pinky0", 15, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bone);
        const glm::vec3 made = p.bones[static_cast<std::size_t>(c.index)];
        EXPECT_LT(glm::length(made - hand[static_cast<std::size_t>(c.index)]), 0.02f);
        // Closer to the wrist than the joint it leads to, as a metacarpal base is.
        EXPECT_LT(glm::length(made - hand[0]), glm::length(hand[static_cast<std::size_t>(c.next)] - hand[0]));
    }
}

std::string BoneCsvHeader() {
    // The hand comes before the time, and an unknown column sits in between, so a reader that went
    // by position instead of by name would fail.
    std::string h = "hand,t,confidence,extra";
    for (const char* b : BoneNames()) {
        for (const char* a : {".x", ".y", ".z"}) h.append(",").append(b).append(a);
    }
    return h;
}

// Null bones leave all 72 coordinates empty, which stands for a hand out of view. The scale
// multiplies the written numbers only, so 100 writes a hand in metres as centimetres.
std::string BoneCsvRow(double t, int side, const BonePositions* bones, const std::string& confidence, float scale = 1.0f) {
    std::string row = side == 0 ? "left," : "right,";
    row.append(std::to_string(t)).append(",").append(confidence).append(",ignored");
    for (int b = 0; b < kBoneCount; ++b) {
        for (int a = 0; a < 3; ++a) {
            row.push_back(',');
            if (bones != nullptr) row.append(Num((*bones)[static_cast<std::size_t>(b)][a] * scale));
        }
    }
    return row;
}

TEST(ImportRecording, BoneCsvRowsAreTakenAsTheyAreInAnyColumnOrder) {
    const BonePositions left = PlaceHand(0, {-0.2f, 1.1f, 0.2f}, {10, 20, 30}, 0.7f);
    const BonePositions right = PlaceHand(1, {0.2f, 1.1f, 0.2f}, {0, -20, 0}, 0.2f);
    ImportOptions o;
    // The rows hold three different times. The left hand has bones at 0 and 0.2 s; the right hand
    // has an empty row at 0, bones at 0.1 s and no row at 0.2 s.
    o.input = WriteText("bones.csv", BoneCsvHeader() + "\n" + BoneCsvRow(0, 0, &left, "0.8") + "\n" + BoneCsvRow(0, 1, nullptr, "") + "\n" +
                                         BoneCsvRow(0.1, 1, &right, "0.2") + "\n" + BoneCsvRow(0.2, 0, &left, "0.8") + "\n");
    o.format = RecordingFormat::BoneCsv;
    o.output = TempPath("bones-motion.csv");
    // Lowered from the default of 0.5 so that the right hand's 0.2 counts as confident.
    o.minConfidence = 0.1;
    const ImportSummary s = ImportRecording(o);
    EXPECT_EQ(s.frames, 3);
    EXPECT_EQ(s.framesWithHand[0], 2) << "left: no row at 0.1 s is out of view";
    EXPECT_EQ(s.framesWithHand[1], 1) << "right: empty bones at 0 s, no row at 0.2 s";
    CsvMotion m(o.output);
    EXPECT_FALSE(m.Sample(0, 0.1).initialised);
    EXPECT_FALSE(m.Sample(1, 0.0).initialised);
    const HandPose l = m.Sample(0, 0.2);
    const HandPose r = m.Sample(1, 0.1);
    ASSERT_TRUE(l.initialised && r.initialised);
    EXPECT_TRUE(r.confident) << "0.2 is above --min-confidence 0.1";
    for (int b = 0; b < kBoneCount; ++b) {
        test::ExpectVecNear(l.bones[static_cast<std::size_t>(b)], left[static_cast<std::size_t>(b)], 1e-5f);
        test::ExpectVecNear(r.bones[static_cast<std::size_t>(b)], right[static_cast<std::size_t>(b)], 1e-5f);
    }
    // Centimetres where metres are expected, judged by the hand's size.
    o.input = WriteText("bones-cm.csv", BoneCsvHeader() + "\n" + BoneCsvRow(0, 0, &left, "1", 100.0f) + "\n");
    try {
        ImportRecording(o);
        ADD_FAILURE() << "no error";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find(o.input + ":2: Hand_WristRoot: expected a position in metres within 10 m of the user at the "
                                             "origin; [-20, 110, 20] lies 113.6 m away: the numbers look like centimetres (--units says the file is in m)"),
                  std::string::npos)
            << e.what();
    }
}

TEST(ImportRecording, PlacementCentresTheWorkspaceAndTheMotionRecordsHowItWasMade) {
    const BonePositions left = PlaceHand(0, {-0.2f, 0.2f, -0.1f}, {0, 0, 0}, 0.0f);
    std::string rows;
    for (int k = 0; k < 3; ++k) {
        BonePositions b = left;
        // The hand drifts 1 cm per frame, so the box around all its positions is wider than the
        // hand in any single frame.
        for (glm::vec3& p : b) p.x += 0.01f * static_cast<float>(k);
        rows += OpenXrRow(k * 0.1, 0, b, "1", "1") + "\n";
    }
    ImportOptions o;
    o.input = WriteText("placed.csv", OpenXrHeader() + "\n" + rows);
    o.format = RecordingFormat::OpenXr;
    o.output = TempPath("placed-motion.csv");
    // Names where the middle of the box around all frames should go, not the wrist: the check
    // below takes the smallest and largest coordinates over three frames and halves their sum.
    o.placeAt = glm::vec3(0.0f, 1.1f, 0.4f);
    o.smoothing = OneEuroFilter::Settings{};
    o.command = {"sonotouch", "import"};
    ImportRecording(o);
    CsvMotion m(o.output);
    // The bounds start inside out, so the first bone sets both.
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (double t : {0.0, 0.1, 0.2}) {
        for (const glm::vec3& b : m.Sample(0, t).bones) {
            lo = glm::min(lo, b);
            hi = glm::max(hi, b);
        }
    }
    // The smoothing lags the move a little, so the centre sits within a few millimetres.
    test::ExpectVecNear((lo + hi) * 0.5f, *o.placeAt, 0.01f);
    // The motion carries a JSON record of its import. A SHA-256 in hexadecimal has 256 / 4 = 64
    // digits, and minConfidence shows the default because this test does not set it.
    const auto record = nlohmann::json::parse(m.importRecord());
    EXPECT_EQ(record["source"]["format"], "openxr");
    EXPECT_EQ(record["source"]["sha256"].get<std::string>().size(), 64u);
    EXPECT_EQ(record["options"]["placement"]["mode"], "point");
    EXPECT_EQ(record["options"]["smoothing"]["filter"], "one-euro");
    EXPECT_EQ(record["options"]["minConfidence"], 0.5);
    EXPECT_EQ(record["command"], nlohmann::json::array({"sonotouch", "import"}));
}

// Runs an import that is expected to fail and returns its message without the leading input path,
// so expected texts start at the colon. An import that succeeds returns a fixed text, which the
// callers can compare in the same way. Other exception types pass through and fail the test.
std::string ImportError(RecordingFormat format, const std::string& name, const std::string& text,
                        std::optional<double> unitScale = std::nullopt) {
    ImportOptions o;
    o.input = WriteText(name, text);
    o.format = format;
    o.output = TempPath(name + ".motion.csv");
    o.unitScale = unitScale;
    try {
        ImportRecording(o);
    } catch (const InputError& e) {
        // The output path comes from the case's name. A name already used by a successful import
        // would leave a motion there and fail this check.
        EXPECT_FALSE(fs::exists(o.output)) << "a failed import leaves no motion";
        // This relies on the message beginning with the input path; substr throws if the message
        // is shorter than the path.
        return std::string(e.what()).substr(o.input.size());
    }
    return "(no error)";
}

std::string LeapFrame(double stamp, const std::string& hands, const std::string& pointables) {
    // The cast drops the decimals to_string would add to a double, so 2000 is written as 2000 and
    // not 2000.000000.
    return R"({"timestamp": )" + std::to_string(static_cast<long long>(stamp)) + R"(, "hands": [)" + hands + R"(], "pointables": [)" + pointables + "]}";
}

std::string LeapHand(int id, const char* type) {
    // The type goes in unchecked, so a case can pass "Left" to try the spelling. The palm faces
    // down at a height of 200, and the fingers point along -z.
    return R"({"id": )" + std::to_string(id) + R"(, "type": ")" + type +
           R"(", "confidence": 0.9, "palmPosition": [0, 200, 0], "direction": [0, 0, -1], "palmNormal": [0, -1, 0]})";
}

std::string LeapFinger(int hand, int type, float scale = 1.0f) {
    auto p = [&](float x, float z) {
        return "[" + std::to_string(x * scale) + ", " + std::to_string(200 * scale) + ", " + std::to_string(z * scale) + "]";
    };
    // Spaces the fingers 20 apart: type 0 at x = 40, type 2 at 0, type 4 at -40. From knuckle to
    // tip each runs from z = -90 to -180.
    const float x = static_cast<float>(type) * -20.0f + 40.0f;
    return R"({"handId": )" + std::to_string(hand) + R"(, "type": )" + std::to_string(type) + R"(, "mcpPosition": )" + p(x, -90) +
           R"(, "pipPosition": )" + p(x, -135) + R"(, "dipPosition": )" + p(x, -160) + R"(, "tipPosition": )" + p(x, -180) + "}";
}

std::string LeapFingers(int hand, int count = 5) {
    std::string s;
    // A count below 5 drops the highest types, so 4 leaves out type 4, the finger the error is
    // expected to name.
    for (int t = 0; t < count; ++t) {
        if (t > 0) s.append(", ");
        s.append(LeapFinger(hand, t));
    }
    return s;
}

TEST(ImportRecording, EachMalformedRecordingNamesWhereAndWhatWasExpected) {
    const std::string hand = LeapHand(7, "left");
    struct Case {
        const char* name;
        RecordingFormat format;
        std::string text;
        // Only the path at the start is stripped. When a message mentions the file a second time,
        // as the one for the missing finger does, the expected text has to build that path again
        // from the case's name.
        std::string message; // after the file name
    } cases[] = {
        {"leap without frames", RecordingFormat::Leap, "{}", ": /frames: expected a list of frames (missing)"},
        {"leap hand type", RecordingFormat::Leap, R"({"frames": [)" + LeapFrame(0, LeapHand(7, "Left"), "") + "]}",
         ": /frames/0/hands/0/type: expected a hand type (\"left\" or \"right\"), spelt exactly, not \"Left\""},
        {"leap finger missing", RecordingFormat::Leap, R"({"frames": [)" + LeapFrame(0, hand, LeapFingers(7, 4)) + "]}",
         ": /frames/0/pointables: expected 5 fingers (types 0 to 4) of the left hand " + TempPath("leap finger missing") +
             ": /frames/0/hands/0, finger type 4 missing"},
        {"leap time order", RecordingFormat::Leap,
         R"({"frames": [)" + LeapFrame(2000, hand, LeapFingers(7)) + ", " + LeapFrame(1000, hand, LeapFingers(7)) + "]}",
         ": /frames/1/timestamp: expected a timestamp of at least 2000 (frames in time order)"},
        {"leap one frame", RecordingFormat::Leap, R"({"frames": [)" + LeapFrame(0, hand, LeapFingers(7)) + "]}",
         ": expected at least two frames at different times, got 1 frames"},
        {"openxr column", RecordingFormat::OpenXr, "t,hand,active\n", ":1: expected a column \"confidence\" in the header of an OpenXR hand-joint CSV"},
        {"openxr active", RecordingFormat::OpenXr, OpenXrHeader() + "\n" + OpenXrRow(0, 0, PlaceHand(0, {0, 1, 0}, {0, 0, 0}, 0), "yes", "1") + "\n",
         ":2: active: expected 0 or 1 (XrHandJointLocationsEXT::isActive), got \"yes\""},
        {"openxr short row", RecordingFormat::OpenXr, OpenXrHeader() + "\n0,left,1,1\n",
         ":2: expected as many fields as the header has columns (82), got 4"},
        {"openxr millimetres", RecordingFormat::OpenXr,
         [] {
             BonePositions b = PlaceHand(0, {0, 1, 0}, {0, 0, 0}, 0);
             // The wrist at (0, 1, 0) becomes (0, 1000, 0), hence the 1000 m in the message.
             for (glm::vec3& p : b) p *= 1000.0f;
             return OpenXrHeader() + "\n" + OpenXrRow(0, 0, b, "1", "1") + "\n";
         }(),
         ":2: Hand_WristRoot: expected a position in metres within 10 m of the user at the origin; [0, 1000, 0] lies 1000 m away: the numbers "
         "look like millimetres (--units says the file is in m)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImportError(c.format, c.name, c.text), c.message);
    }
    // A placement that carries the hands off would give a motion no run loads.
    ImportOptions o;
    // Two good rows at different times make a valid recording, so the placement is the only thing
    // left to reject.
    o.input = WriteText("far.csv", OpenXrHeader() + "\n" + OpenXrRow(0, 0, PlaceHand(0, {0, 1, 0}, {0, 0, 0}, 0), "1", "1") + "\n" +
                                       OpenXrRow(1, 0, PlaceHand(0, {0, 1, 0}, {0, 0, 0}, 0), "1", "1") + "\n");
    o.format = RecordingFormat::OpenXr;
    o.output = TempPath("far-motion.csv");
    // The shift adds 50 m along z, so the wrist at (0, 1, 0) ends at the [0, 1, 50] quoted below.
    // The original position was within the limit, so the check has to run on the placed bones.
    o.transform = ImportOptions::Transform{{0.0f, 0.0f, 50.0f}, 0.0};
    try {
        ImportRecording(o);
        ADD_FAILURE() << "no error";
    } catch (const InputError& e) {
        EXPECT_EQ(std::string(e.what()), o.input + ":2: expected a placement that keeps every bone within 10 m of the user at the origin "
                                                   "(placed, a bone lies at [0, 1, 50])");
    }
}

std::string LeapFrames(int count) {
    std::string frames;
    for (int f = 0; f < count; ++f) frames += (f > 0 ? ", " : "") + LeapFrame(1000.0 * f, LeapHand(7, "left"), LeapFingers(7));
    return R"({"metadata": {"formatVersion": 0.1}, "frames": [)" + frames + "]}";
}

TEST(ImportRecording, LeapJsonIsReadAsAStreamAndItsErrorsSayWhereAsTheDocumentReadersDo) {
    // Its length enters an expected column: the text before it in the cut-short case has 12
    // characters, so the input ends at column 13 plus the frame's size.
    const std::string frame = LeapFrame(0, LeapHand(7, "left"), LeapFingers(7));
    struct Case {
        const char* name;
        std::string text;
        // Broken syntax is reported by line and column, misplaced content by its path in the JSON.
        // In the third-line case the stray brace follows two spaces and a 20-character start of an
        // object, which puts it at column 23.
        std::string message; // after the file name
    } cases[] = {
        {"root not an object", "[]", ": /: expected an object with \"frames\" (a LeapJS recording)"},
        {"frames not a list", R"({"frames": {}})", ": /frames: expected a list of frames"},
        {"frames given twice", R"({"frames": [], "frames": []})", ": /frames: expected each key once in an object (duplicate key \"frames\")"},
        {"a frame not an object", R"({"frames": [)" + frame + ", 5]}", ": /frames/1: expected a frame object"},
        {"a key twice in a hand", R"({"frames": [)" + LeapFrame(0, R"({"type": "left", "type": "right"})", "") + "]}",
         ": /frames/0/hands/0/type: expected each key once in an object (duplicate key \"type\")"},
        {"a key twice where nothing is read", R"({"frames": [{"interactionBox": {"size": [1], "size": [2]}}]})",
         ": /frames/0/interactionBox/size: expected each key once in an object (duplicate key \"size\")"},
        {"a key twice before the frames", R"({"metadata": {}, "metadata": {}, "frames": []})",
         ": /metadata: expected each key once in an object (duplicate key \"metadata\")"},
        {"nested too deep", R"({"metadata": )" + std::string(200, '[') + std::string(200, ']') + R"(, "frames": []})",
         [] {
             std::string pointer = ": /metadata";
             // The root object is level 1 and the list at /metadata level 2, so the 200th list is
             // level 201 and the first one too deep. It lies 199 steps below /metadata.
             for (int i = 0; i < 199; ++i) pointer += "/0";
             return pointer + ": expected lists and objects nested at most 200 deep";
         }()},
        {"syntax error on the third line", "{\"frames\": [\n" + frame + ",\n  {\"timestamp\": 1000, }\n]}",
         ":3:23: syntax error while parsing object key - unexpected '}'; expected string literal"},
        {"cut short", R"({"frames": [)" + frame, ":1:" + std::to_string(13 + frame.size()) +
                                                      ": syntax error while parsing array - unexpected end of input; expected ']'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImportError(RecordingFormat::Leap, c.name, c.text), c.message);
    }
    // Members the reader never reads, a metadata block and a byte-order mark change nothing.
    ImportOptions o;
    // The three leading bytes are the UTF-8 byte-order mark. The frames share one hand, so the
    // frame count and the left-hand count must agree.
    o.input = WriteText("streamed.json", "\xEF\xBB\xBF" + LeapFrames(3));
    o.format = RecordingFormat::Leap;
    o.output = TempPath("streamed-motion.csv");
    const ImportSummary s = ImportRecording(o);
    EXPECT_EQ(s.frames, 3);
    EXPECT_EQ(s.framesWithHand[0], 3);
    // Read twice, so read from a file.
    o.input = "/dev/null";
    // The other options stay as they were for the successful import, so only the kind of input can
    // cause the error.
    EXPECT_EQ(test::MessageOf<InputError>([&] { ImportRecording(o); }),
              "/dev/null: expected a recording in a regular file (import reads it twice), not a pipe or device");
}

TEST(ImportRecording, AUnitMistakeNearTheUserShowsInTheHandsSize) {
    // The hand is close to the origin on purpose. Reading metres as millimetres shrinks it towards
    // the origin, and reading the Leap height of 200 mm as centimetres gives 2 m; both stay within
    // 10 m, so the distance check cannot notice and the hand's length has to.
    const BonePositions hand = PlaceHand(0, {0.1f, 0.3f, 0.2f}, {0, 20, 0}, 0.4f);
    const std::string openxr = OpenXrHeader() + "\n" + OpenXrRow(0, 0, hand, "1", "1") + "\n" + OpenXrRow(1, 0, hand, "1", "1") + "\n";
    std::string leapFrames;
    for (int f = 0; f < 2; ++f) leapFrames += (f > 0 ? ", " : "") + LeapFrame(1e6 * f, LeapHand(7, "right"), LeapFingers(7));
    struct Case {
        const char* name;
        RecordingFormat format;
        std::string text;
        // Metres per unit of the file: 0.001 reads it as millimetres, 0.01 as centimetres. The
        // Leap hand, 1.97 m long at 0.01, comes to 0.197 m at 0.001, inside the allowed 0.08 to
        // 0.4 m.
        double unitScale;
        std::string message; // after the file name
    } cases[] = {
        {"metres read as millimetres", RecordingFormat::OpenXr, openxr, 0.001,
         ":2: expected a hand 0.08 to 0.4 m long from wrist to middle fingertip; its finger bones make it 0.000198 m: the numbers look "
         "like metres (--units says the file is in mm)"},
        // The Leap hand of these tests: four fingers of 90 mm from knuckle to tip.
        {"Leap's millimetres read as centimetres", RecordingFormat::Leap, R"({"frames": [)" + leapFrames + "]}", 0.01,
         ": /frames/0/hands/0: expected a hand 0.08 to 0.4 m long from wrist to middle fingertip; its finger bones make it 1.97 m: the "
         "numbers look like millimetres (--units says the file is in cm)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImportError(c.format, c.name, c.text, c.unitScale), c.message);
        // Without a unit scale the format's own unit applies, and the same text imports. The
        // longer name keeps the motion this writes away from the path that the failing import must
        // leave empty.
        EXPECT_EQ(ImportError(c.format, std::string(c.name) + " in its unit", c.text), "(no error)") << "its own unit is fine";
    }
}

TEST(ImportRecording, ARowIsAWholeHandOrAnEmptyOne) {
    const BonePositions left = PlaceHand(0, {-0.2f, 1.1f, 0.2f}, {0, 0, 0}, 0.2f);
    // The bone CSV row of `left` with coordinates `empty` (0 = Hand_WristRoot.x) left out.
    auto row = [&](std::initializer_list<int> empty) {
        // Matches the columns of BoneCsvHeader: hand, time, confidence and the extra one.
        std::string r = "left,0,1,x";
        for (int i = 0; i < 3 * kBoneCount; ++i) {
            r.push_back(',');
            // Coordinate i belongs to bone i / 3 and axis i % 3, so 22 is the y of bone 7, which
            // the expected message calls Hand_Index2.y. A skipped value keeps its comma, so the
            // row still has the right number of fields.
            if (std::find(empty.begin(), empty.end(), i) == empty.end()) r.append(Num(left[static_cast<std::size_t>(i / 3)][i % 3]));
        }
        return r;
    };
    const std::string expected = ": expected a number (a row gives all 24 bones, or none for a hand out of view), got \"\"";
    struct Case {
        const char* name;
        RecordingFormat format;
        std::string text;
        std::string message;
    } cases[] = {
        {"the wrist alone empty", RecordingFormat::BoneCsv, BoneCsvHeader() + "\n" + row({0, 1, 2}) + "\n", ":2: Hand_WristRoot.x" + expected},
        {"one coordinate empty", RecordingFormat::BoneCsv, BoneCsvHeader() + "\n" + row({22}) + "\n", ":2: Hand_Index2.y" + expected},
        {"an active OpenXR row without joints", RecordingFormat::OpenXr,
         OpenXrHeader() + "\n0,left,1,1" + std::string(3 * 26, ',') + "\n",
         ":2: wrist.x: expected a number (a tracked hand gives every joint; only the palm and metacarpals may be empty), got \"\""},
        {"a metacarpal given in part", RecordingFormat::OpenXr,
         [] {
             std::string r = OpenXrRow(0, 0, PlaceHand(0, {0, 1, 0}, {0, 0, 0}, 0), "1", "1");
             // index_metacarpal.y (joint 6) left empty, its x and z given
             std::size_t at = 0;
             // Steps past 23 commas: 4 prefix fields, 18 for joints 0 to 5 and 1 for this joint's
             // x. The position then rests on the first character of its y.
             for (int k = 0; k < 4 + 3 * 6 + 1; ++k) at = r.find(',', at) + 1;
             // Removes the digits but keeps the comma after them; otherwise the row would be
             // rejected for its field count instead.
             r.erase(at, r.find(',', at) - at);
             return OpenXrHeader() + "\n" + r + "\n";
         }(),
         ":2: index_metacarpal.y: expected a number (a tracked hand gives every joint; only the palm and metacarpals may be empty), got \"\""},
        {"a WebXR row with a joint missing", RecordingFormat::WebXr,
         [] {
             std::string h = "t,hand";
             for (const char* j : WebXrJointNames()) h += std::string(",") + j + ".x," + j + ".y," + j + ".z";
             // The 75 commas open 75 empty coordinates, and the 0.5 fills the last of them, so the
             // row is neither a whole hand nor an empty one. The error names the first gap,
             // wrist.x.
             return h + "\n0,left" + std::string(3 * 25, ',') + "0.5\n";
         }(),
         ":2: wrist.x: expected a number (a tracked hand gives every joint; only the palm and metacarpals may be empty), got \"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImportError(c.format, c.name, c.text), c.message);
    }
}

TEST(ImportRecording, AFileOfAnotherFormatIsNamedForWhatItLooksLike) {
    const BonePositions hand = PlaceHand(0, {0, 1, 0}, {0, 0, 0}, 0);
    const std::string leap = LeapFrames(2);
    const std::string openxr = OpenXrHeader() + "\n" + OpenXrRow(0, 0, hand, "1", "1") + "\n";
    const std::string bones = BoneCsvHeader() + "\n" + BoneCsvRow(0, 0, &hand, "1") + "\n";
    // A header alone is enough here, since the motion is to be recognised before any row is
    // needed.
    const std::string motion = CsvMotionHeader() + "\n";
    const std::string webxr = JointLayoutFile({"", RecordingFormat::WebXr, {}, {}}, {{0, hand}});
    const std::string bonesName = "a CSV of 24 bones per frame and hand";
    struct Case {
        const char* name;
        RecordingFormat format;
        std::string text;
        // The usual message names the format found, the format asked for and the option to use.
        // Two cases differ: a CSV motion needs no import, and JSON that is not a Leap recording
        // gets no suggestion.
        std::string message; // after the file name
    } cases[] = {
        {"Leap as OpenXR", RecordingFormat::OpenXr, leap, ": looks like Leap JSON, not an OpenXR CSV: use --format leap"},
        {"a long one-line Leap as OpenXR", RecordingFormat::OpenXr, LeapFrames(1500),
         ": looks like Leap JSON, not an OpenXR CSV: use --format leap"},
        {"Leap as bones", RecordingFormat::BoneCsv, leap, ": looks like Leap JSON, not " + bonesName + ": use --format leap"},
        {"OpenXR as Leap", RecordingFormat::Leap, openxr, ": looks like an OpenXR CSV, not Leap JSON: use --format openxr"},
        {"OpenXR as bones", RecordingFormat::BoneCsv, openxr, ": looks like an OpenXR CSV, not " + bonesName + ": use --format openxr"},
        {"bones as Leap", RecordingFormat::Leap, bones, ": looks like " + bonesName + ", not Leap JSON: use --format csv"},
        {"bones as OpenXR", RecordingFormat::OpenXr, "# made by hand\n" + bones, ": looks like " + bonesName + ", not an OpenXR CSV: use --format csv"},
        {"a motion as bones", RecordingFormat::BoneCsv, motion,
         ": looks like a CSV motion, not " + bonesName + ": it needs no import (sonotouch run --motion plays it)"},
        {"other JSON as OpenXR", RecordingFormat::OpenXr, R"({"left": []})", ": looks like JSON, not an OpenXR CSV"},
        {"WebXR as OpenXR", RecordingFormat::OpenXr, webxr, ": looks like a WebXR CSV, not an OpenXR CSV: use --format webxr"},
        {"OpenXR as WebXR", RecordingFormat::WebXr, openxr, ": looks like an OpenXR CSV, not a WebXR CSV: use --format openxr"},
        {"WebXR as Leap", RecordingFormat::Leap, webxr, ": looks like a WebXR CSV, not Leap JSON: use --format webxr"},
        {"Leap as WebXR", RecordingFormat::WebXr, leap, ": looks like Leap JSON, not a WebXR CSV: use --format leap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImportError(c.format, c.name, c.text), c.message);
    }
}

TEST(ImportRecording, AByteOrderMarkBeforeTheHeaderIsSkipped) {
    const BonePositions hand = PlaceHand(1, {0.2f, 1.1f, 0.2f}, {0, 0, 0}, 0.1f);
    struct Case {
        const char* name;
        RecordingFormat format;
        // The OpenXR text also uses carriage returns at its line ends, so that case covers both at
        // once.
        std::string text;
    } cases[] = {
        {"OpenXR", RecordingFormat::OpenXr, OpenXrHeader() + "\r\n" + OpenXrRow(0, 1, hand, "1", "1") + "\r\n" + OpenXrRow(1, 1, hand, "1", "1") + "\r\n"},
        {"bones", RecordingFormat::BoneCsv, BoneCsvHeader() + "\n" + BoneCsvRow(0, 1, &hand, "1") + "\n" + BoneCsvRow(1, 1, &hand, "1") + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportOptions o;
        // If the mark were kept, it would become part of the first column's name, "t" in one case
        // and "hand" in the other, and that column would not be found.
        o.input = WriteText(std::string("bom-") + c.name + ".csv", "\xEF\xBB\xBF" + c.text);
        o.format = c.format;
        o.output = TempPath(std::string("bom-") + c.name + "-motion.csv");
        const ImportSummary s = ImportRecording(o);
        EXPECT_EQ(s.framesWithHand[1], 2);
        // One bone is enough to show that the rows were read; index 20 is written to both formats
        // directly, so it does not depend on made-up bones.
        test::ExpectVecNear(CsvMotion(o.output).Sample(1, 0.0).bones[20], hand[20], 1e-5f);
    }
}

TEST(ImportCommand, TurnsAShippedRecordingIntoItsShippedMotion) {
    const fs::path root = SONOTOUCH_SOURCE_DIR;
    const std::string out = TempPath("grab-cli.csv");
    // Changes to the source folder first, so the recording and the scene can be given as relative
    // paths. The paths are not quoted and so must not contain spaces.
    const std::string cmd = std::string("cd ") + root.string() + " && " + SONOTOUCH_EXE +
                            " import assets/recordings/grab.json --format leap --place scenes/Baseline_Cube.json --out " + out + " 2>/dev/null";
    // system returns a wait status, not the exit code, so WEXITSTATUS has to extract it.
    ASSERT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 0);
    auto rows = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Keeps the text from the column header on. What comes before differs between the two
        // files, since the recorded command ends with the output path. If no header were found,
        // npos + 1 wraps to 0 and the whole text would be compared.
        return text.substr(text.find("\nt,hand,") + 1);
    };
    EXPECT_EQ(rows(out), rows(root / "motions/recordings/grab.csv"));
    CsvMotion m(out);
    const auto record = nlohmann::json::parse(m.importRecord());
    // The output path was the last argument, so it must be the last entry of the recorded command.
    EXPECT_EQ(record["command"].back(), out);
    EXPECT_EQ(record["options"]["placement"]["shape"], "Cube");
}

TEST(ImportCommand, BadArgumentsExitWithTwoAndSayWhatWasExpected) {
    // Each command line has a single fault. The expected message names the option, what it accepts
    // and, where there is one, the value that was given.
    struct Case {
        const char* args;
        const char* message;
    } cases[] = {
        {"import x.json --format kinect --out m.csv", "sonotouch: --format: expected leap, openxr, webxr or csv, got \"kinect\""},
        {"import x.json --format leap --out m.json", "sonotouch: --out: expected a motion file name ending in .csv (imported motions are CSV motions), got \"m.json\""},
        {"import x.json --format leap --units inch --out m.csv", "sonotouch: --units: expected mm, cm or m, got \"inch\""},
        {"import x.json --format leap --min-confidence 2 --out m.csv", "sonotouch: --min-confidence: expected a number from 0 to 1, got \"2\""},
        {"import x.json --format leap --smooth-beta 1 --out m.csv", "sonotouch: --smooth-min-cutoff, --smooth-beta, --smooth-d-cutoff: expected --smooth with them"},
        {"import x.json --format leap --place-at 1,2 --out m.csv", "sonotouch: --place-at: expected 3 numbers X,Y,Z within ±10000 (metres), got \"1,2\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string err = TempPath("import-cli.err");
        // The shell truncates the error file on each run, so one path can serve all cases without
        // an older message showing through.
        const std::string cmd = std::string(SONOTOUCH_EXE) + " " + c.args + " 2>" + err;
        const int status = std::system(cmd.c_str());
        EXPECT_EQ(WEXITSTATUS(status), 2);
        std::ifstream in(err);
        std::string first;
        // Only the first line is compared, so further output after the message does not matter.
        std::getline(in, first);
        EXPECT_EQ(first, c.message);
    }
}

} // namespace
} // namespace sonotouch

// What a run writes for the 3D view: capsules.bin (the hands' bones, flags, nearest fingertip
// and cues per frame, with each hand's capsule rules), scene.glb (the drawn shapes), and the
// JSON form of a frame that the live view sends.
#include "runtime/records/ViewRecord.h"

#include "RunTestSupport.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/ComponentRegistry.h"
#include "runtime/records/SceneGlb.h"
#include "runtime/records/ViewFrame.h"
#include "runtime/session/RunSession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <map>
#include <sstream>

namespace sonotouch {
namespace {

using namespace sonotouch::test;

// The path is pasted into JSON text below without escaping, so it must hold no double quote or
// backslash.
const std::string kRoot = SONOTOUCH_SOURCE_DIR;

/// Starts the left edge sound in frame 2 and frame 6 (a cue each).
class CueDriver : public ComponentOf<CueDriver, Behaviour> {
public:
    static constexpr const char* kTypeName = "CueDriver";
    void Update() override {
        // Both results are dereferenced unchecked, so the scene must hold an object of this name
        // with an AudioSource before the first Update.
        AudioSource& edge = *scene().Find("Audio_edge_left_0529")->GetComponent<AudioSource>();
        const auto k = scene().time().frameCount;
        if (k == 2 || k == 6) edge.Play();
        // The tone lasts 2 s, so without this stop it would still be sounding in frame 6, 0.4 s
        // after its start, and the second Play would not meet a silent source.
        if (k == 4) edge.Stop();
    }
};

// fps 10. The left index tip goes toward the ball; the right hand loses its confidence at
// 0.3 s and its bones at 0.6 s.
const char* kMotion = R"({"duration": 1,
  "left": [{"t": 0, "wrist": [-0.5, 1, 0], "bones": {"Hand_IndexTip": [0, 1, 0.2]}},
           {"t": 0.5, "wrist": [-0.5, 1, 0], "bones": {"Hand_IndexTip": [0, 1, 0.45]}}],
  "right": [{"t": 0, "wrist": [0.5, 1, 0]},
            {"t": 0.3, "wrist": [0.5, 1, 0], "confident": false},
            {"t": 0.6, "wrist": [0.5, 1, 0], "initialised": false}]})";

// Copies the bytes instead of casting the pointer, because a string offset need not be aligned for
// the type. Nothing is bounds-checked here, so a caller has to check the size first, and the value
// comes out in the byte order of the machine.
std::uint32_t U32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
// The signed counterpart of U32, used for the bone numbers of a capsule rule.
std::int32_t I32(const std::string& b, std::size_t at) {
    std::int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
// Takes the bit pattern over unchanged, so a float written to the file can be compared exactly
// with its source value.
float F32(const std::string& b, std::size_t at) {
    float v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
// Reads two bytes, with the sign kept: positions are stored as signed steps, so -32767 has to come
// back negative.
std::int16_t I16(const std::string& b, std::size_t at) {
    std::int16_t v = 0;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

/// A GLB read back by the format's own rules: header, then chunks at 4-byte boundaries.
struct Glb {
    // The parsed JSON chunk; its accessors and buffer views are followed by hand in the tests to
    // find bytes in bin.
    nlohmann::json doc;
    // Stays empty when the file ends after its JSON chunk.
    std::string bin;
};
// Uses EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns
// a value. Reading therefore goes on after a mismatch, and a badly wrong length may end in an
// exception from substr or the JSON parser.
Glb ParseGlb(const std::string& b) {
    Glb g;
    EXPECT_GE(b.size(), 20u);
    EXPECT_EQ(U32(b, 0), 0x46546C67u) << "magic glTF";
    EXPECT_EQ(U32(b, 4), 2u);
    EXPECT_EQ(U32(b, 8), b.size());
    // The chunk length counts the padding too, which is why it has to be a multiple of 4.
    const std::uint32_t jsonLength = U32(b, 12);
    EXPECT_EQ(jsonLength % 4, 0u);
    EXPECT_EQ(U32(b, 16), 0x4E4F534Au) << "JSON chunk first";
    g.doc = nlohmann::json::parse(b.substr(20, jsonLength));
    // 20 is the 12-byte file header plus the 8 bytes of length and type that precede the JSON
    // text.
    const std::size_t binAt = 20 + jsonLength;
    // The BIN chunk is optional: a scene without geometry ends exactly at this offset.
    if (binAt < b.size()) {
        const std::uint32_t binLength = U32(b, binAt);
        EXPECT_EQ(binLength % 4, 0u);
        EXPECT_EQ(U32(b, binAt + 4), 0x004E4942u) << "BIN chunk second";
        // The BIN chunk has to reach the last byte, so nothing may trail it.
        EXPECT_EQ(binAt + 8 + binLength, b.size());
        g.bin = b.substr(binAt + 8, binLength);
    }
    return g;
}

// Writes one motion and one scene into the in folder of a temporary directory. The tests then call
// Run with an output folder of their own choice and read the files it leaves there.
class ViewRecordTest : public ::testing::Test {
protected:
    ViewRecordTest() {
        // The scene names this file as plain m.json, so the two have to lie side by side.
        Write(dir / "in" / "m.json", kMotion);
        // The ball's world radius is 0.5 * 0.2 = 0.1, so its front is at z 0.4 and the left index
        // tip, moving from z 0.2 to 0.45, ends inside it. Cap draws the same sphere with its
        // renderer off, Box has no material of its own, and Empty has nothing to draw, so the
        // exported scene can be checked for each of these.
        Write(dir / "in" / "s.json", R"({"name": "View", "motion": "m.json", "explored": "Ball",
            "objects": [
              {"include": ")" + kRoot + R"(/scenes/common/hand_rig.json"},
              {"name": "Ball", "position": [0, 1, 0.5], "scale": [0.2, 0.2, 0.2], "components": [
                {"type": "SphereCollider", "radius": 0.5},
                {"type": "MeshFilter", "mesh": "sphere"},
                {"type": "MeshRenderer", "material": {"color": [0.25, 0.5, 1, 1]}}],
               "children": [
                {"name": "Cap", "position": [0, 1, 0], "components": [
                  {"type": "MeshFilter", "mesh": "sphere"}, {"type": "MeshRenderer", "enabled": false}]}]},
              {"name": "Box", "position": [1, 1, 1], "components": [
                {"type": "MeshFilter", "mesh": "cube"}, {"type": "MeshRenderer"}]},
              {"include": ")" + kRoot + R"(/scenes/common/shapes/pyramid.json"},
              {"name": "Empty", "children": [{"name": "Nothing"}]},
              {"name": "Audio_edge_left_0529", "components": [{"type": "AudioSource", "clip": "tone:440:2"}]}]})");
    }

    // Runs the scene with the same settings each time; two calls differ only in the output folder.
    void Run(const std::string& out) {
        RunOptions o;
        o.scenePath = (dir / "in" / "s.json").string();
        o.outDir = (dir / out).string();
        // At 10 frames per second the motion's 1 s gives 10 records, and a key at 0.3 s falls
        // exactly on frame 3.
        o.fps = 10;
        // A fixed clock keeps the run independent of when the test is started.
        o.now = LocalDateTime::Parse("2026-01-02T03:04:05.678", "test");
        // The driver is attached in code after the normal load, so the scene file need not name a
        // component type that belongs to this test.
        o.load = [](const std::string& path, AudioMixer* mixer) {
            LoadedScene l = LoadSceneFile(path, DefaultRegistry(), mixer);
            l.scene->Find("Ball")->AddComponent<CueDriver>();
            return l;
        };
        RunScene(o);
    }

    TempDir dir;
};

// The header is 32 fixed bytes plus 2 hands * 24 bones * 20 bytes of rule, which makes 992. A
// frame is two hands of 148 bytes, each 4 bytes of flags and cues plus 24 bones * 3 axes * 2
// bytes, which makes 296.
TEST_F(ViewRecordTest, CapsuleFileHeaderGivesTheLayoutAndTheHandModelsCapsules) {
    Run("out");
    const std::string b = ReadAll(dir / "out" / "capsules.bin");
    // Fatal, because the reads below do not check their offsets.
    ASSERT_GE(b.size(), 992u);
    EXPECT_EQ(b.substr(0, 8), "SONOCAPS");
    EXPECT_EQ(U32(b, 8), 1u) << "version";
    EXPECT_EQ(U32(b, 12), 992u) << "header bytes";
    EXPECT_EQ(U32(b, 16), 10u) << "fps";
    EXPECT_EQ(U32(b, 20), 296u) << "frame bytes";
    EXPECT_EQ(U32(b, 24), 24u) << "bones";
    // One position step in metres, 0.1 mm.
    EXPECT_FLOAT_EQ(F32(b, 28), 1e-4f);
    EXPECT_EQ(b.size(), 992u + 10u * 296u) << "one record per frame";
    // docs/hand-model.md: each capsule's bones, reach, tip length and radius.
    struct Rule {
        // The first number is the slot in the table; from and to are the bones the capsule runs
        // between. They often start at the slot's own bone, but slots 19, 20 and 23 start one bone
        // earlier.
        int bone, from, to;
        float reach, tip, radius;
    };
    // A sample of 12 of the 24 slots. It includes three with a non-zero tip length and one whose
    // reach is below 1; both hands have to carry the same rules.
    const Rule rules[] = {{0, 0, 9, 0.8f, 0, 0.020f},     {1, 1, 0, 1, 0, 0.022f},      {2, 2, 3, 1, 0, 0.012f},
                          {5, 5, 19, 1, 0, 0.0085f},      {6, 6, 7, 1, 0, 0.0095f},     {8, 8, 20, 1, 0, 0.0075f},
                          {14, 14, 22, 1, 0, 0.007f},     {15, 15, 16, 1, 0, 0.010f},   {18, 18, 23, 1, 0, 0.0065f},
                          {19, 5, 19, 1, 0.01f, 0.0075f}, {20, 8, 20, 1, 0.01f, 0.007f}, {23, 18, 23, 1, 0.01f, 0.006f}};
    for (int hand = 0; hand < 2; ++hand) {
        for (const Rule& r : rules) {
            SCOPED_TRACE("hand " + std::to_string(hand) + " bone " + std::to_string(r.bone));
            // Rules lie hand by hand and then bone by bone, 20 bytes each (two integers, three
            // floats). Hand 1, bone 5 is at 32 + (24 + 5) * 20 = 612.
            const std::size_t at = 32 + static_cast<std::size_t>(hand * 24 + r.bone) * 20;
            EXPECT_EQ(I32(b, at), r.from);
            EXPECT_EQ(I32(b, at + 4), r.to);
            EXPECT_NEAR(F32(b, at + 8), r.reach, 1e-6);
            EXPECT_NEAR(F32(b, at + 12), r.tip, 1e-6);
            EXPECT_NEAR(F32(b, at + 16), r.radius, 1e-7);
        }
    }
}

// Compares the binary record with hands.csv from the same run, so that the two outputs can't drift
// apart unnoticed.
TEST_F(ViewRecordTest, FrameRecordsGiveFlagsNearestTipCuesAndBonesAsHandsCsv) {
    Run("out");
    const std::string b = ReadAll(dir / "out" / "capsules.bin");
    const std::vector<std::string> rows = Lines(ReadAll(dir / "out" / "hands.csv"));
    ASSERT_EQ(b.size(), 992u + 10u * 296u);
    struct Case {
        int frame;
        // The flags drop one at a time: 7 until frame 2, 3 from frame 3 when confidence goes, 1
        // from frame 6 when the bones go and only the presence is left.
        int rightFlags; // present 1, tracked 2, confident 4
        // A cue marks the start alone: frame 3 expects 0 although the tone begun in frame 2 is not
        // stopped until frame 4.
        int leftCues;   // edge 1
    };
    // Frames 2 and 3, and 5 and 6, stand on either side of a change, so a shift by one frame is
    // caught.
    const Case cases[] = {{0, 7, 0}, {2, 7, 1}, {3, 3, 0}, {5, 3, 0}, {6, 1, 1}, {9, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        // Frame 6 starts at 992 + 6 * 296 = 2768.
        const std::size_t at = 992 + static_cast<std::size_t>(c.frame) * 296;
        // The byte goes through unsigned char first, as plain char may be signed and would turn
        // 255 into -1; the int makes a failure print a number instead of a character.
        EXPECT_EQ(static_cast<int>(static_cast<unsigned char>(b[at])), 7) << "left: present, tracked, confident";
        // The right hand's half starts at byte 148 and repeats the layout of the left: flags,
        // nearest tip, cues, then positions from byte 4.
        EXPECT_EQ(static_cast<int>(static_cast<unsigned char>(b[at + 148])), c.rightFlags);
        EXPECT_EQ(static_cast<int>(static_cast<unsigned char>(b[at + 1])), 1) << "the left index tip is nearest the ball";
        EXPECT_EQ(static_cast<int>(static_cast<unsigned char>(b[at + 2])), c.leftCues);
        EXPECT_EQ(static_cast<int>(static_cast<unsigned char>(b[at + 150])), 0) << "the right hand sets off no cue";
        // The wrist and the index tip, as hands.csv gives them, to the file's 0.1 mm.
        std::vector<std::string> cells;
        // Row 0 is the heading and every frame has two rows, the left hand first, so frame 3 is
        // read from row 7.
        std::stringstream line(rows.at(static_cast<std::size_t>(1 + 2 * c.frame)));
        for (std::string cell; std::getline(line, cell, ',');) cells.push_back(cell);
        for (int axis = 0; axis < 3; ++axis) {
            const double wrist = std::stod(cells.at(static_cast<std::size_t>(5 + axis)));
            const double index = std::stod(cells.at(static_cast<std::size_t>(11 + axis)));
            // The wrist is bone 0, right after the 4 leading bytes. Rounding to the nearest step
            // can be off by half a step at most, hence 0.5e-4.
            EXPECT_NEAR(I16(b, at + 4 + static_cast<std::size_t>(axis) * 2) * 1e-4, wrist, 0.5e-4);
            // The index tip is bone 20, so its x lies at 4 + 20 * 3 * 2 = 124.
            EXPECT_NEAR(I16(b, at + 4 + (20 * 3 + static_cast<std::size_t>(axis)) * 2) * 1e-4, index, 0.5e-4);
        }
    }
}

TEST(ViewRecordQuantize, PositionsRoundToTheUnitAndOutOfRangeOnesAreKeptAtTheLimitAndFlagged) {
    struct Case {
        const char* name;
        // The x coordinate in metres. 0.00006 is 0.6 of a step and rounds to 1, while -0.00004 is
        // -0.4 of a step and rounds to 0.
        float x;
        // The limits are symmetric: a position too far below gives -32767, not the -32768 that the
        // type could also hold. NaN becomes 0, so the flag alone tells it from a real zero.
        std::int16_t steps;
        bool clamped;
    };
    const Case cases[] = {{"zero", 0.0f, 0, false},          {"rounds up", 0.00006f, 1, false},
                          {"rounds down", -0.00004f, 0, false}, {"at the top", 3.2767f, 32767, false},
                          {"beyond", 3.5f, 32767, true},       {"below", -4.0f, -32767, true},
                          {"not a number", NAN, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewFrame f;
        // Only hand 0 is filled in; hand 1 keeps its defaults and serves as the absent hand
        // checked at the end.
        f.hands[0].present = true;
        f.hands[0].tracked = true;
        f.hands[0].bones[3] = glm::vec3(c.x, 0.0f, 0.0f);
        std::string out;
        ViewRecord::AppendRecord(out, f);
        ASSERT_EQ(out.size(), ViewRecord::kFrameBytes);
        // Bone 3 starts after 9 coordinates, so its x is at 4 + 9 * 2 = 22.
        EXPECT_EQ(I16(out, 4 + 9 * 2), c.steps);
        // Masked, because the presence and tracking flags share this byte.
        EXPECT_EQ((static_cast<unsigned char>(out[0]) & ViewRecord::kClamped) != 0, c.clamped);
        EXPECT_EQ(static_cast<unsigned char>(out[148]), 0) << "an absent hand: no flags";
        EXPECT_EQ(static_cast<unsigned char>(out[149]), 255) << "and no nearest tip";
    }
}

TEST_F(ViewRecordTest, SceneGlbHoldsTheDrawnObjectsMeshesOnceAndHulls) {
    Run("out");
    const Glb g = ParseGlb(ReadAll(dir / "out" / "scene.glb"));
    const nlohmann::json& doc = g.doc;
    EXPECT_EQ(doc["asset"]["version"], "2.0");
    std::map<std::string, nlohmann::json> byName;
    // Keyed by node name, so a repeated name would keep just its last node; the names looked up
    // below have to be unique in the scene.
    for (const auto& n : doc["nodes"]) byName[n["name"].get<std::string>()] = n;
    // Objects that draw nothing (the hands, the sound, Empty) are left out.
    EXPECT_EQ(byName.count("Empty"), 0u);
    EXPECT_EQ(byName.count("Audio_edge_left_0529"), 0u);
    EXPECT_EQ(byName.count("Hand_IndexTip"), 0u);
    // The root list holds the top objects in scene order; Cap is reached as a child of Ball.
    std::vector<std::string> roots;
    for (const auto& i : doc["scenes"][0]["nodes"]) roots.push_back(doc["nodes"][i.get<std::size_t>()]["name"]);
    EXPECT_EQ(roots, (std::vector<std::string>{"Ball", "Box", "pyramid"}));

    const nlohmann::json& ball = byName.at("Ball");
    EXPECT_EQ(ball["extras"]["path"], "Ball");
    // These numbers are exact in binary and can be compared as they are; the scale of 0.2 is not,
    // so it gets a tolerance.
    EXPECT_EQ(ball["translation"], nlohmann::json::array({0.0, 1.0, 0.5}));
    EXPECT_NEAR(ball["scale"][0].get<double>(), 0.2, 1e-7);
    const nlohmann::json& cap = byName.at("Cap");
    EXPECT_EQ(cap["extras"]["path"], "Ball/Cap");
    // A switched-off renderer is exported all the same and marked, so that the object is there if
    // it is enabled later in the view.
    EXPECT_EQ(cap["extras"]["enabled"], false);
    EXPECT_EQ(ball["children"].size(), 1u);
    // Ball and Cap draw the same sphere: one pair of accessors for it.
    const auto primitive = [&](const nlohmann::json& node) { return doc["meshes"][node["mesh"].get<std::size_t>()]["primitives"][0]; };
    // Equal accessor numbers mean that the vertex data is stored once, even though each node has
    // its own mesh entry.
    EXPECT_EQ(primitive(ball)["attributes"]["POSITION"], primitive(cap)["attributes"]["POSITION"]);
    EXPECT_EQ(primitive(ball)["indices"], primitive(cap)["indices"]);
    const nlohmann::json& material = doc["materials"][primitive(ball)["material"].get<std::size_t>()];
    EXPECT_EQ(material["pbrMetallicRoughness"]["baseColorFactor"], nlohmann::json::array({0.25, 0.5, 1.0, 1.0}));

    // The cube's accessors read back as the built-in cube, spanning [-0.5, 0.5].
    const nlohmann::json box = primitive(byName.at("Box"));
    const nlohmann::json& positions = doc["accessors"][box["attributes"]["POSITION"].get<std::size_t>()];
    EXPECT_EQ(positions["componentType"], 5126);
    EXPECT_EQ(positions["min"], nlohmann::json::array({-0.5, -0.5, -0.5}));
    EXPECT_EQ(positions["max"], nlohmann::json::array({0.5, 0.5, 0.5}));
    const nlohmann::json& view = doc["bufferViews"][positions["bufferView"].get<std::size_t>()];
    const std::size_t count = positions["count"];
    // Three 4-byte floats per vertex, tightly packed. A mismatch has to stop the test, since the
    // loop below reads at these offsets unchecked.
    ASSERT_EQ(view["byteLength"], count * 12);
    const std::size_t offset = view["byteOffset"];
    ASSERT_LE(offset + count * 12, g.bin.size());
    for (std::size_t v = 0; v < count; ++v) {
        // Every corner of this cube has each coordinate at exactly plus or minus 0.5.
        for (std::size_t axis = 0; axis < 3; ++axis) EXPECT_EQ(std::abs(F32(g.bin, offset + 12 * v + 4 * axis)), 0.5f);
    }
    const nlohmann::json& indices = doc["accessors"][box["indices"].get<std::size_t>()];
    EXPECT_EQ(indices["componentType"], 5125);
    EXPECT_EQ(indices["count"], 36) << "twelve triangles";

    // The pyramid's convex collider: its hull, five corners, four sides and a base of two.
    const nlohmann::json& hull = byName.at("default hull");
    EXPECT_EQ(hull["extras"]["hull"], true);
    EXPECT_EQ(hull["extras"]["path"], "pyramid/default");
    const nlohmann::json h = doc["meshes"][hull["mesh"].get<std::size_t>()]["primitives"][0];
    EXPECT_EQ(doc["accessors"][h["attributes"]["POSITION"].get<std::size_t>()]["count"], 5);
    // Four sides and two base triangles are 6 triangles, or 18 indices.
    EXPECT_EQ(doc["accessors"][h["indices"].get<std::size_t>()]["count"], 18);
}

// The two runs write to different folders, so this also shows that the folder name does not get
// into either file.
TEST_F(ViewRecordTest, SameInputsSameBytes) {
    Run("a");
    Run("b");
    for (const char* f : {"capsules.bin", "scene.glb"}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(ReadAll(dir / "a" / f), ReadAll(dir / "b" / f));
    }
}

TEST(SceneGlb, ASceneThatDrawsNothingIsAValidGlbWithoutMeshes) {
    Scene scene;
    scene.CreateObject("Lonely");
    const Glb g = ParseGlb(SceneGlb(scene));
    // The key has to be missing altogether, not present with an empty list.
    EXPECT_EQ(g.doc["scenes"][0].count("nodes"), 0u);
    EXPECT_EQ(g.doc.count("meshes"), 0u) << "glTF allows no empty list";
    EXPECT_EQ(g.doc.count("buffers"), 0u);
    EXPECT_TRUE(g.bin.empty());
}

// Fills a frame by hand, without a run, and reads its JSON back through an independent parser.
TEST(ViewFrameJson, TheViewsPlainObjectWithEveryFloatReadBackExactly) {
    ViewFrame f;
    f.frame = 7;
    // 7/90 has no exact binary form, so it is compared after narrowing both sides to float.
    f.time = 7.0 / 90.0;
    ViewHand& right = f.hands[1];
    right.present = true;
    right.tracked = true;
    right.confident = false;
    // Two end points and a radius, flattened to 7 numbers; 24 such capsules give the 168 checked
    // below, unset ones included.
    right.capsules[0] = {glm::vec3(0.1f, 1.1f, 0.3f), glm::vec3(0.2f, 1.2f, 0.4f), 0.02f};
    right.tips[1] = glm::vec3(-0.05f, 1.25f, 0.45f);
    right.nearestTip = 1;
    // The quotes in the name have to be escaped where it becomes a JSON key.
    f.colours = {{"Cube \"A\"", glm::vec4(1.0f, 0.5f, 0.0f, 1.0f)}};
    f.enabled = {{"Cube \"A\"", false}};
    f.tones = {"right.index"};
    f.cues = {{.kind = "corner", .hand = 1, .at = glm::vec3(0.0f, 1.0f, 0.5f)}};
    const nlohmann::json j = nlohmann::json::parse(ViewFrameJson(f));
    EXPECT_EQ(j["frame"], 7);
    EXPECT_EQ(j["time"].get<float>(), static_cast<float>(7.0 / 90.0));
    EXPECT_EQ(j["hands"].count("left"), 0u) << "a hand the scene lacks is left out";
    const nlohmann::json& h = j["hands"]["right"];
    EXPECT_EQ(h["tracked"], true);
    EXPECT_EQ(h["confident"], false);
    ASSERT_EQ(h["capsules"].size(), 24u * 7u);
    const float first[] = {0.1f, 1.1f, 0.3f, 0.2f, 1.2f, 0.4f, 0.02f};
    // Exact equality, not a tolerance: the text has to carry enough digits to give back the same
    // float.
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(h["capsules"][i].get<float>(), first[i]) << i;
    ASSERT_EQ(h["tips"].size(), 5u);
    EXPECT_EQ(h["tips"][1][0].get<float>(), -0.05f);
    EXPECT_EQ(h["tips"][1][1].get<float>(), 1.25f);
    EXPECT_EQ(h["nearestTip"], 1);
    EXPECT_EQ(j["colours"]["Cube \"A\""], nlohmann::json::array({1, 0.5, 0, 1}));
    EXPECT_EQ(j["enabled"]["Cube \"A\""], false);
    EXPECT_EQ(j["tones"], nlohmann::json::array({"right.index"}));
    EXPECT_EQ(j["cues"][0]["kind"], "corner");
    EXPECT_EQ(j["cues"][0]["hand"], "right");
    EXPECT_EQ(j["cues"][0]["at"], nlohmann::json::array({0, 1, 0.5}));
}

} // namespace
} // namespace sonotouch

// The distance-field family over its member table: each member's laws, what tracking loss
// silences, what it publishes and logs, on one small box-shaped grid.
#include "explorers/mesh/MeshFinal.h"

#include "explorers/ExplorerFixture.h"
#include "explorers/FamilyVariants.h"
#include "explorers/common/VolumeLaws.h"
#include "explorers/mesh/MeshExplorers.h"
#include "platform/assets/Text.h"
#include "platform/scene/StateVisitor.h"

#include <cmath>
#include <map>
#include <set>
#include <memory>
#include <sstream>

namespace sonotouch {
namespace {

// Extends the grid from -10 to 10 along each axis, 21 nodes each, so BoxGrid() writes 21 * 21 * 21
// = 9261 distances.
constexpr int kHalf = 10;        // grid half-extent, cm
// Probe offsets in the tests are chosen against this value: an offset of 0.08 m along one axis
// lies 8 - 5 = 3 cm outside a face, and 0.04 m lies 1 cm inside. The centre node holds the deepest
// distance, -5.
constexpr float kBoxHalf = 5.0f; // the box's half side, cm

/// Exact signed distance to the box, grid units, at node (i, j, k).
std::shared_ptr<const TextAsset> BoxGrid(float offset = 0.0f) {
    std::ostringstream s;
    for (int i = -kHalf; i <= kHalf; ++i) {
        for (int j = -kHalf; j <= kHalf; ++j) {
            // k runs downwards, the reverse of i and j. The box is symmetric, so the text would be
            // the same either way; for a lopsided shape the order would change which node gets
            // which value.
            for (int k = kHalf; k >= -kHalf; --k) {
                // A component of q is positive where the node lies beyond that pair of faces. Node
                // (0, 8, 0) gives q = (-5, 3, -5).
                const glm::vec3 q = glm::abs(glm::vec3(i, j, k)) - kBoxHalf;
                // Only the positive components count outside: for q = (-5, 3, -5) the length of
                // (0, 3, 0) is 3. Within the box this term is 0.
                const float outside = glm::length(glm::max(q, 0.0f));
                // Within the box the largest component belongs to the nearest face: node (0, 0, 4)
                // gives q = (-5, -5, -1) and so -1. The min with 0 drops this term outside, so at
                // most one of the two terms is nonzero.
                const float inside = std::min(std::max(q.x, std::max(q.y, q.z)), 0.0f);
                // The offset shifts the whole field, which lets grids made from the same box be
                // told apart by their readings.
                s << (outside + inside + offset) << "\n";
            }
        }
    }
    // The half-extents follow the distances as the last three numbers of the text.
    s << kHalf << "\n" << kHalf << "\n" << kHalf << "\n";
    return std::make_shared<TextAsset>("box_sdf.txt", s.str());
}

std::shared_ptr<const TextAsset> Text(const char* name, std::string text) {
    return std::make_shared<TextAsset>(name, std::move(text));
}

/// The numbers of a table line "<label> Left: a b c d e Right: f g h i j", after the label.
std::vector<float> TableValues(const std::string& line, const std::string& label) {
    // A wrong label is recorded but does not stop the function, so the line must be at least as
    // long as the label: substr() throws std::out_of_range beyond the end.
    EXPECT_EQ(line.rfind(label, 0), 0u) << line;
    std::istringstream in(line.substr(label.size()));
    std::vector<float> values;
    for (std::string word; in >> word;) {
        // Dropping this word leaves the left hand's values at indices 0 to 4 and the right hand's
        // at 5 to 9.
        if (word != "Right:") values.push_back(ParseFloat(word));
    }
    return values;
}

/// The edge and corner sounds: graded by the exponential or the fourth-root law under the
/// thresholds, or one-shot cues at the scene's volume within the threshold.
enum class Feature { Exp, Root, Cue };

/// What a member does, from its description.
struct MemberExpect {
    glm::vec3 position;   // where scene start puts the shape
    float touchInside;    // touch volume with the hand 1 cm inside; -1: left as it was
    // Chooses the law for the guidance volume outside the shape: RootGuideVolume when true,
    // ExpGuideVolume otherwise.
    bool rootGuide;
    // When false, the touch source keeps whatever volume it had as tracking is lost.
    bool lostSilencesTouch;
    // Covers two effects that go together: writing distance_l and distance_r, and logging a "Left:
    // " and a "Right: " line.
    bool publishes;
    int tones;            // fingertip tones per hand
    // Members with this gate write their bracketed table lines about once a second instead of in
    // each frame.
    bool logGate;
    bool insideReadsZero; // grid distances clipped at 0
    bool worldMetres;     // grid distances times the shape's scale, else in model units
    bool innerDepth;      // min_inner_dis from the grid
    Feature feature;
    float featureThreshold; // metres: the edge threshold (the cues' for corners too)
    bool apex;            // top_point and bottle_points: a pyramid readout when asked or always
    bool regions;         // the animal's region tables
    bool pyramidTables;   // the pyramid's per-fingertip tables
};

// The two arguments differ in unit: m is in metres, while the deepest inner distance is in grid
// units, as min_inner_dis holds it.
float Tip(float m) { return ExpTipVolume(m, -kBoxHalf); }

// Keyed by the member names of kMeshFinalMembers. A member added there needs a row here, or
// SetUp() stops its tests at the lookup. The rows with five tones are the same ones that use world
// metres and the exponential feature law.
const std::map<std::string, MemberExpect> kMembers = {
    {"Mesh_final_2", {.position = {0, 0.95f, 0.4f}, .touchInside = -1.0f, .rootGuide = false,
                      .lostSilencesTouch = false, .publishes = true, .tones = 5, .logGate = false,
                      .insideReadsZero = false, .worldMetres = true, .innerDepth = true, .feature = Feature::Exp,
                      .featureThreshold = 0.02f,
      .apex = true, .regions = false, .pyramidTables = false}},
    {"Mesh_final_1", {.position = {0, 1.0f, 0.4f}, .touchInside = RootTouchVolume(-0.01f, -kBoxHalf),
                      .rootGuide = false, .lostSilencesTouch = true, .publishes = true, .tones = 0, .logGate = false,
                      .insideReadsZero = false, .worldMetres = false, .innerDepth = true, .feature = Feature::Root,
                      .featureThreshold = 0.02f,
      .apex = true, .regions = false, .pyramidTables = false}},
    {"Mesh_final_sound", {.position = {0, 1.0f, 0.4f}, .touchInside = 0.75f, .rootGuide = true,
                          .lostSilencesTouch = true, .publishes = false, .tones = 0, .logGate = false,
                          .insideReadsZero = true, .worldMetres = false, .innerDepth = false, .feature = Feature::Cue,
                          .featureThreshold = 0.01f,
      .apex = true, .regions = false, .pyramidTables = false}},
    {"Mesh_final_download", {.position = {0, 1.0f, 0.4f}, .touchInside = 0.75f, .rootGuide = true,
                             .lostSilencesTouch = true, .publishes = false, .tones = 0, .logGate = false,
                             .insideReadsZero = true, .worldMetres = false, .innerDepth = false, .feature = Feature::Cue,
                             .featureThreshold = 0.01f,
      .apex = true, .regions = false, .pyramidTables = false}},
    {"Mesh_final_dog", {.position = {0, 0.8f, 0.4f}, .touchInside = Tip(-0.01f), .rootGuide = false,
                        .lostSilencesTouch = true, .publishes = false, .tones = 5, .logGate = true,
                        .insideReadsZero = false, .worldMetres = true, .innerDepth = true, .feature = Feature::Exp,
                        .featureThreshold = 0.02f,
      .apex = false, .regions = true, .pyramidTables = false}},
    {"Mesh_final_pyramid", {.position = {0, 0.95f, 0.4f}, .touchInside = Tip(-0.01f), .rootGuide = false,
                            .lostSilencesTouch = true, .publishes = false, .tones = 5, .logGate = true,
                            .insideReadsZero = false, .worldMetres = true, .innerDepth = true, .feature = Feature::Exp,
                            .featureThreshold = 0.02f,
      .apex = true, .regions = false, .pyramidTables = true}},
};

/// What a variant's settings change of its member's expectations.
void ApplyVariant(const test::FamilyCase& c, MemberExpect& e) {
    for (const auto& [key, value] : c.settings.items()) {
        if (key == "shapePosition") {
            // The start test compares this position exactly, so a variant's three numbers replace
            // the row's without any rounding step in between.
            e.position = glm::vec3(value[0].get<float>(), value[1].get<float>(), value[2].get<float>());
        } else if ((key == "featureThreshold" && e.feature == Feature::Cue) ||
                   (key == "edgeThreshold" && e.feature != Feature::Cue)) {
            // The key has to fit the member's kind: cue members take featureThreshold, the graded
            // ones edgeThreshold. With the wrong one of the two, the condition fails and the
            // setting ends up in the last branch.
            e.featureThreshold = value.get<float>();
        } else if (key == "touchVolume" && e.touchInside == 0.75f) {
            // A touch volume can be set just for rows with the constant 0.75. The other rows hold
            // -1 or the result of a law, which a plain volume would not describe. The exact
            // comparison works because the table holds the same literal.
            e.touchInside = value.get<float>();
        } else {
            // Reached also by a known key that does not apply to this member, so that no setting
            // is skipped without notice.
            test::UnknownVariantSetting(c, key, "ApplyVariant()", __FILE__);
        }
    }
}

std::vector<test::FamilyCase> Cases() {
    std::vector<std::string> names;
    // Taking the names from the member table means that a new member is tested without an edit
    // here.
    for (const MeshFinalMember& m : kMeshFinalMembers) names.emplace_back(m.name);
    return test::FamilyCases(names);
}

/// One box-shaped model (5 cm half side) carrying a member, the named sources, the rig and
/// every shared value; its corners and edges lie on the box, away from the probe points.
class MeshFinalTest : public testing::ExplorerFixture, public ::testing::WithParamInterface<test::FamilyCase> {
protected:
    void SetUp() override {
        // A fatal failure in SetUp() keeps GoogleTest from running the test body, so the tests can
        // rely on a filled row. The lookup comes before ApplyVariant(), which changes this copy
        // and not the shared table.
        ASSERT_TRUE(test::FindExpectation(kMembers, GetParam().member, "kMembers", __FILE__, expect));
        ApplyVariant(GetParam(), expect);
        RegisterMeshExplorers(registry);
        BuildRig();
        for (const char* n : {names::kDistanceLeft0529, names::kDistanceRight0529, names::kNohandLeft,
                              names::kNohandRight, names::kTouchLeft0529, names::kTouchRight0529, names::kEdgeLeft0529,
                              names::kEdgeRight0529, names::kCornerLeft0529, names::kCornerRight0529}) {
            AddSource(n).loop = true;
        }
        // Set before the scene starts, because the start test expects the touch sources to be
        // playing by then.
        Source(names::kTouchLeft0529).playOnAwake = true;
        Source(names::kTouchRight0529).playOnAwake = true;
        // The parent carries the meaningful name and the child is called "default", which is the
        // case where the member takes its shape_name from the parent. The pyramid readout tests
        // rename this parent.
        GameObject& parent = scene.CreateObject("box");
        shape = &parent.AddChild("default");
        shape->AddComponent<Renderer>();
        auto member = test::MakeMember(GetParam(), registry, variantScene);
        ASSERT_NE(member, nullptr);
        // The shape takes ownership; explorer is just a view of the component. The reference cast
        // throws std::bad_cast if the registry made something other than a MeshFinal.
        explorer = &dynamic_cast<MeshFinal&>(shape->AddComponent(std::move(member)));
        // The inputs are assigned after the component is added but before Start(), which leaves a
        // test free to replace or clear one of them first.
        explorer->sdfgridfile = BoxGrid();
        // Three different offsets keep the region grids distinguishable: a point 2 cm outside the
        // box reads 4 in this one, 5 in the tail's and 6 in the ear's.
        explorer->sdfgridfile_feet = BoxGrid(2.0f);
        explorer->sdfgridfile_tail = BoxGrid(3.0f);
        explorer->sdfgridfile_ear = BoxGrid(4.0f);
        // Apex first, then four base corners (stored mirrored in x and z, as the texts are).
        // Placed: b0 (+x, +z), b1 (+x, -z), b2 (-x, -z), b3 (-x, +z), the layout the face distance reads.
        explorer->corner_file =
            Text("corners.txt", "0 0.05 0\n-0.05 -0.05 -0.05\n-0.05 -0.05 0.05\n0.05 -0.05 0.05\n0.05 -0.05 -0.05\n");
        // Mirrored in x and z like the corners, this edge ends up running from x = -0.05 to 0.05
        // at y = -0.05, z = -0.05. Probes for the edge tests are placed around that line.
        explorer->sharpedge_file = Text("edges.txt", "0.05 -0.05 0.05 -0.05 -0.05 0.05\n");
        explorer->sharpFeatures = {}; // only the test's features, whatever a variant's scene presets
        for (const char* v : {"distance_l", "distance_r", "pyramid_d_top", "pyramid_d_bc", "pyramid_d_bf", "cat_feet",
                              "cat_tail", "cat_ear"}) {
            // The distances in these tests come nowhere near -7, so a variable that still holds it
            // was not written. A start value of 0 could be mistaken for contact.
            scene.AddVariable(v, -7.0f);
        }
        explorer->distance_l = scene.Variable("distance_l");
        explorer->distance_r = scene.Variable("distance_r");
        explorer->pyramid_d_top = scene.Variable("pyramid_d_top");
        explorer->pyramid_d_bc = scene.Variable("pyramid_d_bc");
        explorer->pyramid_d_bf = scene.Variable("pyramid_d_bf");
        explorer->cat_feet = scene.Variable("cat_feet");
        explorer->cat_tail = scene.Variable("cat_tail");
        explorer->cat_ear = scene.Variable("cat_ear");
        // Installed before the scene starts, so lines from the start would be captured too.
        // DogTest reads the log by index, so an additional line ahead of the tables would shift
        // what it reads. Each view is copied into a string, since the view may not outlive the
        // call.
        scene.log().SetSink([this](std::string_view line) { log.emplace_back(line); });
    }
    // Kept apart from SetUp() so that a test can change the member, its scale or its parent's name
    // first. Tests that expect the start to fail call engine.StartScene() themselves, because this
    // helper asserts that nothing failed.
    void Start() {
        engine.StartScene();
        ASSERT_TRUE(engine.failures().empty()) << engine.failures()[0].cause;
        // Read after the start, which moves the shape; HandAt() offsets are relative to this
        // point.
        centre = shape->transform().position();
    }
    // Numbers the frames from 1 and fixes the frame's length at 1/90 s, while the time is the
    // caller's choice. A test can therefore jump past the log gate in one frame.
    void Frame(float time) { engine.Frame(++frame, time, 1.0f / 90.0f); }
    /// Every bone of hand h at the shape's centre plus `offset` (metres).
    void HandAt(HandSide h, glm::vec3 offset, bool confident = true) { Pose(h, centre + offset, {}, confident); }
    AudioSource& Guide(HandSide h) { return Source(h == kLeft ? names::kDistanceLeft0529 : names::kDistanceRight0529); }
    AudioSource& Touch(HandSide h) { return Source(h == kLeft ? names::kTouchLeft0529 : names::kTouchRight0529); }

    ComponentRegistry registry;
    LoadedScene variantScene;
    MemberExpect expect{};
    GameObject* shape = nullptr;
    MeshFinal* explorer = nullptr;
    glm::vec3 centre{0.0f};
    std::vector<std::string> log;
    int frame = 0;
};

TEST_P(MeshFinalTest, StartsWhereTheMemberSaysWithItsFingertipTones) {
    Start();
    EXPECT_EQ(explorer->TypeName(), GetParam().member);
    EXPECT_EQ(centre, expect.position);
    EXPECT_EQ(explorer->shape_name, "box") << "an object named default takes its parent's name";
    const float pitches[5] = {0.5946f, 0.6674f, 0.7492f, 0.8909f, 1.0f};
    for (HandSide h : {kLeft, kRight}) {
        // Fatal, because the loop below indexes the vector. For members without tones the count is
        // 0 and the loop does nothing.
        ASSERT_EQ(explorer->Audios_trigger_tips[h].size(), static_cast<std::size_t>(expect.tones));
        for (int i = 0; i < expect.tones; ++i) {
            AudioSource* tone = explorer->Audios_trigger_tips[h][static_cast<std::size_t>(i)];
            EXPECT_NEAR(tone->pitch(), pitches[i], 1e-4);
            EXPECT_TRUE(tone->isPlaying()) << "a copy of a source that plays on creation";
            // The tones run from the start and are made audible through their volume alone.
            EXPECT_EQ(tone->volume(), 0.0f);
        }
    }
    EXPECT_EQ(Guide(kLeft).volume(), 0.0f);
    EXPECT_TRUE(Guide(kRight).isPlaying());
    EXPECT_TRUE(Touch(kLeft).isPlaying());
    // This large start value stands until a distance is first stored for the hand, which other
    // tests use to see that a hand's step was not reached.
    EXPECT_EQ(explorer->disToShape[kRight], 100000.0f);
    // Kept in grid units: -5 for the box's centre, not -0.05. Members that do not read the inner
    // depth stay at 0.
    EXPECT_FLOAT_EQ(explorer->min_inner_dis, expect.innerDepth ? -kBoxHalf : 0.0f);
}

TEST_P(MeshFinalTest, OutsideTheGuidanceFollowsTheMembersLaw) {
    Start();
    HandAt(kLeft, {0.0f, 0.08f, 0.0f}); // 3 cm above the top face
    Frame(0.1f);
    const float expected = expect.rootGuide ? static_cast<float>(RootGuideVolume(0.03f)) : ExpGuideVolume(0.03f);
    EXPECT_NEAR(Guide(kLeft).volume(), expected, 1e-5);
    EXPECT_EQ(Touch(kLeft).volume(), 0.0f);
    EXPECT_EQ(Guide(kRight).volume(), 0.0f) << "the right hand is outside the grid box (0.51)";
    EXPECT_NEAR(explorer->disToShape[kLeft], 0.03f, 1e-5);
    for (AudioSource* tone : explorer->Audios_trigger_tips[kLeft]) EXPECT_EQ(tone->volume(), 0.0f);
}

TEST_P(MeshFinalTest, InsideTheTouchFollowsTheMembersLawAndGuidanceIsSilent) {
    Start();
    // Volumes other than 0 make "left alone" and "set to 0" differ: Mesh_final_2 must keep the
    // 0.33, while the guidance must drop from 0.5 to 0.
    Touch(kRight).SetVolume(0.33f);
    Guide(kRight).SetVolume(0.5f);
    HandAt(kRight, {0.0f, 0.0f, 0.04f}); // 1 cm inside, away from every feature
    Frame(0.1f);
    const float touch = expect.touchInside < 0 ? 0.33f : expect.touchInside;
    EXPECT_NEAR(Touch(kRight).volume(), touch, 1e-5);
    EXPECT_EQ(Guide(kRight).volume(), 0.0f);
    // The grid reads -1 cm at this point, so -0.01 m unless the member clips at 0. The clipping
    // members have no tones, so the loop below has nothing to check for them.
    const float m = expect.insideReadsZero ? 0.0f : -0.01f;
    EXPECT_NEAR(explorer->disToShape[kRight], m, 1e-6) << "clamping members read 0 inside";
    for (AudioSource* tone : explorer->Audios_trigger_tips[kRight]) EXPECT_NEAR(tone->volume(), Tip(-0.01f), 1e-5);
}

TEST_P(MeshFinalTest, LostTrackingSilencesGuidanceAndTheTouchWhereTheRowSays) {
    Start();
    // A tracked frame comes first, to give the distance and the tones values that the untracked
    // frame could then wrongly change.
    HandAt(kLeft, {0.0f, 0.0f, 0.04f});
    Frame(0.1f);
    // Overwritten after the tracked frame, so a 0 found later must have been set by the untracked
    // one.
    Touch(kLeft).SetVolume(0.4f);
    Guide(kLeft).SetVolume(0.4f);
    // Copies the numbers rather than the sources, because the sources are read again after the
    // next frame.
    const std::vector<float> tones = [&] {
        std::vector<float> v;
        for (AudioSource* t : explorer->Audios_trigger_tips[kLeft]) v.push_back(t->volume());
        return v;
    }();
    const float before = explorer->disToShape[kLeft];
    // The hand also moves to a different place. If the untracked frame still measured it, the
    // stored distance would no longer equal the earlier one.
    HandAt(kLeft, {0.0f, 0.3f, 0.0f}, false);
    Frame(0.2f);
    EXPECT_EQ(Guide(kLeft).volume(), 0.0f);
    EXPECT_EQ(Touch(kLeft).volume(), expect.lostSilencesTouch ? 0.0f : 0.4f);
    EXPECT_EQ(explorer->disToShape[kLeft], before);
    for (std::size_t i = 0; i < tones.size(); ++i) {
        EXPECT_EQ(explorer->Audios_trigger_tips[kLeft][i]->volume(), tones[i]) << "tones keep their volume";
    }
}

TEST_P(MeshFinalTest, PublishesAndLogsHandDistancesOnlyWhereTheRowSays) {
    Start();
    HandAt(kLeft, {0.0f, 0.08f, 0.0f});
    // Between two nodes: at 6 the grid reads 1 cm and at 7 it reads 2 cm, so 6.25 gives 1.25 cm,
    // or 0.0125 m. This also shows that distances are interpolated and not taken from the nearest
    // node.
    HandAt(kRight, {0.0f, 0.0f, 0.0625f});
    Frame(0.1f);
    std::vector<std::string> hands;
    for (const std::string& line : log) {
        // Matching at position 0 leaves out table lines such as "[Feet] Left: ", which contain the
        // same word further on.
        if (line.rfind("Left: ", 0) == 0 || line.rfind("Right: ", 0) == 0) hands.push_back(line);
    }
    if (expect.publishes) {
        EXPECT_NEAR(scene.Variable("distance_l")->value, 0.03f, 1e-5);
        EXPECT_NEAR(scene.Variable("distance_r")->value, 0.0125f, 1e-5);
        ASSERT_EQ(hands.size(), 2u);
        // Formats the stored float itself, so the check does not depend on how the computed
        // distance was rounded.
        EXPECT_EQ(hands[0], "Left: " + FormatGeneral(explorer->disToShape[kLeft]));
        EXPECT_EQ(hands[1], "Right: " + FormatGeneral(explorer->disToShape[kRight]));
    } else {
        EXPECT_EQ(scene.Variable("distance_l")->value, -7.0f);
        EXPECT_TRUE(hands.empty());
    }
}

TEST_P(MeshFinalTest, RegionTablesReachTheLogAboutOncePerSecond) {
    Start();
    HandAt(kLeft, {0.0f, 0.07f, 0.0f});
    HandAt(kRight, {0.0f, 0.08f, 0.0f});
    int gatedFrames = 0;
    // At 90 frames a second, 270 frames cover 3 s, which gives three openings of a gate that opens
    // about once a second.
    for (int f = 1; f <= 270; ++f) {
        // Marks where this frame's lines begin, so that lines from earlier frames are not counted
        // again.
        const std::size_t before = log.size();
        Frame(static_cast<float>(f) / 90.0f);
        bool region = false;
        for (std::size_t i = before; i < log.size(); ++i) region = region || log[i][0] == '[';
        // Counts frames rather than lines, because one open gate lets several tables through.
        gatedFrames += region ? 1 : 0;
        if (f == 1) {
            EXPECT_FALSE(region) << "the first frame after scene start writes none";
        }
    }
    EXPECT_EQ(gatedFrames, expect.logGate ? 3 : 0);
}

TEST_P(MeshFinalTest, UnassignedHandVariableEndsTheFrameBeforeTheGuidanceAndTheRightHand) {
    // Cleared between SetUp(), which assigned it, and the start. The start itself succeeds; the
    // missing variable matters first when a frame publishes.
    explorer->distance_l = nullptr;
    Start();
    HandAt(kLeft, {0.0f, 0.08f, 0.0f});
    HandAt(kRight, {0.0f, 0.0f, 0.0625f});
    Frame(0.1f);
    if (!expect.publishes) {
        EXPECT_TRUE(engine.failures().empty()) << "this member publishes nothing";
        return;
    }
    // The failure stops the member's step at the point of publishing. What was done earlier stays
    // in place, and the checks below follow that order: distance stored, guidance not yet set,
    // right hand not begun.
    ASSERT_EQ(engine.failures().size(), 1u);
    EXPECT_NE(engine.failures()[0].cause.find("distance_l is not set"), std::string::npos) << engine.failures()[0].cause;
    EXPECT_NEAR(explorer->disToShape[kLeft], 0.03f, 1e-5) << "stored before the publishing";
    // At 3 cm the guidance would be audible, so a 0 here shows that its step did not run.
    EXPECT_EQ(Guide(kLeft).volume(), 0.0f);
    EXPECT_EQ(explorer->disToShape[kRight], 100000.0f) << "the right hand is never reached";
}

TEST_P(MeshFinalTest, AFingertipHearsAnEdgeWithinTheMembersThreshold) {
    struct Case {
        const char* name;
        float gap; // metres from the member's threshold: negative nearer
        bool near;
    };
    // The gaps are relative to the member's own threshold: 0.02 m is probed at 0.018 and 0.022,
    // and 0.01 m at 0.008 and 0.012. A variant's threshold moves the probes with it.
    const Case cases[] = {{"2 mm within the threshold", -0.002f, true}, {"2 mm beyond it", 0.002f, false}};
    Start();
    // Below and behind the placed base edge (y = z = -0.05 along x), far from every corner.
    const float d = std::sqrt(0.5f);
    float time = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioSource& edge = Source(names::kEdgeLeft0529);
        // Clears what the previous case left behind. The volume of 0.9 stands for the scene's
        // setting, which a cue has to leave as it is.
        edge.Stop();
        edge.SetVolume(0.9f);
        const float at = expect.featureThreshold + c.gap;
        // Equal steps of at * sqrt(0.5) in y and z put the hand exactly `at` from the edge. At x =
        // 0 the edge's ends are 0.05 m away along x alone, so no corner comes within the
        // threshold.
        HandAt(kLeft, {0.0f, -0.05f - at * d, -0.05f - at * d});
        Frame(time += 0.1f);
        EXPECT_EQ(explorer->touchingedge[kLeft], c.near) << "threshold " << expect.featureThreshold;
        EXPECT_EQ(edge.isPlaying(), c.near);
        EXPECT_FALSE(explorer->touchingcorner[kLeft]);
        // Beyond the threshold the edge must just not play; its volume is left unchecked there.
        if (!c.near) continue;
        // Graded sounds follow their law at the distance; a cue plays at the scene's volume.
        const float volume = expect.feature == Feature::Exp    ? ExpFeatureVolume(at, expect.featureThreshold)
                             : expect.feature == Feature::Root ? RootFeatureVolume(at)
                                                               : 0.9f;
        EXPECT_NEAR(edge.volume(), volume, 1e-4f);
    }
}

TEST_P(MeshFinalTest, GridDistancesInTheMembersUnits) {
    // Set before the start. The hand's 0.16 m becomes 8 cm in the model, 3 cm beyond the face at
    // 5. Members in world metres multiply this 0.03 by the scale of 2 and get 0.06.
    shape->transform().SetLocalScale(glm::vec3(2.0f)); // the box's half side 0.1 m in the world
    Start();
    // 0.06 m above the scaled top face: 3 cm above it in model units.
    HandAt(kLeft, {0.0f, 0.16f, 0.0f});
    Frame(0.1f);
    EXPECT_NEAR(explorer->disToShape[kLeft], expect.worldMetres ? 0.06f : 0.03f, 1e-5f);
}

TEST_P(MeshFinalTest, EachMemberShowsTheFieldsItHas) {
    // One override per value type, each keeping the name and ignoring the value. A set holds a
    // name once, so count() gives 1 or 0 and can be compared directly with whether the member has
    // the field.
    struct Names final : StateVisitor {
        std::set<std::string> names;
        void State(std::string_view n, const float&) override { names.emplace(n); }
        void State(std::string_view n, const int&) override { names.emplace(n); }
        void State(std::string_view n, const bool&) override { names.emplace(n); }
        void State(std::string_view n, const std::atomic<std::int32_t>&) override { names.emplace(n); }
        void State(std::string_view n, const std::atomic<float>&) override { names.emplace(n); }
        void State(std::string_view n, const glm::vec3&) override { names.emplace(n); }
        void State(std::string_view n, const std::vector<float>&) override { names.emplace(n); }
        void State(std::string_view n, const std::vector<int>&) override { names.emplace(n); }
        void State(std::string_view n, const std::vector<glm::vec3>&) override { names.emplace(n); }
    } state;
    Start();
    explorer->ReflectState(state);
    // For the tables, the last entry [1][4] or the first [0][0] is looked up, so tables with a
    // missing row or finger would be noticed at one end.
    const std::pair<const char*, bool> fields[] = {
        {"Corner_detect_area", expect.tones > 0}, {"Edge_detect_area", expect.tones > 0},
        {"distoTips[1][4]", expect.tones > 0},    {"min_inner_dis", expect.innerDepth},
        {"top_point", expect.apex},               {"bottle_points", expect.apex},
        {"print_debug_log", expect.logGate},      {"last_time", expect.logGate},
        {"tips_dis_feet[1][4]", expect.regions},  {"tips_dis_ear[0][0]", expect.regions},
        {"tips_dis_top[1][4]", expect.pyramidTables}, {"tips_dis_bottom_face[0][0]", expect.pyramidTables},
    };
    for (const auto& [name, has] : fields) EXPECT_EQ(state.names.count(name), has ? 1u : 0u) << name;
}

INSTANTIATE_TEST_SUITE_P(Members, MeshFinalTest, ::testing::ValuesIn(Cases()),
                         [](const auto& p) { return test::TestName(p.param.name); });

// Named members with their own steps.
test::FamilyCase Member(const char* name) { return {name, name, "", nlohmann::json::object()}; }

// Shares the fixture's setup and helpers under a name of its own. GoogleTest ties TEST_P bodies to
// the suite's name, so the tests of MeshFinalTest do not run again here.
class DogTest : public MeshFinalTest {};

TEST_P(DogTest, RegionTablesInCentimetresAndTheirSmallest) {
    Start();
    HandAt(kLeft, {0.0f, 0.07f, 0.0f}); // 2 cm outside: feet grid +2, tail +3, ear +4
    // Far enough from the start for the log gate to open in this first frame.
    Frame(1.5f);
    // 2 cm outside the box plus the grid's offset of 2 gives 4. These tables hold centimetres,
    // unlike disToShape.
    EXPECT_NEAR(explorer->tips_dis_feet[Index(kLeft)][0], 4.0f, 1e-4);
    EXPECT_NEAR(explorer->tips_dis_tail[Index(kLeft)][4], 5.0f, 1e-4);
    EXPECT_NEAR(explorer->tips_dis_ear[Index(kLeft)][2], 6.0f, 1e-4);
    EXPECT_EQ(explorer->tips_dis_feet[Index(kRight)][0], 51.0f) << "outside a region grid's box reads 51";
    EXPECT_NEAR(scene.Variable("cat_feet")->value, 4.0f, 1e-4);
    EXPECT_NEAR(scene.Variable("cat_ear")->value, 6.0f, 1e-4);
    ASSERT_GE(log.size(), 3u);
    // Comes from the left hand's step, which logs before the right hand's values are filled in.
    // That is why the last five numbers are still 1000.
    const std::vector<float> feet = TableValues(log[0], "[Feet] Left: ");
    ASSERT_EQ(feet.size(), 10u);
    EXPECT_NEAR(feet[0], 4.0f, 1e-4);
    EXPECT_EQ(feet[9], 1000.0f) << "both rows, the one not handled yet still 1000";
    // The third line of the same step, so this relies on the order in which the tables are logged.
    const std::vector<float> ears = TableValues(log[2], "[Ear] Left: ");
    ASSERT_EQ(ears.size(), 10u);
    EXPECT_NEAR(ears[4], 6.0f, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Dog, DogTest, ::testing::Values(Member("Mesh_final_dog")),
                         [](const auto& p) { return test::TestName(p.param.name); });

class PyramidReadoutTest : public MeshFinalTest {};

TEST_P(PyramidReadoutTest, LogsEachEntryAsKeyThenValueAndPublishes) {
    // Both conditions of the readout, the name and ex2, are met before the start, since shape_name
    // is taken then.
    shape->parent()->SetName("pyramid");
    explorer->ex2 = true;
    Start();
    HandAt(kLeft, {0.0f, 0.08f, 0.0f}); // 3 cm above the apex at (0, 0.05, 0)
    Frame(0.1f);
    EXPECT_NEAR(scene.Variable("pyramid_d_top")->value, 0.03f, 1e-5);
    // The base lies at y = -0.05, so from 0.08 the distance to it is 0.13.
    EXPECT_NEAR(scene.Variable("pyramid_d_bf")->value, 0.13f, 1e-5);
    std::vector<std::string> entries;
    for (const std::string& line : log) {
        if (line.rfind("Distance to ", 0) == 0) entries.push_back(line);
    }
    // The right hand was not posed by this test but counts as tracked, so it adds its own three
    // entries after the left hand's.
    ASSERT_EQ(entries.size(), 6u) << "three entries in each tracked hand's step";
    // The value follows the hand's name directly, with no separator between them.
    EXPECT_EQ(entries[0], "Distance to Top Corner: Left" + FormatGeneral(scene.Variable("pyramid_d_top")->value));
    EXPECT_EQ(entries[2].rfind("Distance to Bottom Face: Left", 0), 0u);
}

TEST_P(PyramidReadoutTest, WithoutEx2OrThePyramidNameNothingIsRead) {
    Start(); // parent "box", ex2 unset
    HandAt(kLeft, {0.0f, 0.08f, 0.0f});
    Frame(0.1f);
    EXPECT_EQ(scene.Variable("pyramid_d_top")->value, -7.0f);
}

INSTANTIATE_TEST_SUITE_P(Ex2, PyramidReadoutTest,
                         ::testing::Values(Member("Mesh_final_2"), Member("Mesh_final_1"), Member("Mesh_final_sound")),
                         [](const auto& p) { return test::TestName(p.param.name); });

class MeshFinalPyramidTest : public MeshFinalTest {};

TEST_P(MeshFinalPyramidTest, TablesInCentimetresUnderTheGate) {
    Start();
    HandAt(kLeft, {0.0f, 0.08f, 0.0f});
    Frame(1.2f);
    EXPECT_NEAR(scene.Variable("pyramid_d_top")->value, 0.03f, 1e-5);
    EXPECT_NEAR(explorer->tips_dis_top[Index(kLeft)][1], 3.0f, 1e-3) << "tables in centimetres";
    std::vector<std::string> tops;
    for (const std::string& line : log) {
        if (line.rfind("[Top]", 0) == 0) tops.push_back(line);
    }
    // One line per hand's step, although each line shows both rows. The first one belongs to the
    // left hand.
    ASSERT_EQ(tops.size(), 2u) << "both hands' steps in the one gated frame";
    const std::vector<float> top = TableValues(tops[0], "[Top] Left: ");
    ASSERT_EQ(top.size(), 10u);
    EXPECT_NEAR(top[2], 3.0f, 1e-3);
}

TEST_P(MeshFinalPyramidTest, AnUnassignedRegionValueEndsTheReadoutRightAfterItsOwnCall) {
    // top, bottom corner, bottom face: each is called, then its value stored; a failing store
    // leaves the earlier values stored and the later operations uncalled (tables, log lines).
    struct Case {
        const char* name;
        int unassigned; // 0 top, 1 bottom corner, 2 bottom face
    };
    const Case cases[] = {{"pyramid_d_top", 0}, {"pyramid_d_bc", 1}, {"pyramid_d_bf", 2}};
    const char* variables[3] = {"pyramid_d_top", "pyramid_d_bc", "pyramid_d_bf"};
    const char* labels[3] = {"[Top]", "[Bottom Corner]", "[Bottom Face]"};
    // Every bone 3 cm above the apex (0, 0.05, 0): 0.03 m from it, 0.13 m from the base plane,
    // √(0.05² + 0.13² + 0.05²) from each base corner.
    const float regions[3] = {0.03f, std::sqrt(0.0025f + 0.0169f + 0.0025f), 0.13f};
    Start();
    HandAt(kLeft, {0.0f, 0.08f, 0.0f});
    // Pointers to the member's references let the loop clear one and restore the other two in each
    // round.
    Ref<FloatVariable>* refs[3] = {&explorer->pyramid_d_top, &explorer->pyramid_d_bc, &explorer->pyramid_d_bf};
    PyramidTipTable* tables[3] = {&explorer->tips_dis_top, &explorer->tips_dis_bottom_c,
                                  &explorer->tips_dis_bottom_face};
    float time = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous round: the variable it cleared is assigned again, and the markers -7
        // and 1000 replace the results that would otherwise pass for new ones.
        for (int r = 0; r < 3; ++r) {
            *refs[r] = r == c.unassigned ? nullptr : scene.Variable(variables[r]);
            scene.Variable(variables[r])->value = -7.0f;
            for (auto& row : *tables[r]) row.fill(1000.0f);
        }
        // Emptied so that a label found below must come from this round's frame.
        log.clear();
        Guide(kLeft).SetVolume(0.5f);
        // Adding 1.2 s each round passes the gate's interval again. The rounds also rely on a
        // failed frame not keeping the member from running in the next one.
        time += 1.2f; // the log gate opens
        Frame(time);
        ASSERT_FALSE(engine.failures().empty());
        // Failures pile up over the rounds, so the newest one is compared.
        EXPECT_EQ(engine.failures().back().cause, std::string("null reference: ") + c.name + " is not set");
        for (int r = 0; r < 3; ++r) {
            SCOPED_TRACE(variables[r]);
            // The operation whose variable is missing still runs; its store is what fails. With
            // the bottom corner unassigned, the top is stored as 0.03, the corner's table reads
            // about 14.8 cm while its variable stays at -7, and the face is untouched.
            const bool called = r <= c.unassigned;
            EXPECT_NEAR(scene.Variable(variables[r])->value, r < c.unassigned ? regions[r] : -7.0f, 1e-5);
            // The factor 100 turns the metres of the expected distance into the table's
            // centimetres.
            EXPECT_NEAR((*tables[r])[Index(kLeft)][1], called ? 100.0f * regions[r] : 1000.0f, 1e-3);
            const bool logged = std::any_of(log.begin(), log.end(),
                                            [&](const std::string& l) { return l.rfind(labels[r], 0) == 0; });
            EXPECT_EQ(logged, called);
        }
        EXPECT_EQ(Guide(kLeft).volume(), 0.5f) << "the hand's sounds come after the readout";
    }
}

TEST_P(MeshFinalPyramidTest, FewerThanFiveCornersEndTheStart) {
    // Replaces the five corners from SetUp() with an apex and a single base corner, which is the
    // count of 2 in the message.
    explorer->corner_file = Text("corners.txt", "0 0.05 0\n0.05 -0.05 0.05\n");
    engine.StartScene();
    ASSERT_EQ(engine.failures().size(), 1u);
    EXPECT_NE(engine.failures()[0].cause.find("sharp_corner: the pyramid needs its apex and four base corners, got 2"),
              std::string::npos)
        << engine.failures()[0].cause;
    // This flag is among the things a complete start sets up, so false shows that the start
    // stopped at the corner check.
    EXPECT_FALSE(explorer->print_debug_log) << "the later start steps do not run";
}

INSTANTIATE_TEST_SUITE_P(Pyramid, MeshFinalPyramidTest, ::testing::Values(Member("Mesh_final_pyramid")),
                         [](const auto& p) { return test::TestName(p.param.name); });

class FeatureTest : public MeshFinalTest {};

TEST_P(FeatureTest, CueMembersFreezeTheHandNearAFeature) {
    Start();
    // The first frame, away from all features, gives an audible guidance and a stored distance, so
    // the second frame has something to silence and something to keep.
    HandAt(kLeft, {0.0f, 0.08f, 0.0f});
    Frame(0.1f);
    const float guide = Guide(kLeft).volume();
    ASSERT_GT(guide, 0.0f);
    // Near the placed base edge at z = -0.05, y = -0.05 (the text's z mirrored).
    HandAt(kLeft, {0.0f, -0.055f, -0.055f});
    // The hand is now 0.005 m off the edge in both y and z, about 0.0071 m away and within the cue
    // threshold of 0.01.
    Frame(0.2f);
    EXPECT_TRUE(explorer->touchingedge[kLeft]);
    EXPECT_TRUE(Source(names::kEdgeLeft0529).isPlaying());
    EXPECT_EQ(Guide(kLeft).volume(), 0.0f);
    // Still the value of the first frame: had the step run, it would have stored roughly 0.007.
    EXPECT_NEAR(explorer->disToShape[kLeft], 0.03f, 1e-5) << "the distance step was skipped";
}

INSTANTIATE_TEST_SUITE_P(Cue, FeatureTest, ::testing::Values(Member("Mesh_final_sound"), Member("Mesh_final_download")),
                         [](const auto& p) { return test::TestName(p.param.name); });

TEST_P(MeshFinalTest, UnassignedGridEndsTheStartThere) {
    explorer->sdfgridfile = nullptr;
    engine.StartScene();
    ASSERT_EQ(engine.failures().size(), 1u);
    EXPECT_NE(engine.failures()[0].cause.find("null reference"), std::string::npos) << engine.failures()[0].cause;
    // SetUp() emptied the features, so any corner here would have been read by this start.
    EXPECT_TRUE(explorer->sharpFeatures.sharp_corner.empty()) << "features come after the grid";
}

} // namespace
} // namespace sonotouch

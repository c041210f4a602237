/*
 * Checks how trace column names are sorted into sources, renderers, labels and plain values, and
 * how a hand, a role or a finger is read from a name. The grouping tests build a small CSV text,
 * let TraceReader parse its header and pass the resulting columns to ClassifyColumns. The name
 * rules, HandOfName and RoleOfSource, are called directly with tables of cases. Only the columns
 * reach ClassifyColumns, so the data row under each header is filler.
 */
#include "report/TraceColumns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace sonotouch {
namespace {

// A hand shows as the word left or right, as an _l or _r ending, or as a capital L or R after a
// small letter. An index or a component may follow the ending, as in tip_r[3].x. The r that ends
// pitch_trigger[0] has no underscore before it, so it names no hand.
TEST(TraceColumns, HandOfName) {
    struct Case {
        const char* name;
        HandOf hand;
    };
    const Case cases[] = {
        {"Audio/Audio_trigger_left", HandOf::Left},
        {"Audio/Audio_edge_right_0529", HandOf::Right},
        {"distance_l", HandOf::Left},
        {"distance_r", HandOf::Right},
        {"Audio/woodTapL", HandOf::Left},
        {"Audio/woodRubR", HandOf::Right},
        {"Cube.Baseline_Cube.m_isStaying_l[20]", HandOf::Left},
        {"Cube.X.tip_r[3].x", HandOf::Right},
        {"Audio/Audio_diagcheck", HandOf::None},
        {"LeftHandAnchor/OVRHandPrefab", HandOf::None}, // only the last segment counts
        {"left_and_right", HandOf::None},
        {"Audio/URL", HandOf::None}, // a capital after a capital is no hand suffix
        {"pitch_trigger[0]", HandOf::None},
    };
    for (const Case& c : cases) {
        // The loop's expectations share one source line, so the trace is what tells a failing case
        // from the others.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HandOfName(c.name), c.hand);
    }
}

// Columns with one path fold into one entry: the three Audio_edge_left_1 columns make a single
// source and the five Cube columns a single renderer. The four columns left after the label are
// values.
TEST(TraceColumns, GroupsColumnsByWhatTheyShow) {
    const TraceReader t = TraceReader::FromText(
        "frame,time,Audio/Audio_edge_left_1.playing,Audio/Audio_edge_left_1.volume,Audio/Audio_edge_left_1.starts,"
        "Cube.r,Cube.g,Cube.b,Cube.a,Cube.enabled,Readout.text,var.distance_l,"
        "Cube.Comp.volume,Cube.Comp.r,Cube.Comp.m_flag[2]\n"
        "0,0,0,1,0,1,1,1,1,1,x,0.5,0.2,3,1\n",
        "t.csv");
    const TraceLayout l = ClassifyColumns(t.Columns());
    // The size is asserted, not just expected, because the lines below index the vector and would
    // read past the end of an empty one.
    ASSERT_EQ(l.sources.size(), 1u);
    EXPECT_EQ(l.sources[0].path, "Audio/Audio_edge_left_1");
    EXPECT_EQ(l.sources[0].hand, HandOf::Left);
    EXPECT_EQ(l.sources[0].role, SourceRole::Edge);
    EXPECT_EQ(l.sources[0].pitch, -1);
    ASSERT_EQ(l.renderers.size(), 1u);
    EXPECT_EQ(l.renderers[0].path, "Cube");
    ASSERT_EQ(l.labels.size(), 1u);
    EXPECT_EQ(l.labels[0].path, "Readout");
    // A component's fields that look like a source's or a renderer's stay its fields.
    std::vector<std::string> values;
    // Comparing the list of names also fixes the order: values keep the order of the header.
    for (const auto& v : l.values) values.push_back(v.name);
    EXPECT_EQ(values, (std::vector<std::string>{"var.distance_l", "Cube.Comp.volume", "Cube.Comp.r", "Cube.Comp.m_flag[2]"}));
    // Index 0 is var.distance_l and index 1 is Cube.Comp.volume, in the order compared above.
    EXPECT_TRUE(l.values[0].shared);
    EXPECT_TRUE(l.values[0].isDistance);
    EXPECT_EQ(l.values[0].hand, HandOf::Left);
    EXPECT_FALSE(l.values[1].isDistance);
}

/// The n-th copy's path, as the trace names copies of one object: "<base>", "<base>#2", ...
std::string CopyPath(const char* base, int n) {
    std::string path = base;
    // The first copy goes unnumbered, so suffix and finger are one apart: n = 2 gives #2, which
    // the fingertip test expects as finger 1.
    if (n > 1) path.append("#").append(std::to_string(n));
    return path;
}

/// Trace columns of `.playing` for each source path.
TraceReader SourcesTrace(const std::vector<std::string>& paths) {
    std::string header = "frame,time", row = "0,0";
    // Header and row grow together, so the row has a cell for each column. Paths A and B give
    // "frame,time,A.playing,B.playing" over "0,0,0,0".
    for (const std::string& p : paths) {
        header += "," + p + ".playing";
        row += ",0";
    }
    return TraceReader::FromText(header + "\n" + row + "\n", "t.csv");
}

// Touch copies that come in sets of five per hand get a finger from their place in the set, 0 for
// the thumb to 4 for the pinky. The other sources here keep the last segment of their path as
// label, and finger -1.
TEST(TraceColumns, FingertipTonesAreNamedByHandAndFinger) {
    // The five copies of each hand's touch source, in the order the conditions make them (one
    // per fingertip, left then right), beside other sources and copies.
    std::vector<std::string> paths = {"Audio/Audio_touch_left_0529", "Audio/Audio_edge_left_0529"};
    // The hands alternate, so the finger cannot be taken from the position in the whole list: the
    // right hand's #3 sits at index 7 of paths, yet it is finger 2.
    for (int n = 1; n <= 5; ++n) {
        paths.push_back(CopyPath("Audio_touch_left_0529(Clone)", n));
        paths.push_back(CopyPath("Audio_touch_right_0529(Clone)", n));
    }
    // The edge copies have the right number, five, but the wrong role. The trigger copies have a
    // name that RoleOfSource reads as Touch, but there are only two.
    for (const char* other : {"Audio_edge_left_0529(Clone)", "Audio_edge_left_0529(Clone)#2", "Audio_edge_left_0529(Clone)#3",
                              "Audio_edge_left_0529(Clone)#4", "Audio_edge_left_0529(Clone)#5", "Audio_trigger_left(Clone)",
                              "Audio_trigger_left(Clone)#2"}) {
        paths.push_back(other);
    }
    struct Case {
        const char* path;
        const char* label;
        int finger;
    };
    const Case cases[] = {
        {"Audio/Audio_touch_left_0529", "Audio_touch_left_0529", -1},
        {"Audio/Audio_edge_left_0529", "Audio_edge_left_0529", -1},
        {"Audio_touch_left_0529(Clone)", "left thumb tone", 0},
        {"Audio_touch_right_0529(Clone)", "right thumb tone", 0},
        {"Audio_touch_left_0529(Clone)#2", "left index tone", 1},
        {"Audio_touch_right_0529(Clone)#3", "right middle tone", 2},
        {"Audio_touch_left_0529(Clone)#4", "left ring tone", 3},
        {"Audio_touch_right_0529(Clone)#5", "right pinky tone", 4},
        {"Audio_edge_left_0529(Clone)#2", "Audio_edge_left_0529(Clone)#2", -1}, // copies of an edge sound
        {"Audio_trigger_left(Clone)#2", "Audio_trigger_left(Clone)#2", -1},     // two copies: not one per fingertip
    };
    const TraceReader t = SourcesTrace(paths);
    const TraceLayout l = ClassifyColumns(t.Columns());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Looked up by path, since the cases leave out some sources and follow another order than
        // paths.
        const auto it = std::find_if(l.sources.begin(), l.sources.end(), [&](const auto& s) { return s.path == c.path; });
        // Must stop the test on failure, as the next lines dereference the iterator.
        ASSERT_NE(it, l.sources.end());
        EXPECT_EQ(it->label, c.label);
        EXPECT_EQ(it->finger, c.finger);
    }

    // Two conditions' sets: the second set is numbered.
    std::vector<std::string> twice;
    for (int n = 1; n <= 10; ++n) twice.push_back(CopyPath("Audio_touch_left_0529(Clone)", n));
    const TraceReader t2 = SourcesTrace(twice);
    const TraceLayout l2 = ClassifyColumns(t2.Columns());
    EXPECT_EQ(l2.sources[1].label, "left index tone");
    // Index 6 is copy #7. Its place in the second set of five is 6 - 5 = 1, so it is an index
    // finger again, and the 2 keeps its label apart from that of copy #2.
    EXPECT_EQ(l2.sources[6].label, "left index tone 2");
}

// A field listed in pairs holds one element per hand, so its first index reads as left for 0 and
// right for 1. Only the label changes: name stays the column's own text.
TEST(TraceColumns, PerHandPairsAreNamedByHand) {
    // Full field paths without an index. X.C.distohulls and X.C.distoTipsOld are absent, so their
    // [0] is not read as a hand.
    const std::vector<std::string> pairs = {"hammer/default.Mesh_final_2.disToShape", "X.C.distoTips", "X.C.tip"};
    struct Case {
        const char* column;
        const char* label;
        HandOf hand;
    };
    // X.C.tip is a listed pair, but index 2 is neither hand, so X.C.tip[2] keeps its number and
    // gets no hand.
    const Case cases[] = {
        {"hammer/default.Mesh_final_2.disToShape[0]", "hammer/default.Mesh_final_2.disToShape[left]", HandOf::Left},
        {"hammer/default.Mesh_final_2.disToShape[1]", "hammer/default.Mesh_final_2.disToShape[right]", HandOf::Right},
        {"X.C.distoTips[1][3]", "X.C.distoTips[right][3]", HandOf::Right}, // a hand's row of a table
        {"X.C.tip[0].y", "X.C.tip[left].y", HandOf::Left},                 // a part of a hand's vector
        {"X.C.distohulls[0]", "X.C.distohulls[0]", HandOf::None},          // a list, not a pair
        {"X.C.distoTipsOld[0]", "X.C.distoTipsOld[0]", HandOf::None},      // another field that starts alike
        {"X.C.tip[2]", "X.C.tip[2]", HandOf::None},
        {"X.C.m_isStaying_l[20]", "X.C.m_isStaying_l[20]", HandOf::Left},  // its name says the hand
    };
    std::string header = "frame,time", row = "0,0";
    for (const Case& c : cases) {
        header += std::string(",") + c.column;
        row += ",1";
    }
    const TraceReader t = TraceReader::FromText(header + "\n" + row + "\n", "t.csv");
    const TraceLayout l = ClassifyColumns(t.Columns(), pairs);
    // Each column here becomes a value, in header order, so one index serves both lists below.
    ASSERT_EQ(l.values.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].column);
        EXPECT_EQ(l.values[i].name, cases[i].column);
        EXPECT_EQ(l.values[i].label, cases[i].label);
        EXPECT_EQ(l.values[i].hand, cases[i].hand);
    }
}

// Two words can lead to one role: trigger and touch give Touch, guide and distance give Guidance.
// A path with none of the known words falls to Other.
TEST(TraceColumns, RolesOfSources) {
    struct Case {
        const char* path;
        SourceRole role;
    };
    const Case cases[] = {
        {"Audio/Audio_trigger_left", SourceRole::Touch},   {"Audio/Audio_touch_right_0529", SourceRole::Touch},
        {"Audio/Audio_edge_left_0529", SourceRole::Edge},  {"Audio/Audio_corner_right_1", SourceRole::Corner},
        {"Audio/Audio_guide_left", SourceRole::Guidance},  {"Audio/Audio_distance_left_0529", SourceRole::Guidance},
        {"Audio/Audio_diagcheck", SourceRole::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(RoleOfSource(c.path), c.role);
    }
}

} // namespace
} // namespace sonotouch

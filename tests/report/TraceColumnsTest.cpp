#include "report/TraceColumns.h"

#include <gtest/gtest.h>

namespace sonotouch {
namespace {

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
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HandOfName(c.name), c.hand);
    }
}

TEST(TraceColumns, GroupsColumnsByWhatTheyShow) {
    const TraceReader t = TraceReader::FromText(
        "frame,time,Audio/Audio_edge_left_1.playing,Audio/Audio_edge_left_1.volume,Audio/Audio_edge_left_1.starts,"
        "Cube.r,Cube.g,Cube.b,Cube.a,Cube.enabled,Readout.text,var.distance_l,"
        "Cube.Comp.volume,Cube.Comp.r,Cube.Comp.m_flag[2]\n"
        "0,0,0,1,0,1,1,1,1,1,x,0.5,0.2,3,1\n",
        "t.csv");
    const TraceLayout l = ClassifyColumns(t.Columns());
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
    for (const auto& v : l.values) values.push_back(v.name);
    EXPECT_EQ(values, (std::vector<std::string>{"var.distance_l", "Cube.Comp.volume", "Cube.Comp.r", "Cube.Comp.m_flag[2]"}));
    EXPECT_TRUE(l.values[0].shared);
    EXPECT_TRUE(l.values[0].isDistance);
    EXPECT_EQ(l.values[0].hand, HandOf::Left);
    EXPECT_FALSE(l.values[1].isDistance);
}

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

// The hull scene as a user runs it: the hulls show every colour the cube's explorer sets.
#include "ShippedRun.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace sonotouch {
namespace {

TEST(TriggerHullScene, HullsShowTheCubesColourInEveryFrame) {
    test::ShippedRun run("Trigger_Hull");
    ASSERT_EQ(run.result.exitCode, 0);
    ASSERT_EQ(run.result.failures, 0);
    std::set<std::string> colours;
    for (std::size_t r = 0; r < run.rows.size(); ++r) {
        std::string key;
        for (const char* lane : {".r", ".g", ".b", ".a"}) {
            const float cube = run.Cell(r, std::string("Cube") + lane);
            EXPECT_EQ(run.Cell(r, std::string("Cube/Hull") + lane), cube) << "frame " << r;
            EXPECT_EQ(run.Cell(r, std::string("Cube/Parts/Hull") + lane), cube) << "frame " << r;
            key += std::to_string(cube) + " ";
        }
        colours.insert(key);
    }
    EXPECT_GE(colours.size(), 3u) << "white, blue and red over the motion";
}

} // namespace
} // namespace sonotouch

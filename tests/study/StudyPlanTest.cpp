/*
 * Checks how a Study is laid out as an ordered list of runs, without touching the disk or starting
 * a program. Most tests start from one sample study, change a few fields and plan it. They then
 * look at the orders given to participants, at the run folders in sequence, or at the command line
 * built for a run. The sequence matters as much as the names.
 */
#include "study/StudyPlan.h"

#include "TestSupport.h"
#include "platform/base/Errors.h"

#include <gtest/gtest.h>

namespace sonotouch {
namespace {

using test::MessageOf;

// Three conditions, two motions and two seeds give 12 runs. Only B has overrides. Seeds 0 and 7
// show that folders are named by the seed's value and not by its index.
Study ThreeConditions() {
    Study s;
    s.path = "s.json";
    s.conditions = {{"A", "/scenes/A.json", "", ""}, {"B", "/scenes/B.json", "{\"Cube\": {}}\n", ""}, {"C", "/scenes/C.json", "", ""}};
    s.motions = {{"m1", "/motions/m1.json"}, {"m2", "/motions/m2.json"}};
    s.seeds = {0, 7};
    return s;
}

// Keeps the plan's sequence, so comparing the result checks the order of the runs as well as their
// folders.
std::vector<std::string> Folders(const StudyPlan& plan) {
    std::vector<std::string> out;
    for (const PlannedRun& r : plan.runs) out.push_back(r.folder);
    return out;
}

TEST(StudyPlanTest, TheGridRunsConditionsByMotionsBySeeds) {
    const StudyPlan plan = PlanStudy(ThreeConditions());
    EXPECT_TRUE(plan.orders.empty());
    // Seeds change fastest, then motions, then conditions. B on m1 with seed 7 is therefore at
    // index 1*4 + 0*2 + 1 = 5.
    EXPECT_EQ(Folders(plan), (std::vector<std::string>{"runs/A/m1/0", "runs/A/m1/7", "runs/A/m2/0", "runs/A/m2/7", "runs/B/m1/0", "runs/B/m1/7",
                                                       "runs/B/m2/0", "runs/B/m2/7", "runs/C/m1/0", "runs/C/m1/7", "runs/C/m2/0", "runs/C/m2/7"}));
}

TEST(StudyPlanTest, ParticipantsWalkTheirOrderInTheirOwnFolders) {
    Study s = ThreeConditions();
    s.motions = {{"m1", "/motions/m1.json"}};
    s.seeds = {0};
    s.counterbalance = true;
    // The last entry has its own motion, which replaces the study's m1 in its folders.
    s.participants = {{"01", 1, {}, {}}, {"02", 1, {}, {}}, {"02", 2, {2, 0, 1}, {}}, {"04", 1, {}, {{"own", "/motions/own.json"}}}};
    const StudyPlan plan = PlanStudy(s);
    // With an odd number of conditions a balanced square needs twice as many rows, the second half
    // reversing the first. Row 4 is thus row 1 backwards: 2, 1, 0.
    struct Order {
        const char* id;
        int session;
        std::vector<int> order;
        const char* from;
    };
    // Rows 1, 2 and 4 of the doubled square over three conditions; 02's second session as given.
    const Order orders[] = {{"01", 1, {0, 1, 2}, "balanced Latin square row 1"},
                            {"02", 1, {1, 2, 0}, "balanced Latin square row 2"},
                            {"02", 2, {2, 0, 1}, "given"},
                            {"04", 1, {2, 1, 0}, "balanced Latin square row 4"}};
    // Stops the test here on a wrong count, because the loop indexes plan.orders by the table's
    // size.
    ASSERT_EQ(plan.orders.size(), std::size(orders));
    for (std::size_t i = 0; i < std::size(orders); ++i) {
        SCOPED_TRACE(orders[i].id);
        EXPECT_EQ(plan.orders[i].id, orders[i].id);
        EXPECT_EQ(plan.orders[i].session, orders[i].session);
        EXPECT_EQ(plan.orders[i].order, orders[i].order);
        EXPECT_EQ(plan.orders[i].from, orders[i].from);
    }
    EXPECT_EQ(Folders(plan),
              (std::vector<std::string>{"sub-01/ses-1/A/m1/0", "sub-01/ses-1/B/m1/0", "sub-01/ses-1/C/m1/0", "sub-02/ses-1/B/m1/0",
                                        "sub-02/ses-1/C/m1/0", "sub-02/ses-1/A/m1/0", "sub-02/ses-2/C/m1/0", "sub-02/ses-2/A/m1/0",
                                        "sub-02/ses-2/B/m1/0", "sub-04/ses-1/C/own/0", "sub-04/ses-1/B/own/0", "sub-04/ses-1/A/own/0"}));
    // Positions count from 1 within a session. Runs 3 to 5 are the first session of 02, so run 5
    // is its third.
    EXPECT_EQ(plan.runs[3].position, 1);
    EXPECT_EQ(plan.runs[5].position, 3);
    EXPECT_EQ(plan.runs[5].participant, "02");
    EXPECT_EQ(plan.runs[5].session, 1);
}

TEST(StudyPlanTest, WithoutCounterbalancingEveryoneTakesTheListedOrder) {
    Study s = ThreeConditions();
    s.participants = {{"01", 1, {}, {}}, {"02", 1, {}, {}}};
    const StudyPlan plan = PlanStudy(s);
    ASSERT_EQ(plan.orders.size(), 2u);
    EXPECT_EQ(plan.orders[1].order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(plan.orders[1].from, "as listed");
}

TEST(StudyPlanTest, ListedRunsIntoOneFolderAreRefused) {
    Study s = ThreeConditions();
    // The folder uses the motion's name and not its path, so two different files called m1
    // collide. The message counts runs from 1.
    s.runs = {{0, {"m1", "/motions/m1.json"}, 0, -1}, {1, {"m1", "/motions/m1.json"}, 0, -1}, {0, {"m1", "/other/m1.json"}, 0, -1}};
    EXPECT_EQ(MessageOf<InputError>([&] { PlanStudy(s); }),
              "s.json: /runs: expected runs into distinct folders, but runs 1 and 3 both go to runs/A/m1/0 (/motions/m1.json, /other/m1.json)");
}

TEST(StudyPlanTest, ARunsArgumentsSayEverythingItDependsOn) {
    Study s = ThreeConditions();
    s.fps = 60;
    s.duration = 2.5;
    s.now = "2026-01-02T03:04:05";
    s.participants = {{"01", 3, {}, {}}};
    const StudyPlan plan = PlanStudy(s);
    // Each condition has 4 runs, so B's begin at index 4, and m2 with seed 7 is its last.
    const PlannedRun& b = plan.runs[7]; // B on m2 with seed 7
    ASSERT_EQ(b.folder, "sub-01/ses-3/B/m2/7");
    EXPECT_EQ(RunArguments(s, b, "/studies/x", "/studies/x/conditions/B.json"),
              (std::vector<std::string>{"run", "/scenes/B.json", "--motion", "/motions/m2.json", "--out", "/studies/x/sub-01/ses-3/B/m2/7",
                                        "--fps", "60", "--seed", "7", "--duration", "2.5", "--now", "2026-01-02T03:04:05",
                                        "--participant", "01", "--session", "3", "--overrides", "/studies/x/conditions/B.json"}));
    // A condition without overrides takes none.
    EXPECT_EQ(RunArguments(s, plan.runs[0], "/studies/x", "/unused").back(), "3");
}

} // namespace
} // namespace sonotouch

/*
 * Checks how a study file's JSON becomes a Study, and how a bad one is refused. The first test
 * reads one file that uses the short and long forms of conditions and participants and checks the
 * resulting fields. The second feeds a table of broken files to the same reader and compares each
 * error message whole. Both write s.json into the fixture's folder, because relative motion paths
 * and globs are resolved from the study file's place.
 */
#include "study/StudyFile.h"

#include "StudyFolder.h"
#include "TestSupport.h"
#include "platform/base/Errors.h"

#include <gtest/gtest.h>

namespace sonotouch {
namespace {

using test::MessageOf;

class StudyFileTest : public test::StudyFolder {
protected:
    void SetUp() override {
        StudyFolder::SetUp();
        CopyMotion("touch.json", "a.json");
        CopyMotion("leave.json", "b.json");
        Write("other/a.json", "{}");
    }
};

// Reads a valid file in which each list mixes forms: a bare string and an object, for conditions
// and for participants alike.
TEST_F(StudyFileTest, ReadsConditionsMotionsAndSeeds) {
    const std::string path = Write("s.json", R"({
      "conditions": ["Baseline_Cube",
                     {"name": "loud", "scene": "Baseline_Cube", "overrides": {"Audio/Audio_enter": {"components": {"AudioSource": {"volume": 1}}}}}],
      "motions": ["motions/*.json"], "seeds": [3, 0], "duration": 1.5, "order": "counterbalanced",
      "participants": ["01", {"id": "02", "session": 2, "order": ["loud", "Baseline_Cube"]}]})");
    const Study s = ReadStudyFile(path);
    // The file gives no name, so the study takes its own from the file name s.json without the
    // extension.
    EXPECT_EQ(s.name, "s");
    ASSERT_EQ(s.conditions.size(), 2u);
    EXPECT_EQ(s.conditions[0].name, "Baseline_Cube");
    // A shipped condition's bare name is resolved to the full path of its scene file.
    EXPECT_EQ(s.conditions[0].scene, std::string(SONOTOUCH_SOURCE_DIR) + "/scenes/Baseline_Cube.json");
    EXPECT_TRUE(s.conditions[0].overrides.empty());
    EXPECT_EQ(s.conditions[1].name, "loud");
    // Overrides are kept as JSON text rather than as parsed values, so the check looks for a piece
    // of that text, spacing included.
    EXPECT_NE(s.conditions[1].overrides.find("\"volume\": 1"), std::string::npos);
    // The glob's files in name order, each named by its file name.
    ASSERT_EQ(s.motions.size(), 2u);
    EXPECT_EQ(s.motions[0].name, "a");
    EXPECT_EQ(s.motions[0].path, Path("motions/a.json"));
    EXPECT_EQ(s.motions[1].name, "b");
    // Seeds keep the order of the file and are not sorted: 3 stays before 0.
    EXPECT_EQ(s.seeds, (std::vector<std::uint64_t>{3, 0}));
    EXPECT_EQ(s.duration, 1.5);
    EXPECT_TRUE(s.counterbalance);
    ASSERT_EQ(s.participants.size(), 2u);
    // A participant given as a bare id gets session 1.
    EXPECT_EQ(s.participants[0].session, 1);
    // An empty order means that the file gave none; choosing one is left to the planning step.
    EXPECT_TRUE(s.participants[0].order.empty());
    EXPECT_EQ(s.participants[1].session, 2);
    // Names in an order become indices into the study's conditions: "loud" is condition 1 and
    // "Baseline_Cube" is condition 0, so the result is 1, 0.
    EXPECT_EQ(s.participants[1].order, (std::vector<int>{1, 0}));
}

// Each message starts with the study file's path, followed by the place in the JSON and what was
// expected there. Places count from 0, so /conditions/1 is the second condition. For duplicates,
// the later entry is the one blamed.
TEST_F(StudyFileTest, RefusesWhatCannotBeRunOrNamed) {
    struct Case {
        const char* name;
        const char* text;
        const char* message; // after "<study file>: "
    };
    // Some cases rest on defaults. A condition without a name takes its scene's, so {"scene":
    // "Baseline_Cube"} clashes with the bare "Baseline_Cube" before it. A bare "01" is session 1,
    // so it clashes with {"id": "01", "session": 1}. Names and ids that hold ".." or a slash are
    // refused because they become folder names. The largest seed, 18446744073709551615, is the top
    // of an unsigned 64-bit integer.
    const Case cases[] = {
        {"no conditions", R"({"motions": ["motions/a.json"]})", "/conditions: expected a list of conditions (scene names or {\"name\", \"scene\", \"overrides\"})"},
        {"unknown key", R"({"conditions": ["Baseline_Cube"], "motion": []})",
         "/motion: expected one of name, description, conditions, motions, seeds, fps, duration, now, timeout, order, participants, runs (unknown key)"},
        {"unknown scene, near a condition", R"({"conditions": ["Baseline_Cub"], "motions": ["motions/a.json"]})",
         "/conditions/0: expected a scene file (relative to the study file) or a shipped condition's name, not \"Baseline_Cub\"; did you mean \"Baseline_Cube\"?"},
        {"a condition climbing out", R"({"conditions": [{"name": "..", "scene": "Baseline_Cube"}], "motions": ["motions/a.json"]})",
         "/conditions/0: expected a condition name usable as a folder name (not empty, \".\" or \"..\", without \"/\", \"\\\" or control characters), got \"..\""},
        {"a condition with a slash", R"({"conditions": [{"name": "a/b", "scene": "Baseline_Cube"}], "motions": ["motions/a.json"]})",
         "/conditions/0: expected a condition name usable as a folder name (not empty, \".\" or \"..\", without \"/\", \"\\\" or control characters), got \"a/b\""},
        {"a condition twice", R"({"conditions": ["Baseline_Cube", {"scene": "Baseline_Cube"}], "motions": ["motions/a.json"]})",
         "/conditions/1: expected a condition name not used before (\"Baseline_Cube\" is {file}: /conditions/0)"},
        {"a glob that matches nothing", R"({"conditions": ["Baseline_Cube"], "motions": ["motions/*.csv"]})",
         "/motions/0: expected a glob that matches a file (from {dir}), but \"motions/*.csv\" matches none"},
        {"a missing motion", R"({"conditions": ["Baseline_Cube"], "motions": ["motions/c.json"]})",
         "/motions/0: expected a file (from {dir}), but \"motions/c.json\" is not one"},
        {"two motions of one name", R"({"conditions": ["Baseline_Cube"], "motions": ["motions/a.json", "other/a.json"]})",
         "/motions/1: expected motions of distinct file names (the folder of a run is named after its motion): {dir}/motions/a.json and {dir}/other/a.json are both \"a\""},
        {"a seed twice", R"({"conditions": ["Baseline_Cube"], "motions": ["motions/a.json"], "seeds": [1, 1]})",
         "/seeds/1: expected a seed not listed before"},
        {"a negative seed", R"({"conditions": ["Baseline_Cube"], "motions": ["motions/a.json"], "seeds": [-1]})",
         "/seeds/0: expected a whole number from 0 to 18446744073709551615"},
        {"an unknown order", R"({"conditions": ["Baseline_Cube"], "motions": ["motions/a.json"], "order": "random"})",
         "/order: expected an order of the conditions (\"as-listed\" or \"counterbalanced\"), spelt exactly, not \"random\""},
        {"a participant id with a dot", R"({"conditions": ["Baseline_Cube"], "motions": ["motions/a.json"], "participants": ["p.1"]})",
         "/participants/0: expected a participant id of letters and digits, got \"p.1\""},
        {"a participant id climbing out", R"({"conditions": ["Baseline_Cube"], "motions": ["motions/a.json"], "participants": [{"id": "../x"}]})",
         "/participants/0/id: expected a participant id of letters and digits, got \"../x\""},
        {"a participant's session twice", R"({"conditions": ["Baseline_Cube"], "motions": ["motions/a.json"], "participants": ["01", {"id": "01", "session": 1}]})",
         "/participants/1: expected a participant and session not listed before (sub-01 ses-1)"},
        {"an order missing a condition", R"({"conditions": ["Baseline_Cube", "Shape_Cube"], "motions": ["motions/a.json"], "participants": [{"id": "01", "order": ["Shape_Cube"]}]})",
         "/participants/0/order: expected a list of every condition once (2 names)"},
        {"an order naming another", R"({"conditions": ["Baseline_Cube", "Shape_Cube"], "motions": ["motions/a.json"], "participants": [{"id": "01", "order": ["Shape_Cube", "Cylinder"]}]})",
         "/participants/0/order/1: expected the name of one of the study's conditions (Baseline_Cube, Shape_Cube), not \"Cylinder\""},
        {"an order with a condition twice", R"({"conditions": ["Baseline_Cube", "Shape_Cube"], "motions": ["motions/a.json"], "participants": [{"id": "01", "order": ["Shape_Cube", "Shape_Cube"]}]})",
         "/participants/0/order/1: expected a condition not listed before"},
        {"a listed run of an unknown participant", R"({"conditions": ["Baseline_Cube"], "runs": [{"condition": "Baseline_Cube", "motion": "motions/a.json", "participant": "07"}]})",
         "/runs/0/participant: expected the id (and session) of one of the study's participants, not \"07\""},
        {"a listed run with a glob", R"({"conditions": ["Baseline_Cube"], "runs": [{"condition": "Baseline_Cube", "motion": "motions/*.json"}]})",
         "/runs/0/motion: expected one motion file, not a glob that matches 2"},
        {"no motions", R"({"conditions": ["Baseline_Cube"]})",
         "/motions: expected a list of motion files or globs (or \"runs\", or every participant's own \"motions\")"},
        {"a duration of 0", R"({"conditions": ["Baseline_Cube"], "motions": ["motions/a.json"], "duration": 0})",
         "/duration: expected a number of seconds above 0"},
    };
    // Every case overwrites the same s.json, so a case cannot depend on the one before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("s.json", c.text);
        // The path goes in front here, which lets the table hold just the part that differs
        // between cases.
        std::string expected = path + ": " + c.message;
        // The temp folder is known only at run time, so the messages carry {file} and {dir} in its
        // place.
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"{file}", path}, {"{dir}", dir().string()}}) {
            // Replaces each occurrence, since a message can name the folder twice, as the one for
            // two motions of one name does. The search restarts from the beginning after each
            // replacement, so it ends only because the inserted path does not contain the
            // placeholder itself.
            for (std::size_t at; (at = expected.find(key)) != std::string::npos;) expected.replace(at, key.size(), value);
        }
        // The reader's result is dropped; what counts is the text of the InputError. The
        // comparison is for equality, so changing the wording of an error means changing this
        // table too.
        EXPECT_EQ(MessageOf<InputError>([&] { ReadStudyFile(path); }), expected);
    }
}

} // namespace
} // namespace sonotouch

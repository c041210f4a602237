/*
 * Checks the JSON text of a scene against an independent writer and against fixed texts. The first
 * test fills a scene with awkward names and numbers, parses the dump and writes it again, which
 * has to give the same bytes. The others build small scenes to pin the naming of shared paths and
 * the form of an empty scene.
 */
#include "runtime/scene/SceneDump.h"

#include "RunTestSupport.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/GeneratedClip.h"
#include "platform/scene/TextLabel.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace sonotouch {
namespace {

using namespace sonotouch::test;
using ojson = nlohmann::ordered_json;

/// The dump is written as it goes; it must read as JSON and match nlohmann's dump(2) of the
/// same document byte for byte (floats, escapes, empty lists, indents), as scene.json always did.
TEST(SceneDump, WritesWhatADocumentDumpWrites) {
    Scene scene;
    scene.name = "Odd \"names\"\n\ttabbed, ünïcode";
    scene.AddVariable("gain", 0.1f);
    scene.AddVariable("tiny", 1e-30f);
    GameObject& a = scene.CreateObject("A \\ slash");
    // Negative zero, a value close to the largest float and a fraction without an exact binary
    // form.
    a.transform().SetLocalPosition({-0.0f, 3.4e38f, 0.2f});
    a.layer = 3;
    auto& label = a.AddComponent<TextLabel>();
    // The visible text has 11 characters; a length of 12 takes in the closing NUL, so control
    // characters and a NUL all have to be escaped.
    label.text = std::string("bell\x07 and \x1f", 12);
    StateProbe& probe = a.AddComponent<StateProbe>();
    probe.level = std::numeric_limits<float>::quiet_NaN();
    probe.distances.clear();
    // JSON has no infinity or NaN, so such values test the writer's replacement for them.
    probe.tip = {std::numeric_limits<float>::infinity(), 1.0f / 3.0f, 1e7f};
    GameObject& child = a.AddChild("child");
    child.SetActive(false);
    child.AddComponent<AudioSource>().clip = MakeGeneratedClip("tone:440:0.1");
    scene.CreateObject("empty");

    const std::string text = DumpSceneJson(scene);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const ojson doc = ojson::parse(text);
    // The ordered document keeps the keys as they were written; dump adds no final newline, so one
    // is appended.
    EXPECT_EQ(doc.dump(2) + "\n", text);

    // The label was added first, so the probe is component 1.
    const ojson& probeJson = doc["objects"][0]["components"][1];
    EXPECT_EQ(probeJson["type"], "StateProbe");
    EXPECT_TRUE(probeJson["state"]["level"].is_null()) << "NaN is written as null";
    EXPECT_EQ(probeJson["state"]["distances"], ojson::array());
    EXPECT_FALSE(doc["objects"][0]["components"][0].contains("state")) << "a label has no state";
    EXPECT_FALSE(doc["objects"][1].contains("components"));
    EXPECT_EQ(doc["objects"][0]["children"][0]["active"], false);
}

// Objects that share a path are told apart as trace.csv tells them apart, in creation order,
// wherever they sit in the tree.
TEST(SceneDump, SharedPathsAreNamedAsInTheTrace) {
    Scene scene;
    GameObject& first = scene.CreateObject("Group");
    GameObject& second = scene.CreateObject("Group");
    // Created under the second group before its namesake under the first, so this one keeps the
    // plain path and the other gets #2, although the first group comes earlier in the tree.
    scene.CreateObject("Shape", &second);
    scene.CreateObject("Shape", &first);
    const ojson doc = ojson::parse(DumpSceneJson(scene));
    const ojson& roots = doc["objects"];
    EXPECT_EQ(roots[0]["path"], "Group");
    EXPECT_EQ(roots[1]["path"], "Group#2");
    EXPECT_EQ(roots[0]["children"][0]["path"], "Group/Shape#2");
    EXPECT_EQ(roots[1]["children"][0]["path"], "Group/Shape");
}

TEST(SceneDump, EmptySceneIsEmptyLists) {
    Scene scene;
    scene.name = "none";
    EXPECT_EQ(DumpSceneJson(scene), "{\n  \"name\": \"none\",\n  \"audio\": {\n    \"playWhilePlaying\": \"continue\"\n  },\n"
                                    "  \"variables\": {},\n  \"objects\": []\n}\n");
    // The mode is written in both states, so the default shown above is not just a fixed text.
    scene.playWhilePlaying = PlayWhilePlaying::Restart;
    EXPECT_NE(DumpSceneJson(scene).find("\"playWhilePlaying\": \"restart\""), std::string::npos);
}

} // namespace
} // namespace sonotouch

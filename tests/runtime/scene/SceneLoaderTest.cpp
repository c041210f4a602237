/*
 * Loads scene files and checks either the scene that is built or the full text of the error. Most
 * tests write their files into a folder of their own and load them with a registry that adds three
 * test components to the built-in ones; the shipped scenes load with the default registry. Bad
 * scenes go through ExpectErrors, which compares whole messages, while scenes that should be equal
 * are compared through Signature, which covers build order and ids as well as settings. The later
 * tests cover includes, overrides, nesting limits and a scene that is meant to fail in every
 * frame.
 */
#include "runtime/scene/SceneLoader.h"

#include "TestSupport.h"

#include "platform/assets/Text.h"
#include "platform/audio/AudioSource.h"
#include "platform/base/Errors.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/hands/HandSkeleton.h"
#include "platform/hands/TrackedHand.h"
#include "platform/scene/BoxCollider.h"
#include "platform/scene/CapsuleCollider.h"
#include "platform/scene/Collider.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/FloatVariable.h"
#include "platform/scene/MeshCollider.h"
#include "platform/scene/MeshFilter.h"
#include "platform/scene/Renderer.h"
#include "platform/scene/SphereCollider.h"
#include "runtime/motion/Motion.h"
#include "runtime/scene/SceneDump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace sonotouch {
namespace {

namespace fs = std::filesystem;

// Shipped scenes, shapes and assets are read from the source tree itself, not from copies.
const std::string kRoot = SONOTOUCH_SOURCE_DIR;

/// A component with the field kinds the built-in ones lack (text asset, shared value, words).
class AllFields : public ComponentOf<AllFields> {
public:
    // The name under which a scene file asks for this component in "type".
    static constexpr const char* kTypeName = "AllFields";
    // Shared and read-only, so two components that name the same file can hold the same object.
    std::shared_ptr<const TextAsset> text;
    // Set in a scene by the name of a variable, which has to be declared under the root's
    // "variables".
    Ref<FloatVariable> variable;
    // The default has to be one of the words listed in Reflect.
    std::string level = "low";
    // The names given here are the keys a scene may use. The word list passed with level makes any
    // other word an error that lists the allowed ones.
    void Reflect(FieldVisitor& v) override {
        static constexpr std::string_view kLevels[] = {"low", "high"};
        v.Field("text", text);
        v.Field("variable", variable);
        v.Field("level", level, kLevels);
    }
};

/// Two component types with entry points, for the script order.
class Ticker : public ComponentOf<Ticker, Behaviour> {
public:
    static constexpr const char* kTypeName = "Ticker";
};
class Tocker : public ComponentOf<Tocker, Behaviour> {
public:
    static constexpr const char* kTypeName = "Tocker";
};

// Built once, on the first call, and shared by the tests of this file. Several expected messages
// list the types that run as "(Ticker, Tocker)", so registering another Behaviour here would
// change those texts.
const ComponentRegistry& TestRegistry() {
    static const ComponentRegistry registry = [] {
        ComponentRegistry r;
        ComponentRegistry::RegisterBuiltins(r);
        r.Register<AllFields>();
        r.Register<Ticker>();
        r.Register<Tocker>();
        return r;
    }();
    return registry;
}

/// A fresh folder of scene files per test.
class SceneFiles : public ::testing::Test {
public:
    // The process id and the test name together keep tests that run at the same time in separate
    // folders.
    SceneFiles() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path() /
                ("sonotouch-loader-" + std::to_string(getpid()) + "-" + info->name());
        // Clears what an interrupted run with the same process id may have left, so that no old
        // file is loaded by mistake.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    ~SceneFiles() override { fs::remove_all(m_dir); }
    // A copy would delete the folder in its destructor while the first object still uses it, so
    // copying is ruled out.
    SceneFiles(const SceneFiles&) = delete;
    SceneFiles& operator=(const SceneFiles&) = delete;

    // Gives the full path as the loader reports it; the expected messages are put together from
    // it.
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    // Replaces a file of the same name, which lets one test reload scene.json with new content.
    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // before the path is returned.
    std::string Write(const std::string& name, const std::string& text) const {
        const fs::path p = m_dir / name;
        // Lets a name such as common/part.json be written without making the folder first.
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    // Loads without a mixer, since these tests look at the scene and not at its sound.
    LoadedScene Load(const std::string& name, const ComponentRegistry& registry = TestRegistry()) const {
        return LoadSceneFile(Path(name), registry, nullptr);
    }
    // Loads with the test registry, expects an InputError and returns its text.
    std::string Error(const std::string& name) const {
        return test::MessageOf<InputError>([&] { Load(name); });
    }

    fs::path m_dir;
};

// Objects in scene order with their components, ids and settings: equal strings mean the same
// scene, built in the same order.
std::string Signature(const Scene& scene) {
    std::string out;
    scene.ForEachObject([&](GameObject& o) {
        // The ids make a difference in creation order visible even where the tree and the settings
        // are the same.
        out += o.Path() + "#" + std::to_string(o.id()) + ":";
        for (const auto& c : o.components()) {
            out += ' ';
            out += c->TypeName();
            out += '#';
            out += std::to_string(c->componentId());
        }
        out += "\n";
    });
    // The dump adds the settings that the list of types and ids does not show.
    return out + DumpSceneJson(scene);
}

struct ErrorCase {
    const char* name;
    // The whole text of the root scene file.
    std::string scene;
    std::string message; // after "<scene path>: "
};

// Each case overwrites the same scene.json and compares the full message. The path is put in front
// here, so this suits errors located in the scene file itself; those inside an included file start
// with another path and are tested on their own.
void ExpectErrors(const SceneFiles& files, const std::vector<ErrorCase>& cases) {
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = files.Write("scene.json", c.scene);
        EXPECT_EQ(files.Error("scene.json"), path + ": " + c.message);
    }
}

// Puts the component in a fixed place, so its errors always start at /objects/0/components/0.
std::string OneComponent(const std::string& component) {
    return R"({"objects": [{"name": "A", "components": [)" + component + "]}]}";
}

// The texts are compared to the last character, because they are what a scene's author works from:
// the pointer leads to the value and the rest says what would be accepted.
TEST_F(SceneFiles, EachBadValueNamesItsFilePointerAndWhatWasExpected) {
    // One wording for all the refused names: the name is also used as a folder under out, so
    // anything that could lead elsewhere is turned down.
    const std::string plainName =
        "expected a plain file name (the default output folder is out/<name>/): not empty, \".\" or \"..\", "
        "without \"/\", \"\\\" or control characters";
    // Reported at the object and not at one of its values, since each value may be in range while
    // the product with the parents is not.
    const std::string world = "expected an object within 10000 m of the origin and a world scale from 0.000001 to "
                              "10000 per axis (with its parents' transforms it has neither)";
    // The world cases use values that pass on their own: 9000 m inside a parent at 9000 m is 18000
    // m from the origin, and a scale of 1000 inside 1000 is 1000000, both beyond 10000. The
    // position 3.4e38 still fits a float, so it shows that the limit is the loader's own. For a
    // repeated entry the pointer names the later one and the text names the first.
    ExpectErrors(*this, {
        {"duplicate root key", R"({"name": "a", "name": "b"})",
         "/name: expected each key once in an object (duplicate key \"name\")"},
        {"duplicate object key", R"({"objects": [{"name": "A", "name": "B"}]})",
         "/objects/0/name: expected each key once in an object (duplicate key \"name\")"},
        {"duplicate setting", OneComponent(R"({"type": "AudioSource", "volume": 1, "volume": 0.5})"),
         "/objects/0/components/0/volume: expected each key once in an object (duplicate key \"volume\")"},
        {"unknown root key", R"({"objcts": []})",
         "/objcts: expected one of name, description, motion, variables, materials, physics, audio, trace, "
         "expectedErrors, scriptOrder, explored, objects (unknown key)"},
        {"unknown setting lists the settings", OneComponent(R"({"type": "AudioSource", "volme": 1})"),
         "/objects/0/components/0/volme: expected a setting of AudioSource (clip, volume, pitch, loop, playOnAwake, "
         "pan) (unknown key)"},
        {"setting of a component without settings", OneComponent(R"({"type": "HandSkeleton", "bones": 24})"),
         "/objects/0/components/0/bones: expected a setting of HandSkeleton (it has none) (unknown key)"},
        {"pointer tokens are escaped", OneComponent(R"({"type": "AudioSource", "a/b~c": 1})"),
         "/objects/0/components/0/a~1b~0c: expected a setting of AudioSource (clip, volume, pitch, loop, "
         "playOnAwake, pan) (unknown key)"},
        // Anything but "right" used to drive the hand with the left motion, silently.
        {"hand side of the wrong case", OneComponent(R"({"type": "TrackedHand", "side": "Right"})"),
         "/objects/0/components/0/side: expected one of \"left\" or \"right\", spelt exactly, not \"Right\""},
        {"hand side as a number", OneComponent(R"({"type": "TrackedHand", "side": 1})"),
         "/objects/0/components/0/side: expected one of \"left\" or \"right\", spelt exactly"},
        {"word setting of a condition", OneComponent(R"({"type": "AllFields", "level": "medium"})"),
         "/objects/0/components/0/level: expected one of \"low\" or \"high\", spelt exactly, not \"medium\""},
        {"capsule axis out of range", OneComponent(R"({"type": "CapsuleCollider", "direction": 3})"),
         "/objects/0/components/0/direction: expected one of 0 (x), 1 (y) or 2 (z)"},
        {"capsule axis as a word", OneComponent(R"({"type": "CapsuleCollider", "direction": "y"})"),
         "/objects/0/components/0/direction: expected one of 0 (x), 1 (y) or 2 (z)"},
        {"built-in mesh of the wrong case", OneComponent(R"({"type": "MeshFilter", "mesh": "Cube"})"),
         "/objects/0/components/0/mesh: expected a built-in mesh (\"cube\", \"sphere\", \"cylinder\" or \"capsule\", "
         "spelt exactly) or a mesh file with its extension, not \"Cube\""},
        {"generated clip of the wrong case", OneComponent(R"({"type": "AudioSource", "clip": "Tone:440:1"})"),
         "/objects/0/components/0/clip: expected a generated clip \"tone:<Hz>:<seconds>\" or \"silence:<seconds>\", "
         "spelt exactly, not \"Tone:440:1\""},
        {"audio setting of the wrong case", R"({"audio": {"playWhilePlaying": "Restart"}})",
         "/audio/playWhilePlaying: expected one of \"continue\" or \"restart\", spelt exactly, not \"Restart\""},
        {"unknown audio setting", R"({"audio": {"restart": true}})",
         "/audio/restart: expected one of playWhilePlaying (unknown key)"},
        {"script order not an object", R"({"scriptOrder": ["Ticker"]})",
         "/scriptOrder: expected an object with \"first\" and/or \"last\" (lists of component types)"},
        {"unknown script order key", R"({"scriptOrder": {"after": ["Ticker"]}})",
         "/scriptOrder/after: expected one of first, last (unknown key)"},
        {"script order list not a list", R"({"scriptOrder": {"last": "Ticker"}})",
         "/scriptOrder/last: expected a list of component type names"},
        {"script order type not a text", R"({"scriptOrder": {"first": [3]}})",
         "/scriptOrder/first/0: expected a component type name"},
        {"script order type unknown", R"({"scriptOrder": {"last": ["Tocker", "ticker"]}})",
         "/scriptOrder/last/1: expected a component type that runs (Ticker, Tocker), not \"ticker\""},
        {"script order type without entry points", R"({"scriptOrder": {"first": ["AudioSource"]}})",
         "/scriptOrder/first/0: expected a component type that runs (Ticker, Tocker), not \"AudioSource\" (it has "
         "no entry points)"},
        {"script order type twice", R"({"scriptOrder": {"first": ["Ticker"], "last": ["Tocker", "Ticker"]}})",
         "/scriptOrder/last/1: expected each type once in \"first\" and \"last\" (\"Ticker\" is also at "
         "/scriptOrder/first/0)"},
        {"position near the float limit", R"({"objects": [{"name": "A", "position": [0, 3.4e38, 0]}]})",
         "/objects/0/position: expected 3 numbers from -10000 to 10000"},
        {"position of two numbers", R"({"objects": [{"name": "A", "position": [0, 1]}]})",
         "/objects/0/position: expected 3 numbers from -10000 to 10000"},
        {"zero scale", R"({"objects": [{"name": "A", "scale": [1, 0, 1]}]})",
         "/objects/0/scale: expected 3 numbers, each from 0.000001 to 10000 in size (a negative one mirrors)"},
        {"huge scale", R"({"objects": [{"name": "A", "scale": [1, 1, 1e20]}]})",
         "/objects/0/scale: expected 3 numbers, each from 0.000001 to 10000 in size (a negative one mirrors)"},
        {"huge angle", R"({"objects": [{"name": "A", "rotation": [1e30, 0, 0]}]})",
         "/objects/0/rotation: expected 3 numbers from -10000 to 10000"},
        {"zero quaternion", R"({"objects": [{"name": "A", "rotation": [0, 0, 0, 0]}]})",
         "/objects/0/rotation: expected a quaternion [w, x, y, z] of numbers from -10000 to 10000, not all 0"},
        {"world position beyond the limit",
         R"({"objects": [{"name": "A", "position": [9000, 0, 0], "children": [{"name": "B", "position": [9000, 0, 0]}]}]})",
         "/objects/0/children/0: " + world},
        {"world scale beyond the limit",
         R"({"objects": [{"name": "A", "scale": [1000, 1, 1], "children": [{"name": "B", "scale": [1000, 1, 1]}]}]})",
         "/objects/0/children/0: " + world},
        {"setting point beyond the limit", OneComponent(R"({"type": "BoxCollider", "size": [1e20, 1, 1]})"),
         "/objects/0/components/0/size: expected 3 numbers from -10000 to 10000"},
        {"sphere radius beyond the limit", OneComponent(R"({"type": "SphereCollider", "radius": 3e38})"),
         "/objects/0/components/0/radius: expected a number from 0 to 10000"},
        {"negative capsule height", OneComponent(R"({"type": "CapsuleCollider", "height": -1})"),
         "/objects/0/components/0/height: expected a number from 0 to 10000"},
        {"file path with a NUL", OneComponent(R"({"type": "MeshFilter", "mesh": "m.obj\u0000.txt"})"),
         "/objects/0/components/0/mesh: expected a file path without NUL characters"},
        {"colour above 1", OneComponent(R"({"type": "MeshRenderer", "material": [2, 0, 0]})"),
         "/objects/0/components/0/material: expected a colour of 3 or 4 numbers from 0 to 1"},
        {"layer above 31", R"({"objects": [{"name": "A", "layer": 32}]})",
         "/objects/0/layer: expected a layer number from 0 to 31"},
        {"object without a name", R"({"objects": [{"position": [0, 0, 0]}]})",
         "/objects/0/name: expected an object name (missing)"},
        {"empty scene name", R"({"name": ""})", "/name: " + plainName},
        {"dot scene name", R"({"name": "."})", "/name: " + plainName},
        {"parent scene name", R"({"name": ".."})", "/name: " + plainName},
        {"scene name with a slash", R"({"name": "a/b"})", "/name: " + plainName},
        {"absolute scene name", R"({"name": "/tmp/x"})", "/name: " + plainName},
        {"scene name with a backslash", R"({"name": "a\\b"})", "/name: " + plainName},
        {"scene name with a control character", R"({"name": "a\u0007b"})", "/name: " + plainName},
        {"description not a text", R"({"description": 3})", "/description: expected a one-line description"},
        {"trace not a list", R"({"trace": "Cube.r"})",
         "/trace: expected a list of trace column names such as \"Cube.Baseline_Cube.m_isStaying_l[20]\""},
        {"trace column empty", R"({"trace": [""]})", "/trace/0: expected a trace column name, not an empty text"},
        {"explored not a path", R"({"explored": 3})",
         "/explored: expected an object path or a list of object paths, such as \"hammer/default\""},
        {"explored element not a path", R"({"explored": ["A", 3]})",
         "/explored/1: expected an object path or a list of object paths, such as \"hammer/default\""},
        {"explored empty path", R"({"explored": ""})", "/explored: expected an object path, not an empty text"},
        {"explored empty list", R"({"explored": []})",
         "/explored: expected at least one object path (leave \"explored\" out for the condition's own object)"},
        {"explored twice", R"({"explored": ["A", "B", "A"]})",
         "/explored/2: expected each path once (\"A\" is also at /explored/0)"},
        {"trace column twice", R"({"trace": ["A.x", "A.y", "A.x"]})",
         "/trace/2: expected each column once (\"A.x\" is also at /trace/0)"},
        {"expected error not a text", R"({"expectedErrors": [3]})",
         "/expectedErrors/0: expected a text found in an errors.log line"},
        {"expected error empty", R"({"expectedErrors": [""]})",
         "/expectedErrors/0: expected a text found in an errors.log line, not an empty text"},
        {"unknown variable", OneComponent(R"({"type": "AllFields", "variable": "distance_l"})"),
         "/objects/0/components/0/variable: expected a variable declared under \"variables\", not \"distance_l\""},
    });
}

// The accepted side of the cases above, so that a check that refuses everything would not pass.
TEST_F(SceneFiles, GoodWordsAndCodesAreTaken) {
    Write("scene.json", R"({"objects": [{"name": "H", "components": [
        {"type": "TrackedHand", "side": "right"}, {"type": "CapsuleCollider", "direction": 2},
        {"type": "AllFields", "level": "high"}]}]})");
    const LoadedScene loaded = Load("scene.json");
    const GameObject& h = *loaded.scene->Find("H");
    EXPECT_EQ(h.GetComponent<TrackedHand>()->side, "right");
    // 2 is the z axis, the highest of the three codes.
    EXPECT_EQ(h.GetComponent<CapsuleCollider>()->direction, 2);
    EXPECT_EQ(h.GetComponent<AllFields>()->level, "high");
    // The file is scene.json, and its extension is dropped for the name.
    EXPECT_EQ(loaded.scene->name, "scene") << "the file name when the scene names none";
}

TEST_F(SceneFiles, ScriptOrderIsTakenAndShownOnlyWhereSet) {
    struct Case {
        const char* name;
        // Null leaves the key out of the file, which is not the same input as giving two empty
        // lists.
        const char* setting; // the root's "scriptOrder" entry, or none
        ScriptOrder order;
        // A piece of the dump to look for; null means that the key must not appear at all.
        const char* dumped; // what scene.json shows of it
    };
    // Giving one list makes the dump show both, the other one empty. Two empty lists order
    // nothing, so they load and dump exactly like a scene without the key.
    const Case cases[] = {
        {"none: scene order, nothing shown", nullptr, {}, nullptr},
        {"last only", R"({"last": ["Ticker"]})", {{}, {"Ticker"}},
         "\"scriptOrder\": {\n    \"first\": [],\n    \"last\": [\n      \"Ticker\"\n    ]\n  }"},
        {"both, in list order", R"({"first": ["Tocker"], "last": ["Ticker"]})", {{"Tocker"}, {"Ticker"}},
         "\"scriptOrder\": {\n    \"first\": [\n      \"Tocker\"\n    ],\n    \"last\": [\n      \"Ticker\"\n    ]\n  }"},
        {"empty lists: scene order, nothing shown", R"({"first": [], "last": []})", {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The entry is added with its comma only when there is one, so the text stays valid JSON
        // in both forms.
        Write("scene.json", std::string("{") + (c.setting ? std::string(R"("scriptOrder": )") + c.setting + ", " : "") +
                                R"("objects": [{"name": "A", "components": [{"type": "Ticker"}]}]})");
        const LoadedScene loaded = Load("scene.json");
        EXPECT_EQ(loaded.scene->scriptOrder, c.order);
        const std::string dump = DumpSceneJson(*loaded.scene);
        if (c.dumped != nullptr) {
            // The dump is searched for the piece, indents included, so its place in the root
            // object is checked as well.
            EXPECT_NE(dump.find(c.dumped), std::string::npos) << dump;
        } else {
            EXPECT_EQ(dump.find("scriptOrder"), std::string::npos) << dump;
        }
    }
}

// Covers what the loader returns beside the scene: texts, paths and the place in the file each
// came from, which later errors can quote.
TEST_F(SceneFiles, RecordsDescriptionTraceExpectedErrorsExploredAndEveryFileRead) {
    // A tetrahedron, four corners and four faces, is enough for both the filter and the collider.
    const std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
    Write("m.obj", obj);
    Write("notes.txt", "hello");
    const std::string scene = Write("scene.json", R"({
        "name": "Check", "description": "one line", "motion": "motions/m.json",
        "trace": ["A.AllFields.x", "B.r"], "expectedErrors": ["index error"], "explored": ["B", "A/x"],
        "objects": [
          {"include": "common/part.json"},
          {"name": "B", "components": [
            {"type": "MeshFilter", "mesh": "m.obj"}, {"type": "MeshCollider", "mesh": "m.obj"},
            {"type": "AudioSource", "clip": "tone:440:0.1"},
            {"type": "AllFields", "text": "notes.txt"}]}]})");
    // The include lies one folder down and reaches the same notes.txt through "..", so paths have
    // to be taken from the file that names them and then brought to one form.
    Write("common/part.json", R"({"description": "a part", "objects": [
        {"name": "A", "components": [{"type": "AllFields", "text": "../notes.txt"}]}]})");
    const LoadedScene loaded = Load("scene.json");
    EXPECT_EQ(loaded.description, "one line");
    // No such motion file is written in this test: the loader works out its path but leaves it
    // unread, and it is missing from the inputs below.
    EXPECT_EQ(loaded.motionPath, Path("motions/m.json"));
    // The origin is the scene's path and a pointer to the entry, in the same form as the start of
    // an error.
    EXPECT_EQ(loaded.motionOrigin, scene + ": /motion");
    ASSERT_EQ(loaded.trace.size(), 2u);
    EXPECT_EQ(loaded.trace[1].column, "B.r");
    EXPECT_EQ(loaded.trace[1].origin, scene + ": /trace/1");
    EXPECT_EQ(loaded.expectedErrors, std::vector<std::string>{"index error"});
    ASSERT_EQ(loaded.explored.size(), 2u);
    EXPECT_EQ(loaded.explored[1].path, "A/x") << "named paths are checked when the scene has started";
    EXPECT_EQ(loaded.explored[1].origin, scene + ": /explored/1");
    // First-read order, each once; generated clips and built-in meshes are no files.
    EXPECT_EQ(loaded.inputs,
              (std::vector<std::string>{scene, Path("common/part.json"), Path("notes.txt"), Path("m.obj")}));
    // One read, one shared text.
    EXPECT_EQ(loaded.scene->Find("A")->GetComponent<AllFields>()->text,
              loaded.scene->Find("B")->GetComponent<AllFields>()->text);
}

TEST_F(SceneFiles, FilesNamedByTheSceneFailWithTheEntryThatNamedThem) {
    Write("bad.json", "{\"objects\": [\n  {\"name\": \"A\",,}]}");
    Write("notjson.wav", "not audio");
    Write("bad.obj", "this is no mesh");
    // A folder with a mesh extension: the name passes as a mesh file, so the check for a directory
    // is what refuses it.
    fs::create_directories(m_dir / "folder.obj");
    fs::create_directories(m_dir / "folder");
    const std::string scene = Path("scene.json");
    // Follows every error from a file that the scene includes, and names the entry that brought it
    // in.
    const std::string included = " (included from " + scene + ": /objects/0/include)";
    struct Case {
        const char* name;
        std::string scene;
        std::string message; // the whole message
    };
    // Two forms are expected. A bad include starts with its own path and ends with where it was
    // included from; a bad mesh, text or clip starts with the scene's entry and gives the file and
    // the reason in brackets.
    const Case cases[] = {
        {"missing include", R"({"objects": [{"include": "nowhere.json"}]})", Path("nowhere.json") + ": cannot read file" + included},
        {"folder as include", R"({"objects": [{"include": "folder"}]})",
         Path("folder") + ": is a directory, expected a scene file" + included},
        {"syntax error in an include", R"({"objects": [{"include": "bad.json"}]})",
         Path("bad.json") + ":2:16: syntax error while parsing object key - unexpected ','; expected string literal" + included},
        {"missing mesh", OneComponent(R"({"type": "MeshFilter", "mesh": "nope.obj"})"),
         scene + ": /objects/0/components/0/mesh: expected a readable mesh file (" + Path("nope.obj") + ": no such file)"},
        {"folder as mesh", OneComponent(R"({"type": "MeshFilter", "mesh": "folder.obj"})"),
         scene + ": /objects/0/components/0/mesh: expected a readable mesh file (" + Path("folder.obj") +
             ": is a directory, expected a mesh file)"},
        {"missing text", OneComponent(R"({"type": "AllFields", "text": "nope.txt"})"),
         scene + ": /objects/0/components/0/text: expected a readable text file (" + Path("nope.txt") + ": no such file)"},
        {"folder as text", OneComponent(R"({"type": "AllFields", "text": "folder"})"),
         scene + ": /objects/0/components/0/text: expected a readable text file (" + Path("folder") +
             ": is a directory, expected a text file)"},
        {"missing clip", OneComponent(R"({"type": "AudioSource", "clip": "nope.wav"})"),
         scene + ": /objects/0/components/0/clip: expected a readable audio file (" + Path("nope.wav") + ": no such file)"},
        {"folder as clip", OneComponent(R"({"type": "AudioSource", "clip": "folder"})"),
         scene + ": /objects/0/components/0/clip: expected a readable audio file (" + Path("folder") +
             ": is a directory, expected an audio file)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("scene.json", c.scene);
        EXPECT_EQ(Error("scene.json"), c.message);
    }
    // Files that exist but do not parse: the entry, then the reader's own reason.
    Write("scene.json", OneComponent(R"({"type": "AudioSource", "clip": "notjson.wav"})"));
    // Finding the text at position 0 means the message starts with it. The end is left open, since
    // that part comes from the audio reader.
    EXPECT_EQ(Error("scene.json").rfind(scene + ": /objects/0/components/0/clip: expected a readable audio file or a "
                                                "generated clip \"tone:<Hz>:<seconds>\" or \"silence:<seconds>\" (" +
                                            Path("notjson.wav") + ": cannot read audio: ",
                                        0),
              0u)
        << Error("scene.json");
    // Compared by its beginning for the same reason: the mesh reader words the rest.
    Write("scene.json", OneComponent(R"({"type": "MeshFilter", "mesh": "bad.obj"})"));
    EXPECT_EQ(Error("scene.json").rfind(scene + ": /objects/0/components/0/mesh: expected a readable mesh file (" +
                                            Path("bad.obj") + ": cannot load mesh: ",
                                        0),
              0u)
        << Error("scene.json");
    // The scene itself.
    EXPECT_EQ(test::MessageOf<InputError>([&] { LoadSceneFile(Path("folder"), TestRegistry(), nullptr); }),
              Path("folder") + ": is a directory, expected a scene file");
}

TEST_F(SceneFiles, ErrorsInsideIncludesNameEveryIncludeOnTheWay) {
    // The include sits under a child here, so its pointer runs through /objects/0/children/0.
    Write("scene.json", R"({"objects": [{"name": "Root", "children": [{"include": "a.json"}]}]})");
    Write("a.json", R"({"objects": [{"include": "b.json"}]})");
    Write("b.json", R"({"objects": [{"name": "B", "layer": -1}]})");
    // The file with the fault comes first, then the includes from the inside out, so the last one
    // named is the scene that was loaded.
    EXPECT_EQ(Error("scene.json"), Path("b.json") + ": /objects/0/layer: expected a layer number from 0 to 31 (included from " +
                                       Path("a.json") + ": /objects/0/include) (included from " + Path("scene.json") +
                                       ": /objects/0/children/0/include)");
    // Closes a circle of three files. The cycle is refused at the entry that would open scene.json
    // again, not when the include limit is reached.
    Write("b.json", R"({"objects": [{"include": "scene.json"}]})");
    // The cycle is listed from the outer file inwards and ends with the name it began with, while
    // the "included from" parts still run outwards.
    EXPECT_EQ(Error("scene.json"),
              Path("b.json") + ": /objects/0/include: expected a file that does not include itself (include cycle: " +
                  Path("scene.json") + " -> " + Path("a.json") + " -> " + Path("b.json") + " -> " + Path("scene.json") +
                  ") (included from " + Path("a.json") + ": /objects/0/include) (included from " + Path("scene.json") +
                  ": /objects/0/children/0/include)");
}

TEST_F(SceneFiles, NestingHasDocumentedLimits) {
    // 30000 objects deep used to overflow the stack: now refused while parsing.
    std::string deep = R"({"objects": [)";
    // Each round opens an object and a list, so the text goes about 60000 levels down, far past
    // the 200 allowed.
    for (int i = 0; i < 30000; ++i) deep += R"({"name": "n", "children": [)";
    for (int i = 0; i < 30000; ++i) deep += "]}";
    deep += "]}";
    Write("deep.json", deep);
    const std::string deepError = Error("deep.json");
    // Just the beginning is compared and printed, as the full pointer has about a hundred steps.
    EXPECT_EQ(deepError.rfind(Path("deep.json") + ": /objects/0/children/0/children/0/", 0), 0u) << deepError.substr(0, 200);
    EXPECT_NE(deepError.find(": expected lists and objects nested at most 200 deep"), std::string::npos);

    // Makes a chain of objects, each the sole child of the one before. The first opens without a
    // "children" list, so in closing, every object but the outermost also closes the list around
    // it.
    auto nested = [](int levels) {
        std::string s;
        for (int i = 0; i < levels; ++i) s += std::string(i == 0 ? "" : ", \"children\": [") + R"({"name": "n")";
        for (int i = 0; i < levels; ++i) s += i + 1 == levels ? "}" : "}]";
        return s;
    };
    // 64 objects and their 63 child lists, with the root object and its list, are 129 JSON levels.
    // That is below 200, so this tests the limit for objects and not the one for the parser.
    Write("ok.json", R"({"objects": [)" + nested(64) + "]}");
    EXPECT_NO_THROW(Load("ok.json"));
    Write("tooDeep.json", R"({"objects": [)" + nested(65) + "]}");
    // The 65th object is the one refused: /objects/0 is the first, and 64 more steps lead down to
    // it.
    std::string pointer = "/objects/0";
    for (int i = 1; i < 65; ++i) pointer += "/children/0";
    EXPECT_EQ(Error("tooDeep.json"), Path("tooDeep.json") + ": " + pointer + ": expected objects nested at most 64 deep (counted through includes)");
    // Counted through includes: 40 levels under 30 is too deep too.
    Write("inner.json", R"({"objects": [)" + nested(40) + "]}");
    std::string outer = nested(30);
    // The first closing brace belongs to the innermost object, so the include ends up 30 levels
    // down and its 40 levels reach 70.
    outer.insert(outer.find('}'), R"(, "children": [{"include": "inner.json"}])");
    Write("outer.json", R"({"objects": [)" + outer + "]}");
    EXPECT_NE(Error("outer.json").find(": expected objects nested at most 64 deep (counted through includes) (included from"),
              std::string::npos);

    // A chain of 16 includes loads; the 17th is refused where it is named.
    for (int i = 0; i <= 17; ++i) {
        Write("chain" + std::to_string(i) + ".json",
              i == 17 ? R"({"objects": [{"name": "End"}]})"
                      : R"({"objects": [{"include": "chain)" + std::to_string(i + 1) + R"(.json"}]})");
    }
    // Ending at chain16 makes exactly 16 includes from chain0.
    Write("chain16.json", R"({"objects": [{"name": "End"}]})");
    EXPECT_NO_THROW(Load("chain0.json"));
    // With chain17 added, the include that goes too far is the one in chain16, so the error names
    // that file and not chain0.
    Write("chain16.json", R"({"objects": [{"include": "chain17.json"}]})");
    EXPECT_EQ(Error("chain0.json").rfind(Path("chain16.json") + ": /objects/0/include: expected includes nested at most 16 deep (included from " + Path("chain15.json"), 0), 0u)
        << Error("chain0.json");
}

// A shape template with two sources, a child, and an object after it (so creation order shows).
class IncludeOverrides : public SceneFiles {
protected:
    // The base class has made the folder by now, so the files can be written here. The two sources
    // have to be told apart by index and the two Twins by "#2"; After shows whether overrides
    // disturb the order in which objects are created.
    IncludeOverrides() {
        Write("common/shape.json", R"({"objects": [
            {"name": "Shape", "position": [0, 1, 0],
             "components": [{"type": "MeshFilter", "mesh": "cube"}, {"type": "AudioSource", "volume": 0.3},
                            {"type": "AudioSource", "volume": 0.4}],
             "children": [{"name": "Inner", "components": [{"type": "BoxCollider"}]}]},
            {"name": "Twin"}, {"name": "Twin"},
            {"name": "After", "components": [{"type": "SphereCollider"}]}]})");
        // Lies beside the scenes and not in common, so a mesh path taken from the template's
        // folder would not find it.
        Write("m.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n");
    }
    // The include is the first object, so errors in the overrides start at /objects/0/overrides.
    static std::string Including(const std::string& overrides) {
        return R"({"name": "S", "objects": [{"include": "common/shape.json", "overrides": )" + overrides + "}]}";
    }
};

// Loads one scene through overrides and one written out by hand and expects no difference, ids
// included.
TEST_F(IncludeOverrides, SetValuesAndAddComponentsAsIfWrittenInPlace) {
    // Indexes count from 0, so AudioSource[1] is the second source and the volume 0.3 of the first
    // must stay. Twin#2 is the second object of that name; the first stays active.
    Write("scene.json", Including(R"({
        "Shape": {"position": [0, 1.5, 0], "scale": [2, 2, 2],
                  "components": {"AudioSource[1]": {"playOnAwake": true, "volume": 0.9},
                                 "MeshFilter": {"mesh": "m.obj"}},
                  "addComponents": [{"type": "TextLabel", "text": "added"}]},
        "Shape/Inner": {"components": {"BoxCollider": {"isTrigger": true}},
                        "addComponents": [{"type": "MeshCollider", "convex": true}]},
        "Twin#2": {"active": false}})"));
    // The same scene written out by hand.
    Write("inline.json", R"({"name": "S", "objects": [
        {"name": "Shape", "position": [0, 1.5, 0], "scale": [2, 2, 2],
         "components": [{"type": "MeshFilter", "mesh": "m.obj"}, {"type": "AudioSource", "volume": 0.3},
                        {"type": "AudioSource", "volume": 0.9, "playOnAwake": true},
                        {"type": "TextLabel", "text": "added"}],
         "children": [{"name": "Inner", "components": [{"type": "BoxCollider", "isTrigger": true},
                                                       {"type": "MeshCollider", "convex": true}]}]},
        {"name": "Twin"}, {"name": "Twin", "active": false},
        {"name": "After", "components": [{"type": "SphereCollider"}]}]})");
    const LoadedScene overridden = Load("scene.json");
    const LoadedScene written = Load("inline.json");
    // The ids have to match too, so an added component has to take its number as if it stood in
    // the template's list, before the child's components.
    EXPECT_EQ(Signature(*overridden.scene), Signature(*written.scene));
    // The override's mesh path is relative to the file that gives it, not to the template.
    const Mesh* mesh = overridden.scene->Find("Shape")->GetComponent<MeshFilter>()->sharedMesh.get();
    ASSERT_NE(mesh, nullptr);
    // Four corners can only come from m.obj, not from the template's cube.
    EXPECT_EQ(mesh->vertices.size(), 4u);
    // The added collider took the filter rule: Inner has no filter, so no mesh.
    EXPECT_EQ(overridden.scene->FindPath("Shape/Inner")->GetComponent<MeshCollider>()->sharedMesh, nullptr);
}

TEST_F(IncludeOverrides, OuterFilesHaveTheLastWord) {
    // The middle file changes the position, the mesh and the volume of the first source.
    Write("mid.json", R"({"objects": [{"include": "common/shape.json", "overrides": {
        "Shape": {"position": [2, 2, 2], "components": {"MeshFilter": {"mesh": "sphere"}, "AudioSource[0]": {"volume": 0.1}}}}}]})");
    // The outer file names Shape relative to its own include, although the object ends up below
    // Holder and comes from two files further in.
    Write("scene.json", R"({"objects": [{"name": "Holder", "children": [{"include": "mid.json", "overrides": {
        "Shape": {"position": [1, 1, 1], "components": {"AudioSource[0]": {"volume": 0.2}}},
        "Shape/Inner": {"layer": 5}}}]}]})");
    const LoadedScene loaded = Load("scene.json");
    const GameObject& shape = *loaded.scene->FindPath("Holder/Shape");
    // The outer position (1, 1, 1) wins over (2, 2, 2) from the middle file and (0, 1, 0) from the
    // template.
    test::ExpectVecNear(shape.transform().localPosition(), {1, 1, 1});
    // The outer file says nothing about the mesh, so the middle one's sphere stays: overrides are
    // merged setting by setting, not replaced object by object.
    EXPECT_EQ(shape.GetComponent<MeshFilter>()->sharedMesh->name, "sphere");
    // The volume goes from 0.3 in the template through 0.1 in the middle file to 0.2 in the outer
    // one.
    EXPECT_NEAR(shape.GetComponents<AudioSource>()[0]->volume(), 0.2f, 1e-6f);
    EXPECT_EQ(loaded.scene->FindPath("Holder/Shape/Inner")->layer, 5);
}

// An override that matches nothing is refused instead of ignored, and the message lists what could
// have been named. A bare type is accepted only when the object has a single component of it,
// which is why AudioSource needs an index here.
TEST_F(IncludeOverrides, NamingNothingTheIncludeBringsIsAnError) {
    ExpectErrors(*this, {
        {"no such object", Including(R"({"Shap": {"position": [0, 0, 0]}})"),
         "/objects/0/overrides/Shap: expected the path of an object the include brings in, relative to it (Shape, "
         "Shape/Inner, Twin, Twin#2, After), not \"Shap\""},
        {"no third twin", Including(R"({"Twin#3": {"active": false}})"),
         "/objects/0/overrides/Twin#3: expected the path of an object the include brings in, relative to it (Shape, "
         "Shape/Inner, Twin, Twin#2, After), not \"Twin#3\""},
        {"no such component", Including(R"({"Shape/Inner": {"components": {"SphereCollider": {"radius": 1}}}})"),
         "/objects/0/overrides/Shape~1Inner/components/SphereCollider: expected a component of \"Inner\" (BoxCollider), "
         "not \"SphereCollider\""},
        {"two of that type", Including(R"({"Shape": {"components": {"AudioSource": {"volume": 1}}}})"),
         "/objects/0/overrides/Shape/components/AudioSource: expected AudioSource[0] to AudioSource[1]: \"Shape\" has 2 "
         "of them"},
        {"index beyond", Including(R"({"Shape": {"components": {"AudioSource[2]": {"volume": 1}}}})"),
         "/objects/0/overrides/Shape/components/AudioSource[2]: expected one of the 2 AudioSource components of "
         "\"Shape\", from [0]"},
        {"malformed address", Including(R"({"Shape": {"components": {"AudioSource[x]": {"volume": 1}}}})"),
         "/objects/0/overrides/Shape/components/AudioSource[x]: expected a component address \"Type\" or \"Type[i]\", "
         "not \"AudioSource[x]\""},
        {"no such setting", Including(R"({"Shape": {"components": {"MeshFilter": {"meshh": "cube"}}}})"),
         "/objects/0/overrides/Shape/components/MeshFilter/meshh: expected a setting of MeshFilter (mesh) (unknown key)"},
        {"bad value", Including(R"({"Shape": {"components": {"AudioSource[0]": {"volume": "loud"}}}})"),
         "/objects/0/overrides/Shape/components/AudioSource[0]/volume: expected a number within single precision"},
        {"type cannot change", Including(R"({"Shape": {"components": {"MeshFilter": {"type": "MeshRenderer"}}}})"),
         "/objects/0/overrides/Shape/components/MeshFilter/type: expected settings only (an override cannot change a "
         "component's type)"},
        {"unknown override key", Including(R"({"Shape": {"name": "Other"}})"),
         "/objects/0/overrides/Shape/name: expected one of position, rotation, scale, active, layer, components, "
         "addComponents (unknown key)"},
        {"bad transform", Including(R"({"Shape": {"position": [1]}})"),
         "/objects/0/overrides/Shape/position: expected 3 numbers from -10000 to 10000"},
        {"overrides not an object", Including("[]"),
         "/objects/0/overrides: expected an object of object paths (within the include) and their overrides"},
        {"misspelt overrides key", R"({"name": "S", "objects": [{"include": "common/shape.json", "override": {}}]})",
         "/objects/0/override: expected one of include, overrides (unknown key)"},
    });
    // Checked by its beginning, because the list of known types that follows depends on the
    // registry.
    Write("scene.json", Including(R"({"Shape": {"addComponents": [{"type": "Nope"}]}})"));
    EXPECT_EQ(Error("scene.json").rfind(Path("scene.json") + ": /objects/0/overrides/Shape/addComponents/0/type: expected a component type (", 0), 0u)
        << Error("scene.json");
}

// Compares the shipped scene with the same scene spelt out in full, so a change to the template or
// to the loader that alters the built scene is noticed.
TEST(ShippedScenes, BaselineCubeFromItsTemplateIsTheSceneItWasBefore) {
    // The cube as Baseline_Cube.json held it before the template.
    const fs::path dir = fs::temp_directory_path() / ("sonotouch-legacy-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string legacy = (dir / "Baseline_Cube.json").string();
    // The includes are given by absolute path, because this file lies in a temporary folder away
    // from the shipped ones.
    std::ofstream(legacy) << R"({"name": "Baseline_Cube", "objects": [
        {"include": ")" + kRoot + R"(/scenes/common/hand_rig.json"},
        {"include": ")" + kRoot + R"(/scenes/common/audio_sources.json"},
        {"name": "Cube", "position": [0, 1.1, 0.4], "scale": [0.2, 0.2, 0.2],
         "components": [
           {"type": "MeshFilter", "mesh": "cube"},
           {"type": "MeshRenderer", "material": {"color": [1, 1, 1, 1]}},
           {"type": "BoxCollider", "center": [0, 0, 0], "size": [1, 1, 1]},
           {"type": "Baseline_Cube"}]}]})";
    // Both scenes load with the same registry, so any difference comes from the files.
    const LoadedScene before = LoadSceneFile(legacy, DefaultRegistry(), nullptr);
    const LoadedScene now = LoadSceneFile(kRoot + "/scenes/Baseline_Cube.json", DefaultRegistry(), nullptr);
    // The files are needed only while loading; the comparison works on the scenes in memory.
    fs::remove_all(dir);
    // Equal signatures also mean equal ids, so the template must not change the order in which
    // objects and components are made.
    EXPECT_EQ(Signature(*now.scene), Signature(*before.scene));
}

// Goes through the folder instead of a fixed list, so a new template is checked without a change
// here.
TEST(ShippedScenes, ShapeTemplatesLoadAndNameFilesThatExist) {
    int templates = 0;
    for (const auto& entry : fs::directory_iterator(kRoot + "/scenes/common/shapes")) {
        if (entry.path().extension() != ".json") continue;
        ++templates;
        SCOPED_TRACE(entry.path().string());
        const fs::path dir = fs::temp_directory_path() / ("sonotouch-shape-" + std::to_string(getpid()));
        fs::create_directories(dir);
        const std::string scene = (dir / "scene.json").string();
        // A small scene that does nothing but include the template, which loads it the way real
        // scenes do.
        std::ofstream(scene) << R"({"objects": [{"include": ")" + entry.path().string() + R"("}]})";
        const LoadedScene loaded = LoadSceneFile(scene, DefaultRegistry(), nullptr);
        fs::remove_all(dir);
        // One shape: the object with the renderer has its mesh, a collider, and no explorer yet.
        // Renderers below it belong to its hulls.
        int shapes = 0;
        bool builtInMesh = false;
        loaded.scene->ForEachObject([&](GameObject& o) {
            // Objects that draw nothing, such as plain groups, are neither shapes nor hulls.
            if (o.GetComponent<Renderer>() == nullptr) return;
            bool hull = false;
            // Looks at the whole chain of parents, so a hull is recognised even with a group
            // between it and the shape.
            for (GameObject* up = o.parent(); up != nullptr; up = up->parent()) hull = hull || up->GetComponent<Renderer>() != nullptr;
            if (hull) {
                EXPECT_NE(o.GetComponent<MeshFilter>(), nullptr) << o.Path();
                return;
            }
            ++shapes;
            const MeshFilter* filter = o.GetComponent<MeshFilter>();
            // A fatal assertion inside the lambda leaves just this call: the walk goes on to the
            // next object.
            ASSERT_NE(filter, nullptr);
            ASSERT_NE(filter->sharedMesh, nullptr);
            PrimitiveType kind{};
            // The mesh name tells a built-in primitive from a file. Only the yes or no matters
            // here; the kind itself is not used.
            builtInMesh = ParsePrimitiveType(filter->sharedMesh->name, kind);
            EXPECT_GT(filter->sharedMesh->triangleCount(), 0u);
            // Asks for the base class, so any kind of collider will do.
            const Collider* collider = o.GetComponent<Collider>();
            ASSERT_NE(collider, nullptr);
            if (const auto* mc = dynamic_cast<const MeshCollider*>(collider)) {
                // The very same mesh object, so that what is touched is what is drawn. Other
                // colliders are not compared.
                EXPECT_EQ(mc->sharedMesh, filter->sharedMesh);
            }
            // The template holds the bare shape; the scene that includes it adds the behaviour
            // through its overrides or its own entries.
            EXPECT_EQ(o.GetComponent<Behaviour>(), nullptr);
        });
        // Neither an empty template nor one with two separate shapes passes.
        EXPECT_EQ(shapes, 1);
        // The description names the asset files that go with the shape; each must be there.
        std::stringstream read;
        read << std::ifstream(entry.path()).rdbuf();
        // The raw text of the template is searched, so a file counts wherever it is named. It has
        // its own variable because the matches below point into it.
        const std::string text = read.str();
        // Matches paths below assets made of letters, digits, underscores and slashes, with an
        // extension in small letters.
        const std::regex file(R"(assets/[A-Za-z0-9_/]+\.[a-z]+)");
        int named = 0;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), file); it != std::sregex_iterator(); ++it) {
            ++named;
            // The paths are relative to the source root, not to the template's folder.
            EXPECT_TRUE(fs::exists(kRoot + "/" + it->str())) << it->str();
        }
        // A built-in primitive may come without files (the sphere, the cylinder).
        if (!builtInMesh) {
            // A template with its own mesh has to name at least one file; without this a missing
            // description would pass unnoticed.
            EXPECT_GT(named, 0);
        }
    }
    // Guards against an empty or wrong folder, for which the loop above would check nothing.
    EXPECT_GE(templates, 5);
}

// A collider without a mesh of its own shares the one of the filter on the same object.
TEST_F(SceneFiles, MeshColliderTakesTheFilterMeshWhereverItIsListed) {
    // Before lists the collider ahead of the filter, so the mesh can't be settled while the list
    // is still being read. Own names a mesh for each, and the collider must keep its cube.
    Write("scene.json", R"({"objects": [
        {"name": "Before", "components": [{"type": "MeshCollider"}, {"type": "MeshFilter", "mesh": "sphere"}]},
        {"name": "Own", "components": [{"type": "MeshFilter", "mesh": "sphere"}, {"type": "MeshCollider", "mesh": "cube"}]}]})");
    const LoadedScene loaded = Load("scene.json");
    const GameObject& before = *loaded.scene->Find("Before");
    EXPECT_EQ(before.GetComponent<MeshCollider>()->sharedMesh, before.GetComponent<MeshFilter>()->sharedMesh);
    EXPECT_EQ(loaded.scene->Find("Own")->GetComponent<MeshCollider>()->sharedMesh->name, "cube");
    // Added at run time, with the filter already set: the same rule.
    GameObject& later = loaded.scene->CreateObject("Later");
    // The filter gets its mesh first, since here the collider takes it at the moment it is added.
    later.AddComponent<MeshFilter>().sharedMesh = before.GetComponent<MeshFilter>()->sharedMesh;
    EXPECT_EQ(later.AddComponent<MeshCollider>().sharedMesh, later.GetComponent<MeshFilter>()->sharedMesh);
}

/// The shipped failure scene: confident hands with empty bone lists make every Update fail.
TEST(ShippedScenes, ConfidentHandsWithoutBonesFailEveryFrameAsTheSceneExpects) {
    // Loaded from the shipped file, so the scene, its motion and the error text it expects are
    // tested together.
    const LoadedScene loaded = LoadSceneFile(kRoot + "/scenes/examples/Baseline_Cube_ConfidentWithoutBones.json", DefaultRegistry(), nullptr);
    ASSERT_EQ(loaded.expectedErrors.size(), 1u);
    const MotionFile motion = LoadMotion(loaded.motionPath);
    Scene& scene = *loaded.scene;
    // Filled in scene order, and the position in this list is used as the side below: 0 for the
    // first hand found, 1 for the second.
    std::vector<HandSkeleton*> skeletons;
    scene.ForEachObject([&](GameObject& o) {
        if (auto* s = o.GetComponent<HandSkeleton>()) skeletons.push_back(s);
    });
    // Has to hold before the loop, which indexes both entries.
    ASSERT_EQ(skeletons.size(), 2u);
    Engine engine(scene);
    const int frames = 30;
    for (int k = 0; k < frames; ++k) {
        // The hands are posed before the engine runs the frame, so that components see the pose of
        // the current time.
        for (std::size_t side = 0; side < 2; ++side) skeletons[side]->ApplyPose(SampleHand(motion, static_cast<int>(side), k / 90.0));
        // The scene starts once, after the first pose, so code that runs at the start already
        // finds the hands in their first state.
        if (k == 0) engine.StartScene();
        for (HandSkeleton* s : skeletons) {
            // These two together make the failure: a script that checks the confidence alone goes
            // on to use bones that are not there.
            EXPECT_TRUE(s->IsDataHighConfidence());
            EXPECT_EQ(s->boneCount(), 0);
        }
        // One step of a 90 Hz clock: frame 45 runs at 0.5 s.
        engine.Frame(k, static_cast<float>(k / 90.0), 1.0f / 90.0f);
    }
    // The same failure in later frames raises the count of one entry instead of adding new ones.
    ASSERT_EQ(engine.failures().size(), 1u);
    const ComponentFailure& f = engine.failures()[0];
    // One failure per frame, so a failed Update does not stop the component from being called
    // again in the next frame.
    EXPECT_EQ(f.count, frames);
    const std::string line = f.objectPath + ": " + f.component + "." + f.entryPoint + ": " + f.cause;
    // The scene gives a fragment, which may stand anywhere in the line.
    EXPECT_NE(line.find(loaded.expectedErrors[0]), std::string::npos) << line;
}

} // namespace
} // namespace sonotouch

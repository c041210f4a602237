/*
 * Builds a scene from a JSON scene file, the files it includes and an optional overrides file. The
 * work goes in three passes: LoadRoot walks the files depth first, creating objects and components
 * while their settings are only collected; CheckWorldPlacement then tests the finished hierarchy;
 * ApplySettings finally writes the settings through JsonFieldReader. Settings wait because they
 * can name objects, variables and materials that appear later in the files, and because an outer
 * override can still replace them. The recursive walk shares the parsed documents, a stack of open
 * files and a stack of override sets. Bad input leaves as an exception, so the caller gets no
 * half-built scene.
 */
#include "runtime/scene/SceneLoader.h"

#include "experiment/ExperimentComponents.h"
#include "explorers/ExplorerRegistry.h"
#include "platform/assets/MeshImport.h"
#include "platform/assets/Text.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/GeneratedClip.h"
#include "platform/base/Errors.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/Renderer.h"
#include "runtime/output/DecimalText.h"
#include "runtime/scene/JsonSource.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <set>

namespace sonotouch {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Limits that keep a scene's numbers and nesting sane (docs/scenes.md, "Limits").
constexpr double kMaxCoordinate = 1e4; // metres (positions, sizes, points) and degrees
// Scale compares this with the absolute value, so -1 passes and 0 does not. CheckWorldPlacement
// compares it with the length of a world axis, which has no sign.
constexpr double kMinScale = 1e-6;     // local and world scale, per axis, in size
constexpr double kMaxScale = 1e4;
// Loading recurses once per level, so this also bounds how deep the call stack gets.
constexpr int kMaxObjectDepth = 64;    // objects under objects, counted through includes
constexpr int kMaxIncludeDepth = 16;   // files including files below the scene file

// A key outside this list is an error in the scene file. A new key needs an entry here and code in
// LoadRootKeys or LoadCommon that reads it.
constexpr std::string_view kRootKeys[] = {"name",  "description",    "motion",      "variables", "materials", "physics", "audio",
                                          "trace", "expectedErrors", "scriptOrder", "explored",  "objects"};
// An included file can add variables, materials and objects. Scene-wide keys such as "physics" or
// "trace" are accepted in the root file only.
constexpr std::string_view kIncludedKeys[] = {"description", "variables", "materials", "objects"};
constexpr std::string_view kObjectKeys[] = {"name",   "description", "position",   "rotation",
                                            "scale",  "active",      "layer",      "components", "children"};
// There is no "name" or "children" here: an override can move an object and change its components,
// but cannot rename it or put objects under it.
constexpr std::string_view kOverrideKeys[] = {"position", "rotation",   "scale",
                                              "active",   "layer",      "components", "addComponents"};
// The order matters: LoadRootKeys turns index 0 into Continue and the other index into Restart.
constexpr std::string_view kPlayWhilePlayingWords[] = {"continue", "restart"};
constexpr const char* kBuiltinMeshes = "a built-in mesh (\"cube\", \"sphere\", \"cylinder\" or \"capsule\", spelt exactly)";

// Joins and normalises by text alone: "../m/x.obj" named in "scenes/a.json" gives "m/x.obj". The
// result serves as the key for the include cycle check and the resource caches, so different
// spellings of one path must end up equal. Symbolic links are not followed, so two links to one
// file count as two files.
std::string Resolve(const std::string& baseFile, const std::string& relative) {
    const fs::path p(relative);
    if (p.is_absolute()) return p.lexically_normal().string();
    return (fs::path(baseFile).parent_path() / p).lexically_normal().string();
}

/// The file a scene entry names, relative to the file holding the entry. A NUL would cut the
/// name short where the system reads it, so another file would be read.
std::string ResolveFrom(const JsonNode& j, const std::string& text) {
    if (text.find('\0') != std::string::npos) j.Fail("a file path without NUL characters");
    return Resolve(j.file(), text);
}

/// Why `path` cannot be read as a file of kind `what`; nothing when it can be tried.
std::optional<std::string> FileProblem(const std::string& path, std::string_view what) {
    // The error_code overload reports a failure in the status instead of throwing, which lets the
    // caller word the error at the JSON entry that names the file.
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) return path + ": no such file";
    if (fs::is_directory(status)) return path + ": is a directory, expected " + std::string(what);
    return std::nullopt;
}

// Text files at least this long are read when first used.
constexpr std::uintmax_t kReadLaterBytes = std::uintmax_t{1} << 20;

/// Why the file at `path` cannot be opened for reading, or nullopt; worded as ReadFileText's
/// error. (Only regular files have a size, so a device never gets here.)
std::optional<std::string> UnreadableProblem(const std::string& path) {
    // Opens and closes the file without reading it, so that a file that cannot be opened is
    // reported during loading, at its JSON entry, and not at some later first use.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return FileError("cannot open \"" + path + "\": " + std::strerror(errno)).what();
    std::fclose(f);
    return std::nullopt;
}

/// A scene name becomes the output folder out/<name>/: only a plain file name is safe.
bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative. Without the cast they would
        // compare below 0x20, and names with accented letters would be refused.
        const auto u = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || u < 0x20 || u == 0x7f;
    });
}

/// Element `i` of a list of numbers; a bad one fails at the list, as its message is about the list.
double ElementNumber(const JsonNode& list, std::size_t i, double min, double max, const char* expected) {
    const auto& e = list[i].value();
    if (!e.is_number()) list.Fail(expected);
    const double v = e.get<double>();
    // The negated form also refuses a NaN, for which both comparisons are false.
    if (!(v >= min && v <= max)) list.Fail(expected);
    return v;
}

// The length of the list decides the form: four numbers are a quaternion in the order w, x, y, z,
// which is also the order of glm::quat's constructor here, and three are Euler angles in degrees.
// A quaternion need not have unit length: [2, 0, 0, 0] is normalised to the identity.
glm::quat Rotation(const JsonNode& j) {
    if (j.IsArray() && j.size() == 4) {
        constexpr const char* kExpected = "a quaternion [w, x, y, z] of numbers from -10000 to 10000, not all 0";
        double q[4];
        for (std::size_t i = 0; i < 4; ++i) q[i] = ElementNumber(j, i, -kMaxCoordinate, kMaxCoordinate, kExpected);
        const glm::quat r(static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2]),
                          static_cast<float>(q[3]));
        // Tested after the conversion to float and before normalising, because a length near 0
        // gives no usable direction to normalise.
        if (!(glm::length(r) >= 1e-6f)) j.Fail(kExpected);
        return glm::normalize(r);
    }
    if (!j.IsArray() || j.size() != 3) {
        j.Fail("Euler angles in degrees [x, y, z] from -10000 to 10000, or a quaternion [w, x, y, z]");
    }
    return EulerDegrees(j.Vec3(kMaxCoordinate));
}

// Each axis is checked by itself and keeps its sign, so [1, -2, 1] is accepted. ElementNumber
// enforces the upper limit in both directions, and the test in the loop then cuts out the band
// around 0.
glm::vec3 Scale(const JsonNode& j) {
    constexpr const char* kExpected = "3 numbers, each from 0.000001 to 10000 in size (a negative one mirrors)";
    if (!j.IsArray() || j.size() != 3) j.Fail(kExpected);
    glm::vec3 s(1.0f);
    for (std::size_t i = 0; i < 3; ++i) {
        const double v = ElementNumber(j, i, -kMaxScale, kMaxScale, kExpected);
        if (!(std::abs(v) >= kMinScale)) j.Fail(kExpected);
        s[static_cast<int>(i)] = static_cast<float>(v);
    }
    return s;
}

/// Files and resources read once per scene.
struct Resources {
    // Files are keyed by resolved path, so components that name the same file share one object.
    // Built-in meshes and generated clips have keys made from their text instead, and materials
    // are keyed by the name they are declared with.
    std::map<std::string, std::shared_ptr<const TextAsset>> texts;
    std::map<std::string, std::shared_ptr<Mesh>> meshes;
    std::map<std::string, std::shared_ptr<AudioClip>> clips;
    std::map<std::string, std::shared_ptr<Material>> materials;
};

/// One setting with the place that gives it: the component's entry or an override of it.
struct SettingValue {
    std::string key;
    JsonNode value;
};

// A component that is already on its object, with the settings still to be written to it. The
// nodes point into Loader::m_documents, so the documents must stay alive until ApplySettings is
// done.
struct PendingSettings {
    Component* component;
    JsonNode entry; // {"type": …, settings}
    std::vector<SettingValue> values;
};

/// The overrides of one include entry, matched against the objects the include brings in.
struct OverrideSet {
    struct Target {
        // Two objects "Cube" at the top of an include are addressed as "Cube" and "Cube#2", in the
        // order they are created.
        std::string path; // within the include, "#2" for the second object of that path
        JsonNode node;
        // Set by MatchOverrides. A target still unused once the files are loaded is reported by
        // CheckOverridesUsed, so a misspelt path does not pass silently.
        bool used = false;
    };
    // Null when the objects go to the top of the scene, as for the overrides file given to
    // LoadRoot; paths then start at the scene's top objects.
    GameObject* parent = nullptr; // where the include's objects go
    std::vector<Target> targets;
    std::map<std::string, int> seen; // paths brought in so far, for "#n"
    // The keys of the objects brought in, in order of creation, for the message about an override
    // that matched nothing.
    std::vector<std::string> brought;
};

/// Position, rotation, scale, active flag and layer of an object, as the file and its
/// overrides give them.
struct Placement {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
    // Empty means that neither the file nor an override gave a value, and ApplyTo then leaves the
    // object's own default alone.
    std::optional<bool> active;
    std::optional<int> layer;

    // Overwrites just the keys that are present, so reading the object's entry first and the
    // overrides after it gives the last one read the final word per key. An override with only
    // "scale" keeps the position from the file.
    void Read(const JsonNode& j) {
        if (j.Has("position")) position = j["position"].Vec3(kMaxCoordinate);
        if (j.Has("rotation")) rotation = Rotation(j["rotation"]);
        if (j.Has("scale")) scale = Scale(j["scale"]);
        if (j.Has("active")) active = j["active"].Bool();
        if (j.Has("layer")) layer = j["layer"].Whole(0, 31, "a layer number from 0 to 31");
    }
    void ApplyTo(GameObject& obj) const {
        obj.transform().SetLocal(position, rotation, scale);
        if (active) obj.SetActive(*active);
        if (layer) obj.layer = *layer;
    }
};

/// An error in an override: it names the override's own place, so the includes it passes
/// through do not add where they were included from.
class OverrideError : public InputError {
public:
    using InputError::InputError;
};

// Names the components for an error message, as "AudioSource, AudioSource" or "none" for an empty
// list.
std::string ComponentList(const std::vector<Component*>& list) {
    std::string out;
    for (const Component* c : list) out += (out.empty() ? "" : ", ") + std::string(c->TypeName());
    return out.empty() ? "none" : out;
}

// Holds the state of one load. It keeps references to the registry, the scene and the result, so
// these must outlive it. One Loader serves one scene: the override counters, pending settings and
// caches are not reset between calls.
class Loader {
public:
    Loader(const ComponentRegistry& registry, Scene& scene, LoadedScene& out)
        : m_registry(registry), m_scene(scene), m_out(out) {}

    void LoadRoot(const std::string& path, const std::string& overridesPath);
    void CheckWorldPlacement() const;
    void ApplySettings();
    // The set drops repeats while the list keeps the order of first use, so a file included twice
    // appears once. JsonFieldReader also calls this for the resource files it loads.
    void NoteInput(const std::string& path) {
        if (m_inputSet.insert(path).second) m_out.inputs.push_back(path);
    }

    Resources resources;

private:
    JsonNode Read(const std::string& path);
    void LoadFile(const std::string& path, bool root, GameObject* parent);
    void LoadRootKeys(const JsonNode& j, const std::string& path);
    void LoadScriptOrder(const JsonNode& j);
    void LoadCommon(const JsonNode& j);
    void LoadObjects(const JsonNode& list, GameObject* parent);
    void LoadInclude(const JsonNode& entry, GameObject* parent);
    static void ReadOverrides(const JsonNode& overrides, OverrideSet& set);
    static void CheckOverridesUsed(const OverrideSet& set);
    void LoadObject(const JsonNode& j, GameObject* parent);
    void AddComponents(const JsonNode& list, GameObject& obj);
    std::vector<JsonNode> MatchOverrides(GameObject& obj);
    void OverrideComponents(const JsonNode& override, GameObject& obj);
    Component& FindComponent(GameObject& obj, const std::string& address, const JsonNode& at);

    const ComponentRegistry& m_registry;
    Scene& m_scene;
    LoadedScene& m_out;
    // It has to be a deque: push_back leaves references to existing elements valid, whereas a
    // vector would move the documents as it grows and leave the nodes pointing at the old places.
    std::deque<Json> m_documents; // kept until the settings are applied: the nodes point into them
    // The files being loaded at the moment, the root first. A file is popped once it is done, so
    // the same file may be included again next to its first use, but not inside itself.
    std::vector<std::string> m_includeStack;
    // Points at sets that live in the stack frames of LoadRoot and LoadInclude, which pop them
    // before they go out of scope.
    std::vector<OverrideSet*> m_overrideSets; // innermost last
    std::vector<PendingSettings> m_pending;
    // Holds positions, not pointers, because m_pending moves its elements as it grows. Presence in
    // this map also marks a component as declared by a file or an override, which FindComponent
    // relies on.
    std::map<const Component*, std::size_t> m_pendingIndex;
    std::vector<std::pair<GameObject*, JsonNode>> m_objects; // declared objects and their entries
    std::set<std::string> m_inputSet;
};

// The document is stored before the node is made, since the node refers to the stored copy. A file
// that fails to parse is not noted as an input.
JsonNode Loader::Read(const std::string& path) {
    m_documents.push_back(ReadJsonFile(path, "a scene file"));
    NoteInput(path);
    return JsonNode(m_documents.back(), path);
}

void Loader::LoadRoot(const std::string& path, const std::string& overridesPath) {
    if (overridesPath.empty()) {
        LoadFile(path, true, nullptr);
        return;
    }
    // The outermost set: it has the last word over every include's own overrides.
    // Listed after the scene's own files among the inputs.
    m_documents.push_back(ReadJsonFile(overridesPath, "an overrides file"));
    // Its parent stays null, so the keys in the overrides file are paths from the top of the scene
    // and can reach into any include.
    OverrideSet set;
    ReadOverrides(JsonNode(m_documents.back(), overridesPath), set);
    // Pushed before the scene file is loaded, so it lies at the bottom of the stack.
    // MatchOverrides walks from the top of the stack down and therefore applies this set last.
    m_overrideSets.push_back(&set);
    LoadFile(path, true, nullptr);
    m_overrideSets.pop_back();
    CheckOverridesUsed(set);
    NoteInput(overridesPath);
}

// Loads one file below `parent`, with null for the top of the scene. LoadInclude comes back here
// for nested files, so the path is pushed before the content is read, and includes inside the file
// can then be checked against it.
void Loader::LoadFile(const std::string& path, bool root, GameObject* parent) {
    m_includeStack.push_back(path);
    const JsonNode j = Read(path);
    if (!j.IsObject()) j.Fail("a JSON object");
    if (root) {
        j.OnlyKeys(kRootKeys);
        LoadRootKeys(j, path);
    } else {
        j.OnlyKeys(kIncludedKeys);
        // Read only to check that it is a text; the value is not kept.
        if (j.Has("description")) j["description"].String("a one-line description");
    }
    LoadCommon(j);
    if (j.Has("objects")) LoadObjects(j["objects"], parent);
    m_includeStack.pop_back();
}

// Reads the keys that hold for the whole scene. It runs before LoadCommon and LoadObjects, so the
// name and the physics and audio settings are in place before the first object is created.
void Loader::LoadRootKeys(const JsonNode& j, const std::string& path) {
    if (j.Has("name")) {
        const JsonNode n = j["name"];
        m_scene.name = n.String("a scene name");
        if (!IsPlainFileName(m_scene.name)) {
            n.Fail("a plain file name (the default output folder is out/<name>/): not empty, \".\" or \"..\", "
                   "without \"/\", \"\\\" or control characters");
        }
    } else {
        // Without a "name" key, "scenes/demo.json" gives the name "demo". The result must still
        // pass the file name check, because a file name can also have an unsuitable stem.
        m_scene.name = fs::path(path).stem().string();
        if (!IsPlainFileName(m_scene.name)) j.FailMember("name", "a scene name (the file name gives none that is safe)");
    }
    if (j.Has("description")) m_out.description = j["description"].String("a one-line description");
    if (j.Has("motion")) {
        const JsonNode m = j["motion"];
        m_out.motionPath = ResolveFrom(m, m.String("a motion file path"));
        m_out.motionOrigin = m.Where();
    }
    if (j.Has("physics")) {
        const JsonNode p = j["physics"];
        p.ExpectObject("an object with \"queriesHitTriggers\"", {"queriesHitTriggers"});
        if (p.Has("queriesHitTriggers")) m_scene.physics().queriesHitTriggers = p["queriesHitTriggers"].Bool();
    }
    if (j.Has("audio")) {
        const JsonNode a = j["audio"];
        a.ExpectObject("an object with \"playWhilePlaying\"", {"playWhilePlaying"});
        if (a.Has("playWhilePlaying")) {
            const std::size_t word = a["playWhilePlaying"].OneOf(kPlayWhilePlayingWords);
            m_scene.playWhilePlaying = word == 0 ? PlayWhilePlaying::Continue : PlayWhilePlaying::Restart;
        }
    }
    if (j.Has("scriptOrder")) LoadScriptOrder(j["scriptOrder"]);
    if (j.Has("trace")) {
        const JsonNode list = j["trace"];
        list.ExpectArray("a list of trace column names such as \"Cube.Baseline_Cube.m_isStaying_l[20]\"");
        // Maps a column to the place that named it first. The emplace below does not replace an
        // existing entry, so a repeat fails with the earlier place in its message. "explored" and
        // "scriptOrder" use the same pattern.
        std::map<std::string, std::string> first;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const JsonNode c = list[i];
            const std::string column = c.String("a trace column name such as \"Cube.Baseline_Cube.m_isStaying_l[20]\"");
            if (column.empty()) c.Fail("a trace column name, not an empty text");
            if (auto [it, fresh] = first.emplace(column, c.pointer()); !fresh) {
                c.Fail("each column once (\"" + column + "\" is also at " + it->second + ")");
            }
            m_out.trace.push_back({column, c.Where()});
        }
    }
    if (j.Has("explored")) {
        // One path or a list: the objects whose colliders the run's hands are measured against.
        const JsonNode e = j["explored"];
        const char* kExpected = "an object path or a list of object paths, such as \"hammer/default\"";
        std::map<std::string, std::string> first;
        auto add = [&](const JsonNode& p) {
            const std::string objectPath = p.String(kExpected);
            if (objectPath.empty()) p.Fail("an object path, not an empty text");
            if (auto [it, fresh] = first.emplace(objectPath, p.pointer()); !fresh) {
                p.Fail("each path once (\"" + objectPath + "\" is also at " + it->second + ")");
            }
            m_out.explored.push_back({objectPath, p.Where()});
        };
        // A single text is handled as a list of one, through the same checks.
        if (e.IsString()) {
            add(e);
        } else {
            e.ExpectArray(kExpected);
            // An empty list is refused because leaving the key out already has a meaning of its
            // own, which the message gives.
            if (e.size() == 0) e.Fail("at least one object path (leave \"explored\" out for the condition's own object)");
            for (std::size_t i = 0; i < e.size(); ++i) add(e[i]);
        }
    }
    if (j.Has("expectedErrors")) {
        const JsonNode list = j["expectedErrors"];
        list.ExpectArray("a list of texts found in errors.log lines");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string text = list[i].String("a text found in an errors.log line");
            if (text.empty()) list[i].Fail("a text found in an errors.log line, not an empty text");
            m_out.expectedErrors.push_back(text);
        }
    }
}

void Loader::LoadScriptOrder(const JsonNode& j) {
    j.ExpectObject("an object with \"first\" and/or \"last\" (lists of component types)", {"first", "last"});
    std::string runs;
    for (const std::string& n : m_registry.BehaviourNames()) runs += (runs.empty() ? "" : ", ") + n;
    // Shared by both lists, so a type can be neither repeated within one list nor named in both
    // "first" and "last".
    std::map<std::string, std::string> named; // type -> where it was named first
    ScriptOrder order;
    for (const char* key : {"first", "last"}) {
        if (!j.Has(key)) continue;
        const JsonNode list = j[key];
        list.ExpectArray("a list of component type names");
        std::vector<std::string>& types = std::string_view(key) == "first" ? order.first : order.last;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const JsonNode t = list[i];
            const std::string type = t.String("a component type name");
            if (!m_registry.Runs(type)) {
                // Creates a component and drops it at once, just to tell a known type that does
                // not run from an unknown name in the message.
                const bool known = m_registry.Create(type) != nullptr;
                t.Fail("a component type that runs (" + runs + "), not \"" + type + "\"" +
                       (known ? " (it has no entry points)" : ""));
            }
            if (auto [it, fresh] = named.emplace(type, t.pointer()); !fresh) {
                t.Fail("each type once in \"first\" and \"last\" (\"" + type + "\" is also at " + it->second + ")");
            }
            types.push_back(type);
        }
    }
    // The scene gets the order only after both lists have passed their checks.
    m_scene.scriptOrder = std::move(order);
}

// Called for the root file and for included files, and names are shared by the whole scene. A file
// that declares variables or materials therefore cannot be included twice: the second time its
// names count as declared before.
void Loader::LoadCommon(const JsonNode& j) {
    if (j.Has("variables")) {
        const JsonNode vars = j["variables"];
        if (!vars.IsObject()) vars.Fail("an object of variable names and numbers");
        for (const auto& [name, value] : vars.Members()) {
            if (name.empty()) value.Fail("a variable name, not an empty text");
            if (m_scene.Variable(name) != nullptr) value.Fail("a variable name not declared before");
            m_scene.AddVariable(name, value.Float());
        }
    }
    if (j.Has("materials")) {
        const JsonNode mats = j["materials"];
        if (!mats.IsObject()) mats.Fail("an object of material names");
        for (const auto& [name, value] : mats.Members()) {
            if (resources.materials.count(name) != 0) value.Fail("a material name not declared before");
            value.ExpectObject("an object with \"color\"", {"color"});
            auto m = std::make_shared<Material>();
            m->name = name;
            if (value.Has("color")) m->color = value["color"].Colour();
            resources.materials[name] = m;
        }
    }
}

// Objects are created in file order, and an include puts its objects at the place of its entry.
// That order decides the "#n" numbers of override paths, so moving entries around can change which
// object an override reaches.
void Loader::LoadObjects(const JsonNode& list, GameObject* parent) {
    list.ExpectArray("a list of objects");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const JsonNode entry = list[i];
        if (entry.Has("include")) {
            LoadInclude(entry, parent);
        } else {
            LoadObject(entry, parent);
        }
    }
}

// Loads another file's objects under `parent`, with the entry's overrides in force meanwhile. Its
// errors get the place of the include added, one level at a time, so a fault three files down
// reads as a chain back to the root.
void Loader::LoadInclude(const JsonNode& entry, GameObject* parent) {
    entry.ExpectObject("an include entry", {"include", "overrides"});
    const JsonNode include = entry["include"];
    const std::string path = ResolveFrom(include, include.String("a scene file path"));
    // Compares normalised paths, which is why LoadSceneFile normalises the root path in the same
    // way. Without this check a file that includes itself would go on until the depth limit and
    // give a less helpful message.
    if (std::find(m_includeStack.begin(), m_includeStack.end(), path) != m_includeStack.end()) {
        std::string chain;
        for (const std::string& f : m_includeStack) chain += f + " -> ";
        include.Fail("a file that does not include itself (include cycle: " + chain + path + ")");
    }
    // The stack also holds the root file, so its size is 1 for an include in the root. Sizes 1 to
    // 16 pass, which allows 16 files below the root, and the next one fails at size 17.
    if (m_includeStack.size() > static_cast<std::size_t>(kMaxIncludeDepth)) {
        include.Fail("includes nested at most " + std::to_string(kMaxIncludeDepth) + " deep");
    }

    OverrideSet set;
    set.parent = parent;
    if (entry.Has("overrides")) ReadOverrides(entry["overrides"], set);
    m_overrideSets.push_back(&set);
    try {
        LoadFile(path, false, parent);
    } catch (const OverrideError&) {
        throw;
    } catch (const InputError& e) {
        throw InputError(std::string(e.what()) + " (included from " + include.Where() + ")");
    }
    m_overrideSets.pop_back();
    // Possible only now, when the file and its own includes are loaded and the list of objects
    // brought in is complete.
    CheckOverridesUsed(set);
}

// Checks the shape and the keys only. The values are read when an object matches, by
// Placement::Read and OverrideComponents.
void Loader::ReadOverrides(const JsonNode& overrides, OverrideSet& set) {
    if (!overrides.IsObject()) overrides.Fail("an object of object paths (within the include) and their overrides");
    for (const auto& [target, node] : overrides.Members()) {
        if (!node.IsObject()) {
            node.Fail("an object of overrides (position, rotation, scale, active, layer, components, addComponents)");
        }
        node.OnlyKeys(kOverrideKeys);
        set.targets.push_back({target, node});
    }
}

// Fails at the first target that matched nothing and lists the paths that would have matched,
// including their "#n" forms.
void Loader::CheckOverridesUsed(const OverrideSet& set) {
    for (const OverrideSet::Target& t : set.targets) {
        if (t.used) continue;
        std::string paths;
        for (const std::string& p : set.brought) paths += (paths.empty() ? "" : ", ") + p;
        t.node.Fail("the path of an object the include brings in, relative to it (" + (paths.empty() ? "it brings none" : paths) +
                    "), not \"" + t.path + "\"");
    }
}

/// The objects' paths an override set sees: relative to where the include's objects go.
std::string PathBelow(const GameObject& obj, const GameObject* top) {
    std::string path = obj.name();
    // Stops below `top`, whose own name is left out: "handle" under "hammer" under `top` gives
    // "hammer/handle". With a null `top` the path runs up to the scene's top object.
    for (const GameObject* o = obj.parent(); o != nullptr && o != top; o = o->parent()) path = o->name() + "/" + path;
    return path;
}

// Collects the overrides for a new object, in the order in which they are to be applied. It counts
// the object in the sets as it goes, so it must run exactly once per object, in order of creation,
// and after the object has its parent.
std::vector<JsonNode> Loader::MatchOverrides(GameObject& obj) {
    // Innermost include first, so the outermost file has the last word.
    std::vector<JsonNode> found;
    for (auto it = m_overrideSets.rbegin(); it != m_overrideSets.rend(); ++it) {
        OverrideSet& set = **it;
        const std::string path = PathBelow(obj, set.parent);
        const int n = ++set.seen[path];
        // The number counts whole paths and is added at the end only. If two objects "Cube" each
        // have a child "Lid", the second child is "Cube/Lid#2", not "Cube#2/Lid".
        const std::string key = n == 1 ? path : path + "#" + std::to_string(n);
        set.brought.push_back(key);
        for (OverrideSet::Target& t : set.targets) {
            if (t.path != key) continue;
            t.used = true;
            found.push_back(t.node);
        }
    }
    return found;
}

// Runs `f` and rethrows its input errors as OverrideError with the same text. The values come from
// the file holding the override, so LoadInclude must not add where the included file came from.
template <class F>
void AsOverrideError(F&& f) {
    try {
        f();
    } catch (const OverrideError&) {
        throw;
    } catch (const InputError& e) {
        throw OverrideError(e.what());
    }
}

// Counts the object itself and its ancestors, so a top object has depth 1 and null has depth 0.
int Depth(const GameObject* obj) {
    int depth = 0;
    for (const GameObject* o = obj; o != nullptr; o = o->parent()) ++depth;
    return depth;
}

// Creates one object, then its components, then its children. Overrides come in at two points: on
// the placement before it is applied, and on the components after the object's own are added.
void Loader::LoadObject(const JsonNode& j, GameObject* parent) {
    if (!j.IsObject()) j.Fail("an object with a \"name\" (or an include entry)");
    j.OnlyKeys(kObjectKeys);
    if (!j.Has("name")) j.FailMember("name", "an object name (missing)");
    const JsonNode nameNode = j["name"];
    const std::string name = nameNode.String("an object name");
    // "/" separates the names in override paths, so a name containing it could not be told from a
    // parent and child.
    if (name.empty() || name.find('/') != std::string::npos) nameNode.Fail("a name without \"/\"");
    // The new object would sit one level below `parent`: with a parent at depth 63 it becomes
    // level 64 and passes, and with a parent at depth 64 it fails.
    if (Depth(parent) >= kMaxObjectDepth) {
        j.Fail("objects nested at most " + std::to_string(kMaxObjectDepth) + " deep (counted through includes)");
    }
    if (j.Has("description")) j["description"].String("a description");

    // Created before the overrides are matched, because MatchOverrides builds the path from the
    // object's name and parents.
    GameObject& obj = m_scene.CreateObject(name, parent);
    m_objects.emplace_back(&obj, j);
    const std::vector<JsonNode> overrides = MatchOverrides(obj);
    Placement placement;
    placement.Read(j);
    AsOverrideError([&] {
        // The overrides are read after the object's own entry and innermost first, so the
        // outermost value is the one left standing.
        for (const JsonNode& o : overrides) placement.Read(o);
    });
    placement.ApplyTo(obj);

    if (j.Has("components")) AddComponents(j["components"], obj);
    // Components an override adds come after the object's own, as if written at their end.
    AsOverrideError([&] {
        // The overrides are applied in turn, so an outer one can change settings of a component
        // that an inner one added.
        for (const JsonNode& o : overrides) OverrideComponents(o, obj);
    });
    if (j.Has("children")) LoadObjects(j["children"], &obj);
}

// Serves an object's own "components" and an override's "addComponents" alike. The settings are
// only recorded here; whether their keys exist is found out in ApplySettings.
void Loader::AddComponents(const JsonNode& list, GameObject& obj) {
    list.ExpectArray("a list of components");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const JsonNode entry = list[i];
        if (!entry.IsObject()) entry.Fail("a component {\"type\": …, settings}");
        if (!entry.Has("type")) entry.FailMember("type", "a component type name (missing)");
        const std::string type = entry["type"].String("a component type name");
        std::unique_ptr<Component> c = m_registry.Create(type);
        if (!c) {
            std::string known;
            for (const auto& n : m_registry.Names()) known += (known.empty() ? "" : ", ") + n;
            entry["type"].Fail("a component type (" + known + "), not \"" + type + "\"");
        }
        // The object takes ownership; the loader keeps only the reference for the pending
        // settings.
        Component& added = obj.AddComponent(std::move(c));
        PendingSettings pending{&added, entry, {}};
        for (const auto& [key, value] : entry.Members()) {
            // "type" is left out because no field would take it, and CheckAllUsed would then
            // report it as unknown.
            if (key != "type") pending.values.push_back({key, value});
        }
        // Taken before the push_back, so the size is the position the new element is about to get.
        m_pendingIndex[&added] = m_pending.size();
        m_pending.push_back(std::move(pending));
    }
}

// Finds the component an override addresses. A plain type name is enough while the object has one
// component of that type; with several, an index is required, so that adding a second one cannot
// quietly change what the address means.
Component& Loader::FindComponent(GameObject& obj, const std::string& address, const JsonNode& at) {
    std::vector<Component*> declared;
    // Only components that came from a file or an override count. Others have no pending settings
    // to change, so they are neither matched nor counted in the index.
    for (const auto& c : obj.components()) {
        if (m_pendingIndex.count(c.get()) != 0) declared.push_back(c.get());
    }
    // "Type" or "Type[i]" (the i-th of that type on the object, from 0).
    std::string type = address;
    std::optional<std::size_t> index;
    // "AudioSource[1]" has 14 characters with the bracket at 11, so the type is the first 11
    // characters and the digits are the 14 - 11 - 2 = 1 character from position 12.
    if (const auto open = address.find('['); open != std::string::npos && address.back() == ']') {
        type = address.substr(0, open);
        const std::string digits = address.substr(open + 1, address.size() - open - 2);
        // At most 6 digits, so that std::stoul below cannot run out of range and throw an
        // exception that is not an input error.
        if (digits.empty() || digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
            at.Fail("a component address \"Type\" or \"Type[i]\", not \"" + address + "\"");
        }
        index = std::stoul(digits);
    }
    std::vector<Component*> ofType;
    for (Component* c : declared) {
        if (c->TypeName() == type) ofType.push_back(c);
    }
    const std::string object = "\"" + obj.name() + "\"";
    if (ofType.empty()) {
        at.Fail("a component of " + object + " (" + ComponentList(declared) + "), not \"" + type + "\"");
    }
    if (!index) {
        if (ofType.size() > 1) {
            at.Fail(type + "[0] to " + type + "[" + std::to_string(ofType.size() - 1) + "]: " + object + " has " +
                    std::to_string(ofType.size()) + " of them");
        }
        return *ofType.front();
    }
    if (*index >= ofType.size()) {
        at.Fail("one of the " + std::to_string(ofType.size()) + " " + type + " components of " + object + ", from [0]");
    }
    return *ofType[*index];
}

// Changes the recorded settings, not the component itself, so values that are replaced here never
// reach the component or load their files.
void Loader::OverrideComponents(const JsonNode& override, GameObject& obj) {
    if (override.Has("components")) {
        const JsonNode comps = override["components"];
        if (!comps.IsObject()) comps.Fail("an object of component types (\"AudioSource\", \"AudioSource[1]\") and settings");
        for (const auto& [address, settings] : comps.Members()) {
            Component& c = FindComponent(obj, address, settings);
            if (!settings.IsObject()) settings.Fail("an object of settings of " + std::string(c.TypeName()));
            if (settings.Has("type")) settings["type"].Fail("settings only (an override cannot change a component's type)");
            // A reference into m_pending, good only while no component is added. AddComponents
            // runs after this loop and may move the elements.
            PendingSettings& pending = m_pending[m_pendingIndex.at(&c)];
            for (const auto& [key, value] : settings.Members()) {
                const auto& name = key; // the wasm toolchain's clang cannot capture a structured binding
                auto it = std::find_if(pending.values.begin(), pending.values.end(),
                                       [&](const SettingValue& v) { return v.key == name; });
                if (it != pending.values.end()) {
                    // The new value replaces the old one whole: a list in an override is not
                    // merged with the list in the file.
                    it->value = value;
                } else {
                    pending.values.push_back({key, value});
                }
            }
        }
    }
    // Comes last, so an index such as "AudioSource[0]" above does not count the components this
    // same override adds.
    if (override.Has("addComponents")) AddComponents(override["addComponents"], obj);
}

// Limits on local values do not bound the world values: two nested scales of 10000 give 100000000.
// The test therefore needs the finished hierarchy, and m_objects supplies the JSON entry to name
// when it fails.
void Loader::CheckWorldPlacement() const {
    for (const auto& [obj, node] : m_objects) {
        const glm::mat4& m = obj->transform().localToWorldMatrix();
        bool ok = true;
        for (int c = 0; c < 3 && ok; ++c) {
            // The first three columns of the matrix are the object's axes in the world, so their
            // lengths are the world scale per axis.
            const float size = glm::length(glm::vec3(m[c]));
            ok = std::isfinite(size) && size >= kMinScale && size <= kMaxScale;
        }
        // Column 3 of the matrix is the world position.
        for (int i = 0; i < 3 && ok; ++i) ok = std::isfinite(m[3][i]) && std::abs(m[3][i]) <= kMaxCoordinate;
        if (!ok) {
            node.Fail("an object within 10000 m of the origin and a world scale from 0.000001 to 10000 per axis "
                      "(with its parents' transforms it has neither)");
        }
    }
}

/// Writes a component's settings from its file entry and overrides; every key must be a setting.
class JsonFieldReader : public FieldVisitor {
public:
    // Made for one component and used once: Reflect calls the Field overloads with the component's
    // settings, and CheckAllUsed then looks for keys that none of them took.
    JsonFieldReader(const PendingSettings& pending, Scene& scene, Resources& resources, Loader& loader)
        : m_pending(pending), m_scene(scene), m_resources(resources), m_loader(loader) {}

    // A key that is absent leaves the value alone, so the component keeps its default. The other
    // overloads follow the same rule.
    void Field(std::string_view name, float& value) override {
        if (const JsonNode* j = Get(name)) value = j->Float();
    }
    void Field(std::string_view name, int& value) override {
        if (const JsonNode* j = Get(name)) {
            value = j->Whole(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), "a whole number");
        }
    }
    void Field(std::string_view name, bool& value) override {
        if (const JsonNode* j = Get(name)) value = j->Bool();
    }
    void Field(std::string_view name, std::string& value) override {
        if (const JsonNode* j = Get(name)) value = j->String();
    }
    void Field(std::string_view name, float& value, float min, float max) override {
        if (const JsonNode* j = Get(name)) value = static_cast<float>(j->Number(min, max));
    }
    void Field(std::string_view name, double& value, double min, double max) override {
        if (const JsonNode* j = Get(name)) value = j->Number(min, max);
    }
    // OneOf gives the index of the word, and the text stored is the entry of `words` at that
    // index.
    void Field(std::string_view name, std::string& value, std::span<const std::string_view> words) override {
        if (const JsonNode* j = Get(name)) value = std::string(words[j->OneOf(words)]);
    }
    // The setting is a whole number that selects one of `meanings`, counted from 0. Three meanings
    // off, left and both give the message "one of 0 (off), 1 (left) or 2 (both)".
    void Field(std::string_view name, int& value, std::span<const std::string_view> meanings) override {
        const JsonNode* j = Get(name);
        if (j == nullptr) return;
        std::string codes;
        for (std::size_t i = 0; i < meanings.size(); ++i) {
            if (i > 0) codes += i + 1 == meanings.size() ? " or " : ", ";
            codes += std::to_string(i) + " (" + std::string(meanings[i]) + ")";
        }
        value = j->Whole(0, static_cast<int>(meanings.size()) - 1, "one of " + codes);
    }
    void Field(std::string_view name, glm::vec3& value) override {
        if (const JsonNode* j = Get(name)) value = j->Vec3(kMaxCoordinate);
    }
    void Field(std::string_view name, glm::vec4& value) override {
        if (const JsonNode* j = Get(name)) value = j->Colour();
    }
    void Field(std::string_view name, std::vector<float>& value) override {
        const JsonNode* j = Get(name);
        if (j == nullptr) return;
        j->ExpectArray("a list of numbers");
        // The list in the file replaces the component's default list; without this the numbers
        // would be added to it. An empty list leaves the setting empty.
        value.clear();
        for (std::size_t i = 0; i < j->size(); ++i) value.push_back((*j)[i].Float());
    }
    void Field(std::string_view name, std::vector<int>& value) override {
        const JsonNode* j = Get(name);
        if (j == nullptr) return;
        j->ExpectArray("a list of whole numbers");
        value.clear();
        for (std::size_t i = 0; i < j->size(); ++i) {
            value.push_back((*j)[i].Whole(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), "a whole number"));
        }
    }
    void Field(std::string_view name, std::vector<glm::vec3>& value) override {
        const JsonNode* j = Get(name);
        if (j == nullptr) return;
        j->ExpectArray("a list of points [x, y, z]");
        value.clear();
        for (std::size_t i = 0; i < j->size(); ++i) value.push_back((*j)[i].Vec3(kMaxCoordinate));
    }
    void Field(std::string_view name, std::shared_ptr<const TextAsset>& value) override {
        const JsonNode* j = Get(name);
        if (j == nullptr) return;
        if (j->IsNull()) {
            value = nullptr;
            return;
        }
        const std::string text = j->String("a text file path");
        const std::string path = ResolveFrom(*j, text);
        // A reference to the map entry, created empty if the path is new. Filling it below is what
        // stores the text for the next component that names the same file.
        auto& cached = m_resources.texts[path];
        if (!cached) {
            if (auto problem = FileProblem(path, "a text file")) j->Fail("a readable text file (" + *problem + ")");
            std::error_code ec;
            const std::uintmax_t size = fs::file_size(path, ec);
            // From 1 MiB up the file is only opened as a test, and the asset gets its path to read
            // the content from later. If the size cannot be found, the file is read now.
            if (!ec && size >= kReadLaterBytes) {
                // Read when first used, if at all (a cached grid needs only its key).
                if (auto problem = UnreadableProblem(path)) j->Fail("a readable text file (" + *problem + ")");
                cached = std::make_shared<const TextAsset>(text, path, TextAsset::ReadLater{});
            } else {
                std::string content;
                try {
                    content = ReadFileText(path);
                } catch (const std::exception& e) {
                    j->Fail("a readable text file (" + std::string(e.what()) + ")");
                }
                cached = std::make_shared<const TextAsset>(text, std::move(content));
            }
            m_loader.NoteInput(path);
        }
        value = cached;
    }
    // Variables from the root file and its includes have been declared by now, so the name may
    // come from any of them.
    void Field(std::string_view name, Ref<FloatVariable>& value) override {
        const JsonNode* j = Get(name);
        if (j == nullptr) return;
        if (j->IsNull()) {
            value = nullptr;
            return;
        }
        const std::string variable = j->String("the name of a variable");
        FloatVariable* v = m_scene.Variable(variable);
        if (v == nullptr) j->Fail("a variable declared under \"variables\", not \"" + variable + "\"");
        value = v;
    }
    // Works for objects created after this component, since the whole tree exists before settings
    // are applied. The path goes to the scene as written, without regard to the include that holds
    // the entry.
    void Field(std::string_view name, Ref<GameObject>& value) override {
        const JsonNode* j = Get(name);
        if (j == nullptr) return;
        if (j->IsNull()) {
            value = nullptr;
            return;
        }
        const std::string path = j->String("the path of a scene object");
        GameObject* o = m_scene.FindPath(path);
        if (o == nullptr) j->Fail("the path of a scene object, not \"" + path + "\"");
        value = o;
    }
    void Field(std::string_view name, std::shared_ptr<Mesh>& value) override {
        const JsonNode* j = Get(name);
        if (j == nullptr) return;
        const std::string text = j->String(std::string(kBuiltinMeshes) + " or a mesh file path");
        // A mesh file has an extension; a plain word must be a built-in name, spelt exactly.
        if (!fs::path(text).has_extension()) {
            PrimitiveType type{};
            if (!ParsePrimitiveType(text, type)) {
                j->Fail(std::string(kBuiltinMeshes) + " or a mesh file with its extension, not \"" + text + "\"");
            }
            // The prefix keeps the key for a built-in name such as "cube" apart from the keys made
            // from file paths.
            auto& cached = m_resources.meshes["builtin:" + text];
            if (!cached) cached = Mesh::Primitive(type);
            value = cached;
            return;
        }
        const std::string path = ResolveFrom(*j, text);
        auto& cached = m_resources.meshes[path];
        if (!cached) {
            if (auto problem = FileProblem(path, "a mesh file")) j->Fail("a readable mesh file (" + *problem + ")");
            try {
                cached = LoadMeshFile(path);
            } catch (const InputError& e) {
                j->Fail("a readable mesh file (" + std::string(e.what()) + ")");
            }
            m_loader.NoteInput(path);
        }
        value = cached;
    }
    void Field(std::string_view name, std::shared_ptr<AudioClip>& value) override {
        const JsonNode* j = Get(name);
        if (j == nullptr) return;
        if (j->IsNull()) {
            value = nullptr;
            return;
        }
        constexpr const char* kGenerated = "a generated clip \"tone:<Hz>:<seconds>\" or \"silence:<seconds>\"";
        const std::string text = j->String(std::string("an audio file path or ") + kGenerated);
        const bool generated = IsGeneratedClip(text);
        if (!generated) {
            // "Tone:440:1" is not a generated clip, but its part before the colon, in lower case,
            // is "tone". It gets a message about the spelling here; otherwise it would be looked
            // up as a file and reported as missing.
            std::string head = text.substr(0, text.find(':'));
            std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
            if (text.find(':') != std::string::npos && (head == "tone" || head == "silence")) {
                j->Fail(std::string(kGenerated) + ", spelt exactly, not \"" + text + "\"");
            }
        }
        // Generated clips are keyed by their text, so two settings with the same "tone:" text
        // share one clip. They have no file to check or to note as an input.
        const std::string key = generated ? text : ResolveFrom(*j, text);
        auto& cached = m_resources.clips[key];
        if (!cached) {
            if (!generated) {
                if (auto problem = FileProblem(key, "an audio file")) j->Fail("a readable audio file (" + *problem + ")");
            }
            try {
                cached = generated ? MakeGeneratedClip(text) : AudioClip::Load(key);
            } catch (const InputError& e) {
                j->Fail(std::string("a readable audio file or ") + kGenerated + " (" + e.what() + ")");
            }
            if (!generated) m_loader.NoteInput(key);
            // Keeps the text as the scene file gives it, not the resolved path. It is set once, by
            // the entry that loads the clip first.
            cached->source = text;
        }
        value = cached;
    }
    // A name gives the material shared by the whole scene, while a colour list or an object makes
    // a new one for this setting alone. Changing a named material at run time therefore shows
    // wherever it is used.
    void Field(std::string_view name, std::shared_ptr<Material>& value) override {
        const JsonNode* j = Get(name);
        if (j == nullptr) return;
        if (j->IsString()) {
            const std::string material = j->String();
            auto it = m_resources.materials.find(material);
            if (it == m_resources.materials.end()) j->Fail("a material declared under \"materials\", not \"" + material + "\"");
            value = it->second;
        } else if (j->IsArray()) {
            value = std::make_shared<Material>();
            value->color = j->Colour();
        } else if (j->IsObject()) {
            j->OnlyKeys({"color"});
            value = std::make_shared<Material>();
            if (j->Has("color")) value->color = (*j)["color"].Colour();
        } else {
            j->Fail("a colour, a material object or the name of a shared material");
        }
    }

    /// Keys that no field took.
    void CheckAllUsed() const {
        // Reports the first key that no field asked for, together with the names the component
        // offered. It is meaningful only after Reflect, which fills both lists.
        for (const SettingValue& v : m_pending.values) {
            if (m_used.count(v.key) != 0) continue;
            std::string known;
            for (const std::string& n : m_offered) known += (known.empty() ? "" : ", ") + n;
            v.value.Fail("a setting of " + std::string(m_pending.component->TypeName()) + " (" +
                         (known.empty() ? "it has none" : known) + ") (unknown key)");
        }
    }

private:
    // Finds the entry for a setting, or null if the files give none. The name is recorded even
    // then, because the error for an unknown key lists the settings on offer. The pointer leads
    // into the pending values, which do not change during ApplySettings.
    const JsonNode* Get(std::string_view name) {
        m_offered.emplace_back(name);
        for (const SettingValue& v : m_pending.values) {
            if (v.key == name) {
                m_used.insert(v.key);
                return &v.value;
            }
        }
        return nullptr;
    }

    const PendingSettings& m_pending;
    Scene& m_scene;
    Resources& m_resources;
    Loader& m_loader;
    std::set<std::string> m_used;
    std::vector<std::string> m_offered;
};

// Writes the collected settings in the order the components were added. Resource files are loaded
// during this pass, when a setting first names them.
void Loader::ApplySettings() {
    for (const PendingSettings& p : m_pending) {
        JsonFieldReader reader(p, m_scene, resources, *this);
        p.component->Reflect(reader);
        reader.CheckAllUsed();
    }
    // A loop of its own, so that a component's hook runs only after the others have their settings
    // too and may rely on them.
    for (const PendingSettings& p : m_pending) p.component->OnSettingsApplied();
}

} // namespace

// Runs the passes in their required order: the placement check needs the whole tree, and the
// settings need the objects, variables and materials. The path is kept as given in the result,
// while the loader works with its normalised form.
LoadedScene LoadSceneFile(const std::string& path, const ComponentRegistry& registry, AudioMixer* mixer,
                          const std::string& overridesPath) {
    LoadedScene out;
    out.path = path;
    out.scene = std::make_unique<Scene>();
    out.scene->SetAudio(mixer);
    Loader loader(registry, *out.scene, out);
    // Normalised as Resolve does it, so that "./a.json" becomes "a.json" and an include leading
    // back to the root file is recognised as a cycle.
    loader.LoadRoot(fs::path(path).lexically_normal().string(),
                    overridesPath.empty() ? std::string() : fs::path(overridesPath).lexically_normal().string());
    loader.CheckWorldPlacement();
    loader.ApplySettings();
    return out;
}

// Built on the first call and kept until the program ends, so the reference may be held. The
// language makes the initialisation of a local static run once even with several threads. A
// component type must be registered here before scene files loaded with this registry can name it.
const ComponentRegistry& DefaultRegistry() {
    static const ComponentRegistry registry = [] {
        ComponentRegistry r;
        ComponentRegistry::RegisterBuiltins(r);
        RegisterExplorers(r);
        RegisterExperimentComponents(r);
        return r;
    }();
    return registry;
}

} // namespace sonotouch

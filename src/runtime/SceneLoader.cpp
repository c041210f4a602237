/*
 * Turns a scene JSON file and the files it includes into a Scene, in two passes. The first walks
 * the files depth first, creates objects and components, and puts each component's remaining JSON
 * aside. The second hands that JSON to the components through a field visitor once the whole tree
 * exists, so a setting can name an object, variable or material that stands later in the file or
 * in another include. Both passes share the scene and the resource tables. JSON values travel with
 * an origin, so that a malformed one stops the load with its file and position.
 */
#include "runtime/SceneLoader.h"

#include "experiment/ExperimentComponents.h"
#include "explorers/ExplorerRegistry.h"
#include "platform/Audio.h"
#include "platform/Collider.h"
#include "platform/ComponentRegistry.h"
#include "platform/Errors.h"
#include "platform/Fields.h"
#include "platform/MeshImport.h"
#include "platform/Renderer.h"
#include "platform/Text.h"
#include "runtime/JsonSource.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace sonotouch {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

/// Where a JSON value came from, for messages.
struct Origin {
    // The pointer is empty at the file's root and grows by one step per Child(), so the y of the
    // third object's position is "/objects/2/position/1".
    std::string file;
    std::string pointer;
    Origin Child(std::string_view key) const { return {file, pointer + "/" + std::string(key)}; }
    Origin Child(size_t index) const { return {file, pointer + "/" + std::to_string(index)}; }
    // Being noreturn, Fail() lets callers use a value straight after its check, without an else
    // branch.
    [[noreturn]] void Fail(std::string_view expected) const { throw InputError(JsonError(file, pointer, expected)); }
};

// Relative paths count from the folder of the file that names them, not from the working
// directory: "../audio/a.wav" in "scenes/main.json" gives "audio/a.wav". The clean-up works on the
// text alone, so the target need not exist, and the result doubles as a key for the caches and the
// include check.
std::string Resolve(const std::string& baseFile, const std::string& relative) {
    const fs::path p(relative);
    if (p.is_absolute()) return p.lexically_normal().string();
    return (fs::path(baseFile).parent_path() / p).lexically_normal().string();
}

float Number(const json& j, const Origin& o) {
    if (!j.is_number()) o.Fail("a number");
    const double d = j.get<double>();
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. 1e39
    // is a valid double but stops here, before a conversion that float could not represent.
    if (!(d >= -3.4e38 && d <= 3.4e38)) o.Fail("a number within single precision");
    return static_cast<float>(d);
}

glm::vec3 Vec3(const json& j, const Origin& o) {
    if (!j.is_array() || j.size() != 3) o.Fail("3 numbers");
    return {Number(j[0], o.Child(0)), Number(j[1], o.Child(1)), Number(j[2], o.Child(2))};
}

glm::vec4 Color(const json& j, const Origin& o) {
    if (!j.is_array() || (j.size() != 3 && j.size() != 4)) o.Fail("a colour of 3 or 4 numbers in [0, 1]");
    // Starts at 1 in all four parts, so a colour of 3 numbers gets alpha 1: [1, 0, 0] becomes (1,
    // 0, 0, 1).
    glm::vec4 c(1.0f);
    for (size_t i = 0; i < j.size(); ++i) c[static_cast<int>(i)] = Number(j[i], o.Child(i));
    return c;
}

glm::quat Rotation(const json& j, const Origin& o) {
    if (j.is_array() && j.size() == 4) {
        // Quaternion as [w, x, y, z].
        const glm::quat q(Number(j[0], o.Child(0)), Number(j[1], o.Child(1)), Number(j[2], o.Child(2)),
                          Number(j[3], o.Child(3)));
        // Normalizing divides by the length, so a length near zero has to be refused first. Other
        // lengths are accepted: [2, 0, 0, 0] becomes the identity [1, 0, 0, 0].
        if (glm::length(q) < 1e-6f) o.Fail("a non-zero quaternion [w, x, y, z]");
        return glm::normalize(q);
    }
    if (!j.is_array() || j.size() != 3) o.Fail("Euler angles in degrees [x, y, z] or a quaternion [w, x, y, z]");
    return EulerDegrees(Vec3(j, o));
}

// Refuses misspelt keys that would otherwise be silently ignored. Callers check first that j is an
// object, since items() on an array would yield its indices as keys.
void CheckKeys(const json& j, const Origin& o, std::initializer_list<const char*> allowed) {
    for (const auto& [key, value] : j.items()) {
        if (std::find_if(allowed.begin(), allowed.end(), [&](const char* a) { return key == a; }) == allowed.end()) {
            std::string list;
            for (const char* a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
            o.Child(key).Fail("one of the keys " + list);
        }
    }
}

/// Files and resources read once per scene.
struct Resources {
    // Texts are keyed by resolved path, so two settings that reach one file by different relative
    // paths share one asset. Meshes and clips also hold built-in or generated entries, keyed by
    // their text instead of a path. Materials are keyed by their declared name.
    std::map<std::string, std::shared_ptr<const TextAsset>> texts;
    std::map<std::string, std::shared_ptr<Mesh>> meshes;
    std::map<std::string, std::shared_ptr<AudioClip>> clips;
    std::map<std::string, std::shared_ptr<Material>> materials;
};

// One component waiting for the second pass. It owns a copy of its JSON, because the parsed
// document is gone once LoadFile() returns, and points to a component already handed to its
// object.
struct PendingSettings {
    Component* component;
    json settings;
    Origin origin;
};

// Call LoadFile() for the root first, then ApplySettings() once. Do not reuse a loader after an
// InputError: its include stack and the scene keep their half-built state.
class Loader {
public:
    Loader(const ComponentRegistry& registry, Scene& scene) : m_registry(registry), m_scene(scene) {}

    void LoadFile(const std::string& path, bool root, LoadedScene& out, GameObject* parent);
    void ApplySettings();

private:
    void LoadCommon(const json& j, const Origin& o);
    void LoadObjects(const json& list, const Origin& o, GameObject* parent, LoadedScene& out);
    void LoadObject(const json& j, const Origin& o, GameObject* parent, LoadedScene& out);

    const ComponentRegistry& m_registry;
    Scene& m_scene;
    std::vector<std::string> m_includeStack;
    std::vector<PendingSettings> m_pending;

public:
    Resources resources;
};

// Loads one file with its objects under parent, and is entered again through LoadObjects() for
// each include. The stack holds only the files still open, so a file may be included twice side by
// side but not from within itself: a.json, b.json, a.json fails at the third step. A file that
// declares variables or materials can still be loaded only once, as LoadCommon() refuses names
// already taken.
void Loader::LoadFile(const std::string& path, bool root, LoadedScene& out, GameObject* parent) {
    if (std::find(m_includeStack.begin(), m_includeStack.end(), path) != m_includeStack.end()) {
        throw InputError(path + ": included from itself (include cycle)");
    }
    m_includeStack.push_back(path);
    const json j = ReadJsonFile(path);
    const Origin o{path, ""};
    if (!j.is_object()) o.Fail("a JSON object");
    if (root) {
        CheckKeys(j, o, {"name", "description", "motion", "variables", "materials", "physics", "objects"});
        if (j.contains("name")) {
            if (!j["name"].is_string()) o.Child("name").Fail("a string");
            m_scene.name = j["name"].get<std::string>();
        } else {
            // A root file "scenes/maze.json" without a name gives the scene name "maze".
            m_scene.name = fs::path(path).stem().string();
        }
        if (j.contains("motion")) {
            if (!j["motion"].is_string()) o.Child("motion").Fail("a motion file path");
            // Only the path is kept; the motion file is not opened here, so a missing one goes
            // unnoticed at this point.
            out.motionPath = Resolve(path, j["motion"].get<std::string>());
        }
        if (j.contains("physics")) {
            const json& p = j["physics"];
            const Origin po = o.Child("physics");
            if (!p.is_object()) po.Fail("an object");
            CheckKeys(p, po, {"queriesHitTriggers"});
            if (p.contains("queriesHitTriggers")) {
                if (!p["queriesHitTriggers"].is_boolean()) po.Child("queriesHitTriggers").Fail("true or false");
                m_scene.physics().queriesHitTriggers = p["queriesHitTriggers"].get<bool>();
            }
        }
    } else {
        // Name, motion and physics belong to the whole scene, so an included file that has them is
        // refused.
        CheckKeys(j, o, {"description", "variables", "materials", "objects"});
    }
    LoadCommon(j, o);
    if (j.contains("objects")) LoadObjects(j["objects"], o.Child("objects"), parent, out);
    m_includeStack.pop_back();
}

// Runs for the root and each include alike, filling one set of variables and one set of materials
// for the whole scene. A name declared in two files is therefore an error, not an override.
void Loader::LoadCommon(const json& j, const Origin& o) {
    if (j.contains("variables")) {
        const Origin vo = o.Child("variables");
        if (!j["variables"].is_object()) vo.Fail("an object of variable names and numbers");
        for (const auto& [name, value] : j["variables"].items()) {
            if (m_scene.Variable(name) != nullptr) vo.Child(name).Fail("a variable name not declared before");
            m_scene.AddVariable(name, Number(value, vo.Child(name)));
        }
    }
    if (j.contains("materials")) {
        const Origin mo = o.Child("materials");
        if (!j["materials"].is_object()) mo.Fail("an object of material names");
        for (const auto& [name, value] : j["materials"].items()) {
            const Origin one = mo.Child(name);
            if (resources.materials.count(name) != 0) one.Fail("a material name not declared before");
            if (!value.is_object()) one.Fail("an object with \"color\"");
            CheckKeys(value, one, {"color"});
            auto m = std::make_shared<Material>();
            m->name = name;
            // Without "color" the material keeps the colour that Material starts with.
            if (value.contains("color")) m->color = Color(value["color"], one.Child("color"));
            resources.materials[name] = m;
        }
    }
}

void Loader::LoadObjects(const json& list, const Origin& o, GameObject* parent, LoadedScene& out) {
    if (!list.is_array()) o.Fail("a list of objects");
    for (size_t i = 0; i < list.size(); ++i) {
        const json& entry = list[i];
        const Origin eo = o.Child(i);
        // An include entry stands in for the objects of another file: they get this list's parent
        // and are created at this point in the order. No other key may sit beside it, so an
        // include cannot be given a position or name here.
        if (entry.is_object() && entry.contains("include")) {
            CheckKeys(entry, eo, {"include"});
            if (!entry["include"].is_string()) eo.Child("include").Fail("a scene file path");
            LoadFile(Resolve(o.file, entry["include"].get<std::string>()), false, out, parent);
        } else {
            LoadObject(entry, eo, parent, out);
        }
    }
}

// Creates the object before its components and children, since both attach to it. A failure
// part-way leaves the scene incomplete; the exception then leaves LoadSceneFile(), which destroys
// that scene.
void Loader::LoadObject(const json& j, const Origin& o, GameObject* parent, LoadedScene& out) {
    if (!j.is_object()) o.Fail("an object with a \"name\"");
    CheckKeys(j, o, {"name", "description", "position", "rotation", "scale", "active", "layer", "components", "children"});
    if (!j.contains("name") || !j["name"].is_string()) o.Child("name").Fail("a string");
    const std::string name = j["name"].get<std::string>();
    // Slashes separate the steps of an object path, so a name containing one would make paths
    // ambiguous.
    if (name.empty() || name.find('/') != std::string::npos) o.Child("name").Fail("a name without \"/\"");
    GameObject& obj = m_scene.CreateObject(name, parent);
    // Absent keys leave the identity transform: origin, no turn (w is 1) and scale 1. SetLocal()
    // runs in either case.
    glm::vec3 position(0.0f);
    glm::quat rotation(1.0f, 0.0f, 0.0f, 0.0f);
    glm::vec3 scale(1.0f);
    if (j.contains("position")) position = Vec3(j["position"], o.Child("position"));
    if (j.contains("rotation")) rotation = Rotation(j["rotation"], o.Child("rotation"));
    if (j.contains("scale")) scale = Vec3(j["scale"], o.Child("scale"));
    obj.transform().SetLocal(position, rotation, scale);
    if (j.contains("active")) {
        if (!j["active"].is_boolean()) o.Child("active").Fail("true or false");
        obj.SetActive(j["active"].get<bool>());
    }
    if (j.contains("layer")) {
        // The range is tested as long long, before narrowing to int, so 4294967296 fails instead
        // of wrapping to 0.
        if (!j["layer"].is_number_integer() || j["layer"].get<long long>() < 0 || j["layer"].get<long long>() > 31) {
            o.Child("layer").Fail("a layer number from 0 to 31");
        }
        obj.layer = j["layer"].get<int>();
    }
    if (j.contains("components")) {
        const json& list = j["components"];
        const Origin co = o.Child("components");
        if (!list.is_array()) co.Fail("a list of components");
        for (size_t i = 0; i < list.size(); ++i) {
            const Origin one = co.Child(i);
            if (!list[i].is_object() || !list[i].contains("type") || !list[i]["type"].is_string()) {
                one.Child("type").Fail("a component type name");
            }
            const std::string type = list[i]["type"].get<std::string>();
            std::unique_ptr<Component> c = m_registry.Create(type);
            // Null means the registry has no such type; the message lists the known names to help
            // with a typo.
            if (!c) {
                std::string known;
                for (const auto& n : m_registry.Names()) known += (known.empty() ? "" : ", ") + n;
                one.Child("type").Fail("a component type (" + known + "), not \"" + type + "\"");
            }
            Component& added = obj.AddComponent(std::move(c));
            // The type name has done its work by now. It has to go, or CheckAllUsed() would report
            // it as an unknown setting.
            json settings = list[i];
            settings.erase("type");
            // Entries are queued with an object's components before those of its children, and
            // ApplySettings() keeps that order.
            m_pending.push_back({&added, std::move(settings), one});
        }
    }
    if (j.contains("children")) LoadObjects(j["children"], o.Child("children"), &obj, out);
}

/// Writes a component's settings from its JSON object; every key must be a setting.
class JsonFieldReader : public FieldVisitor {
public:
    // Reflect() calls Field() with a setting's name and a reference to its value, whose type
    // selects the overload. A key missing from the JSON leaves the value as the component set it.
    // The reader keeps a reference to settings, so it must not outlive the pending entry.
    JsonFieldReader(const json& settings, const Origin& origin, Scene& scene, Resources& resources)
        : m_settings(settings), m_origin(origin), m_scene(scene), m_resources(resources) {}

    void Field(std::string_view name, float& value) override {
        if (const json* j = Get(name)) value = Number(*j, m_origin.Child(name));
    }
    void Field(std::string_view name, int& value) override {
        if (const json* j = Get(name)) {
            // The JSON library stores 2.0 as a floating-point number, so it is refused here, as is
            // 3000000000, which does not fit an int.
            if (!j->is_number_integer() || j->get<long long>() < INT32_MIN || j->get<long long>() > INT32_MAX) {
                m_origin.Child(name).Fail("a whole number");
            }
            value = j->get<int>();
        }
    }
    void Field(std::string_view name, bool& value) override {
        if (const json* j = Get(name)) {
            if (!j->is_boolean()) m_origin.Child(name).Fail("true or false");
            value = j->get<bool>();
        }
    }
    void Field(std::string_view name, std::string& value) override {
        if (const json* j = Get(name)) {
            if (!j->is_string()) m_origin.Child(name).Fail("a string");
            value = j->get<std::string>();
        }
    }
    void Field(std::string_view name, glm::vec3& value) override {
        if (const json* j = Get(name)) value = Vec3(*j, m_origin.Child(name));
    }
    void Field(std::string_view name, glm::vec4& value) override {
        if (const json* j = Get(name)) value = Color(*j, m_origin.Child(name));
    }
    void Field(std::string_view name, std::vector<float>& value) override {
        if (const json* j = Get(name)) {
            const Origin o = m_origin.Child(name);
            if (!j->is_array()) o.Fail("a list of numbers");
            // The file's list replaces the component's default list instead of adding to it; an
            // empty list leaves it empty.
            value.clear();
            for (size_t i = 0; i < j->size(); ++i) value.push_back(Number((*j)[i], o.Child(i)));
        }
    }
    void Field(std::string_view name, std::vector<int>& value) override {
        if (const json* j = Get(name)) {
            const Origin o = m_origin.Child(name);
            if (!j->is_array()) o.Fail("a list of whole numbers");
            value.clear();
            for (size_t i = 0; i < j->size(); ++i) {
                if (!(*j)[i].is_number_integer()) o.Child(i).Fail("a whole number");
                value.push_back((*j)[i].get<int>());
            }
        }
    }
    void Field(std::string_view name, std::vector<glm::vec3>& value) override {
        if (const json* j = Get(name)) {
            const Origin o = m_origin.Child(name);
            if (!j->is_array()) o.Fail("a list of points [x, y, z]");
            value.clear();
            for (size_t i = 0; i < j->size(); ++i) value.push_back(Vec3((*j)[i], o.Child(i)));
        }
    }
    void Field(std::string_view name, std::shared_ptr<const TextAsset>& value) override {
        const json* j = Get(name);
        if (j == nullptr) return;
        // An explicit null clears the reference, where an absent key would keep the default.
        if (j->is_null()) {
            value = nullptr;
            return;
        }
        if (!j->is_string()) m_origin.Child(name).Fail("a text file path");
        const std::string path = Resolve(m_origin.file, j->get<std::string>());
        // operator[] adds an empty entry on first use, and the reference lets the loaded text fill
        // it in place. After a failed read the entry stays empty.
        auto& cached = m_resources.texts[path];
        if (!cached) {
            std::string text;
            try {
                text = ReadFileText(path);
            } catch (const std::exception&) {
                m_origin.Child(name).Fail("a readable text file, not \"" + path + "\"");
            }
            // The asset carries the path as first written; a later setting that reaches the same
            // file by another spelling gets this same asset.
            cached = std::make_shared<const TextAsset>(TextAsset{j->get<std::string>(), std::move(text)});
        }
        value = cached;
    }
    void Field(std::string_view name, Ref<FloatVariable>& value) override {
        const json* j = Get(name);
        if (j == nullptr) return;
        if (j->is_null()) {
            value = nullptr;
            return;
        }
        if (!j->is_string()) m_origin.Child(name).Fail("the name of a variable");
        FloatVariable* v = m_scene.Variable(j->get<std::string>());
        if (v == nullptr) m_origin.Child(name).Fail("a variable declared under \"variables\", not \"" + j->get<std::string>() + "\"");
        value = v;
    }
    void Field(std::string_view name, Ref<GameObject>& value) override {
        const json* j = Get(name);
        if (j == nullptr) return;
        if (j->is_null()) {
            value = nullptr;
            return;
        }
        if (!j->is_string()) m_origin.Child(name).Fail("the path of a scene object");
        GameObject* o = m_scene.FindPath(j->get<std::string>());
        if (o == nullptr) m_origin.Child(name).Fail("the path of a scene object, not \"" + j->get<std::string>() + "\"");
        value = o;
    }
    void Field(std::string_view name, std::shared_ptr<Mesh>& value) override {
        const json* j = Get(name);
        if (j == nullptr) return;
        if (!j->is_string()) m_origin.Child(name).Fail("a built-in mesh (cube, sphere, cylinder, capsule) or a mesh file");
        const std::string text = j->get<std::string>();
        PrimitiveType type{};
        // Primitive names win over files: "cube" is not looked up as a file of that name. The
        // "builtin:" prefix keeps these entries apart from file paths in the shared table.
        if (ParsePrimitiveType(text, type)) {
            auto& cached = m_resources.meshes["builtin:" + text];
            if (!cached) cached = Mesh::Primitive(type);
            value = cached;
            return;
        }
        const std::string path = Resolve(m_origin.file, text);
        auto& cached = m_resources.meshes[path];
        if (!cached) cached = LoadMeshFile(path);
        value = cached;
    }
    void Field(std::string_view name, std::shared_ptr<AudioClip>& value) override {
        const json* j = Get(name);
        if (j == nullptr) return;
        if (j->is_null()) {
            value = nullptr;
            return;
        }
        if (!j->is_string()) m_origin.Child(name).Fail("an audio file path or a generated clip such as \"tone:440:0.3\"");
        const std::string text = j->get<std::string>();
        const bool generated = IsGeneratedClip(text);
        // A generated clip is described fully by its text, such as "tone:440:0.3", so the text
        // itself is the key. Resolving it like a path would give one clip a different key in each
        // folder.
        const std::string key = generated ? text : Resolve(m_origin.file, text);
        auto& cached = m_resources.clips[key];
        if (!cached) {
            try {
                cached = generated ? MakeGeneratedClip(text) : AudioClip::Load(key);
            } catch (const InputError& e) {
                m_origin.Child(name).Fail(std::string("a readable audio file or a generated clip (") + e.what() + ")");
            }
            cached->source = text;
        }
        value = cached;
    }
    // A name gives the one shared Material, so a later change of its colour shows on everything
    // that uses it. A colour list or an object makes a new Material for this setting alone.
    void Field(std::string_view name, std::shared_ptr<Material>& value) override {
        const json* j = Get(name);
        if (j == nullptr) return;
        const Origin o = m_origin.Child(name);
        if (j->is_string()) {
            auto it = m_resources.materials.find(j->get<std::string>());
            if (it == m_resources.materials.end()) o.Fail("a material declared under \"materials\", not \"" + j->get<std::string>() + "\"");
            value = it->second;
        } else if (j->is_array()) {
            value = std::make_shared<Material>();
            value->color = Color(*j, o);
        } else if (j->is_object()) {
            CheckKeys(*j, o, {"color"});
            value = std::make_shared<Material>();
            if (j->contains("color")) value->color = Color((*j)["color"], o.Child("color"));
        } else {
            o.Fail("a colour, a material object or the name of a shared material");
        }
    }

    /// Keys that no field took.
    void CheckAllUsed(std::string_view type) const {
        // Meaningful only after Reflect(), when m_used holds the keys that fields asked for and
        // Get() found. A misspelt key is left over because no field asks for it.
        for (const auto& [key, value] : m_settings.items()) {
            if (m_used.count(key) == 0) m_origin.Child(key).Fail("a setting of " + std::string(type) + " (unknown key)");
        }
    }

private:
    // Returns null for an absent key and notes a present one as used. The pointer refers into
    // m_settings and stays good as long as that JSON is unchanged.
    const json* Get(std::string_view name) {
        const std::string key(name);
        auto it = m_settings.find(key);
        if (it == m_settings.end()) return nullptr;
        m_used.insert(key);
        return &*it;
    }

    const json& m_settings;
    Origin m_origin;
    Scene& m_scene;
    Resources& m_resources;
    std::set<std::string> m_used;
};

// Uses a fresh reader per component, so used keys do not carry over from one to the next. Leftover
// keys can be checked only after Reflect() has asked for its settings.
void Loader::ApplySettings() {
    for (PendingSettings& p : m_pending) {
        JsonFieldReader reader(p.settings, p.origin, m_scene, resources);
        p.component->Reflect(reader);
        reader.CheckAllUsed(p.component->TypeName());
    }
    // A mesh collider without its own mesh takes the object's mesh filter mesh.
    for (PendingSettings& p : m_pending) {
        // Needs its own loop because a collider can be queued before the filter on its object,
        // whose mesh would then still be unset. Without a filter the collider's mesh stays null.
        if (auto* mc = dynamic_cast<MeshCollider*>(p.component); mc != nullptr && !mc->sharedMesh) {
            if (auto* filter = mc->gameObject().GetComponent<MeshFilter>()) mc->sharedMesh = filter->sharedMesh;
        }
    }
}

} // namespace

// The scene lives on the heap, so its address does not change when the result is returned. The
// path in the result stays as given, while messages use the normalized form.
LoadedScene LoadSceneFile(const std::string& path, const ComponentRegistry& registry, AudioMixer* mixer) {
    LoadedScene out;
    out.path = path;
    out.scene = std::make_unique<Scene>();
    out.scene->SetAudio(mixer);
    Loader loader(registry, *out.scene);
    // Normalized so that the root compares equal to what Resolve() yields for an include of it:
    // "scenes/./a.json" becomes "scenes/a.json".
    loader.LoadFile(fs::path(path).lexically_normal().string(), true, out, nullptr);
    loader.ApplySettings();
    return out;
}

const ComponentRegistry& DefaultRegistry() {
    // Built on the first call and shared from then on; a local static is initialized once even
    // when several threads arrive together.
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

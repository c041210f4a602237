/*
 * Writes a scene as indented JSON: its name, its variables and the tree of objects with their
 * components. DumpObject calls itself for the children and sends two visitors through each
 * component, one for settings and one for computed state. The tree is built when a
 * SceneJsonSnapshot is constructed, so Text can be called later without going back to the scene.
 * The ordered JSON type keeps keys as inserted, so the order of the statements here is the order
 * in the output.
 */
#include "runtime/SceneDump.h"

#include "platform/Audio.h"
#include "platform/Fields.h"
#include "platform/FloatVariable.h"
#include "platform/Renderer.h"
#include "platform/Scene.h"
#include "platform/Text.h"

#include <nlohmann/json.hpp>

namespace sonotouch {

using ojson = nlohmann::ordered_json;

namespace {

ojson Vec(glm::vec3 v) { return ojson::array({v.x, v.y, v.z}); }
ojson Vec(glm::vec4 v) { return ojson::array({v.x, v.y, v.z, v.w}); }

/// Reads a component's settings out into JSON.
class JsonFieldWriter : public FieldVisitor {
public:
    // Keeps a reference only, so `out` must outlive the writer. Fields arrive by mutable
    // reference, but this visitor just reads them.
    explicit JsonFieldWriter(ojson& out) : m_out(out) {}
    void Field(std::string_view name, float& v) override { Set(name, v); }
    void Field(std::string_view name, int& v) override { Set(name, v); }
    void Field(std::string_view name, bool& v) override { Set(name, v); }
    void Field(std::string_view name, std::string& v) override { Set(name, v); }
    void Field(std::string_view name, glm::vec3& v) override { Set(name, Vec(v)); }
    void Field(std::string_view name, glm::vec4& v) override { Set(name, Vec(v)); }
    void Field(std::string_view name, std::vector<float>& v) override { Set(name, v); }
    void Field(std::string_view name, std::vector<int>& v) override { Set(name, v); }
    void Field(std::string_view name, std::vector<glm::vec3>& v) override {
        // Made an array from the start, so an empty list is written as [] and not as null.
        ojson a = ojson::array();
        for (const auto& p : v) a.push_back(Vec(p));
        Set(name, a);
    }
    void Field(std::string_view name, std::shared_ptr<const TextAsset>& v) override {
        // An unset reference is written as null, so the key still shows that the field exists.
        Set(name, v ? ojson(v->name) : ojson());
    }
    void Field(std::string_view name, Ref<FloatVariable>& v) override { Set(name, v ? ojson(v->name) : ojson()); }
    // Written as a path, because references may point back up the tree and dumping their target in
    // place could go round forever.
    void Field(std::string_view name, Ref<GameObject>& v) override { Set(name, v ? ojson(v->Path()) : ojson()); }
    void Field(std::string_view name, std::shared_ptr<Mesh>& v) override {
        if (!v) {
            Set(name, ojson());
            return;
        }
        // Only the counts go out, not the vertex data itself.
        ojson m;
        m["name"] = v->name;
        m["vertices"] = v->vertices.size();
        m["triangles"] = v->triangleCount();
        Set(name, m);
    }
    void Field(std::string_view name, std::shared_ptr<AudioClip>& v) override {
        if (!v) {
            Set(name, ojson());
            return;
        }
        ojson c;
        c["name"] = v->name();
        // Left out when empty, so a missing "source" means that the clip names none.
        if (!v->source.empty()) c["source"] = v->source;
        c["samples"] = v->samples();
        c["channels"] = v->channels();
        c["frequency"] = v->frequency();
        c["streamed"] = v->isStreamed();
        Set(name, c);
    }
    void Field(std::string_view name, std::shared_ptr<Material>& v) override {
        if (!v) {
            Set(name, ojson());
            return;
        }
        ojson m;
        if (!v->name.empty()) m["name"] = v->name;
        m["color"] = Vec(v->color);
        Set(name, m);
    }

private:
    template <class T>
    void Set(std::string_view name, const T& v) {
        // Writes straight into the component's object beside "type" and "state", so a setting must
        // use neither name: it would replace the first or be replaced by the second.
        m_out[std::string(name)] = v;
    }
    ojson& m_out;
};

/// Reads a component's computed state out into JSON.
class JsonStateWriter final : public StateVisitor {
public:
    // Collected apart from the settings, so DumpObject can leave "state" out when nothing was
    // reported.
    ojson out = ojson::object();
    void State(std::string_view name, const float& v) override { Set(name, v); }
    void State(std::string_view name, const int& v) override { Set(name, v); }
    void State(std::string_view name, const bool& v) override { Set(name, v); }
    void State(std::string_view name, const std::atomic<std::int32_t>& v) override {
        // A relaxed load reads one value whole but gives no order between values, so two of them
        // may stem from different moments if another thread is writing.
        Set(name, v.load(std::memory_order_relaxed));
    }
    void State(std::string_view name, const std::atomic<float>& v) override {
        Set(name, v.load(std::memory_order_relaxed));
    }
    void State(std::string_view name, const glm::vec3& v) override { Set(name, Vec(v)); }
    void State(std::string_view name, const std::vector<float>& v) override { Set(name, v); }
    void State(std::string_view name, const std::vector<int>& v) override { Set(name, v); }
    void State(std::string_view name, const std::vector<glm::vec3>& v) override {
        ojson a = ojson::array();
        for (const auto& p : v) a.push_back(Vec(p));
        Set(name, a);
    }

private:
    template <class T>
    void Set(std::string_view name, const T& v) {
        out[std::string(name)] = v;
    }
};

ojson DumpObject(const GameObject& o) {
    ojson j;
    j["name"] = o.name();
    j["path"] = o.Path();
    // Only departures from the usual are written: no "active" means true, and no "layer" means 0.
    if (!o.activeSelf()) j["active"] = false;
    if (o.layer != 0) j["layer"] = o.layer;
    const Transform& t = o.transform();
    // nlohmann turns a braced list of pairs that begin with strings into an object. Rotations are
    // written as Euler angles in degrees; scale appears only under "local".
    j["world"] = {{"position", Vec(t.position())}, {"rotation", Vec(ToEulerDegrees(t.rotation()))}};
    j["local"] = {{"position", Vec(t.localPosition())},
                  {"rotation", Vec(ToEulerDegrees(t.localRotation()))},
                  {"scale", Vec(t.localScale())}};
    ojson comps = ojson::array();
    for (const auto& c : o.components()) {
        ojson cj;
        // Set before the visitors run, so that "type" heads the component's entry.
        cj["type"] = std::string(c->TypeName());
        JsonFieldWriter writer(cj);
        c->Reflect(writer);
        JsonStateWriter state;
        c->ReflectState(state);
        if (!state.out.empty()) cj["state"] = std::move(state.out);
        comps.push_back(std::move(cj));
    }
    if (!comps.empty()) j["components"] = std::move(comps);
    if (!o.children().empty()) {
        ojson children = ojson::array();
        // Children are nested whole, so the recursion goes as deep as the scene tree.
        for (const auto& child : o.children()) children.push_back(DumpObject(*child));
        j["children"] = std::move(children);
    }
    return j;
}

} // namespace

struct SceneJsonSnapshot::Dom {
    ojson root;
};

SceneJsonSnapshot::SceneJsonSnapshot(const Scene& scene) : m_dom(std::make_unique<Dom>()) {
    ojson& root = m_dom->root;
    root["name"] = scene.name;
    ojson vars = ojson::object();
    // Variables are keyed by name; if two share one, the later value replaces the earlier.
    for (const auto& v : scene.variables()) vars[v->name] = v->value;
    root["variables"] = std::move(vars);
    ojson objects = ojson::array();
    for (const auto& o : scene.roots()) objects.push_back(DumpObject(*o));
    root["objects"] = std::move(objects);
}

// Defaulted here, after Dom is defined, because unique_ptr needs the complete type to delete it.
SceneJsonSnapshot::~SceneJsonSnapshot() = default;

// Indents by two spaces. The library writes NaN and infinity as null and throws on a string that
// is not valid UTF-8.
std::string SceneJsonSnapshot::Text() const { return m_dom->root.dump(2) + "\n"; }

std::string DumpSceneJson(const Scene& scene) { return SceneJsonSnapshot(scene).Text(); }

} // namespace sonotouch

/*
 * Writes a scene as indented JSON text: its settings, variables and tree of objects with their
 * components. DumpSceneJson drives one JsonText, which appends straight to a string and keeps a
 * stack of open containers for commas and indentation. DumpObject recurses through the children
 * with that same writer; for a component it hands the writer to a JsonFieldWriter for the settings
 * and then to a JsonStateWriter for the computed state. The calls must nest properly, with a key
 * before each value inside an object, since the writer does not check this.
 */
#include "runtime/scene/SceneDump.h"

#include "platform/assets/Text.h"
#include "platform/audio/AudioClip.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/FloatVariable.h"
#include "platform/scene/Renderer.h"
#include "platform/scene/Scene.h"
#include "platform/scene/StateVisitor.h"
#include "runtime/output/ObjectPaths.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <map>
#include <cmath>

namespace sonotouch {

namespace {

/// JSON text written as it goes, byte for byte as nlohmann's dump(2) writes the same values
/// (two-space indent, its shortest float form, its string escapes): building the document
/// first cost more than the rest of the run's start.
class JsonText {
public:
    void BeginObject() { Open('{', true); }
    void EndObject() { Close('}'); }
    void BeginArray() { Open('[', false); }
    void EndArray() { Close(']'); }
    // Writes the separator, the indent and the key, then sets m_afterKey so that the value which
    // follows stays on the same line.
    void Key(std::string_view key) {
        Member();
        String(key);
        m_out += ": ";
        m_afterKey = true;
    }
    void Null() {
        Element();
        m_out += "null";
    }
    void Bool(bool v) {
        Element();
        m_out += v ? "true" : "false";
    }
    void Int(long long v) {
        Element();
        // 24 characters hold any 64-bit integer: the longest takes 20, sign included.
        char buf[24];
        m_out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    }
    void Unsigned(unsigned long long v) {
        Element();
        char buf[24];
        m_out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    }
    /// Floats go out as the doubles nlohmann would hold; NaN and infinities as null.
    void Float(double v) {
        // Tested before Element(), because Null() calls it too; a second call in an array would
        // write another separator.
        if (!std::isfinite(v)) {
            Null();
            return;
        }
        Element();
        // A float is widened first, so 0.1f is written as 0.10000000149011612, the shortest text
        // that reads back as that double. Whole values keep a fraction: 1 becomes 1.0. The text
        // has no terminator; the returned end marks its length.
        char buf[64];
        m_out.append(buf, nlohmann::detail::to_chars(buf, buf + sizeof buf, v));
    }
    void Text(std::string_view v) {
        Element();
        String(v);
    }
    void Vec(glm::vec3 v) {
        BeginArray();
        for (int i = 0; i < 3; ++i) Float(v[i]);
        EndArray();
    }
    void Vec(glm::vec4 v) {
        BeginArray();
        for (int i = 0; i < 4; ++i) Float(v[i]);
        EndArray();
    }
    // Moves the text out, so it is the last call on a writer, after the outermost container is
    // closed.
    std::string Take() { return std::move(m_out); }

private:
    struct Level {
        // Decides who writes the separators: Key does in an object, Element in an array.
        bool object;
        // Members or elements written so far; 0 means that no comma is due and that the closing
        // bracket stays on the opening line.
        int count;
    };
    void Open(char c, bool object) {
        // Runs before the push, because the separator and indent in front of the bracket belong to
        // the parent.
        Element();
        m_out += c;
        m_levels.push_back({object, 0});
    }
    void Close(char c) {
        const Level level = m_levels.back();
        // Popped before the indent is worked out, so the closing bracket lines up with the line
        // that opened it. An array with one element at depth 2 has that element indented by 4
        // spaces and its "]" by 2; an empty one is written as [].
        m_levels.pop_back();
        if (level.count > 0) {
            m_out += '\n';
            m_out.append(2 * m_levels.size(), ' ');
        }
        m_out += c;
    }
    void Member() {
        Level& level = m_levels.back();
        // The first entry gets a bare newline, later ones a comma before it. The indent is two
        // spaces per open container, so one must be open here.
        m_out += level.count++ > 0 ? ",\n" : "\n";
        m_out.append(2 * m_levels.size(), ' ');
    }
    /// Before a value: in an array it is the next element; after a key it is the member's value.
    void Element() {
        // The key has already written separator and indent; the flag is used up here so that it
        // covers one value. For a container this happens before its first element.
        if (m_afterKey) {
            m_afterKey = false;
            return;
        }
        // The outermost value has no level around it and so gets no separator.
        if (!m_levels.empty() && !m_levels.back().object) Member();
    }
    void String(std::string_view s) {
        bool plain = true;
        for (const char c : s) {
            // Plain char may be signed; as unsigned, bytes from 0x80 on compare as large values
            // and are told apart from control characters.
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u >= 0x80 || c == '"' || c == '\\') {
                plain = false;
                break;
            }
        }
        // Printable ASCII without a quote or backslash needs no escape and is copied directly,
        // which spares building a JSON value for it. One other character sends the whole string to
        // dump(), which throws on invalid UTF-8.
        if (plain) {
            m_out += '"';
            m_out += s;
            m_out += '"';
        } else {
            m_out += nlohmann::json(std::string(s)).dump(); // its escapes and UTF-8 checks
        }
    }

    std::string m_out;
    std::vector<Level> m_levels;
    bool m_afterKey = false;
};

/// Reads a component's settings out into JSON.
class JsonFieldWriter : public FieldVisitor {
public:
    // Keeps a reference to the writer, which must outlive it. An object must be open, since each
    // Field writes a key into it.
    explicit JsonFieldWriter(JsonText& out) : m_out(out) {}
    void Field(std::string_view name, float& v) override {
        m_out.Key(name);
        m_out.Float(v);
    }
    void Field(std::string_view name, int& v) override {
        m_out.Key(name);
        m_out.Int(v);
    }
    // The two unnamed numbers are not written out; the value alone goes into the text.
    void Field(std::string_view name, double& v, double, double) override {
        m_out.Key(name);
        m_out.Float(v);
    }
    void Field(std::string_view name, bool& v) override {
        m_out.Key(name);
        m_out.Bool(v);
    }
    void Field(std::string_view name, std::string& v) override {
        m_out.Key(name);
        m_out.Text(v);
    }
    void Field(std::string_view name, glm::vec3& v) override {
        m_out.Key(name);
        m_out.Vec(v);
    }
    void Field(std::string_view name, glm::vec4& v) override {
        m_out.Key(name);
        m_out.Vec(v);
    }
    void Field(std::string_view name, std::vector<float>& v) override {
        m_out.Key(name);
        m_out.BeginArray();
        for (float f : v) m_out.Float(f);
        m_out.EndArray();
    }
    void Field(std::string_view name, std::vector<int>& v) override {
        m_out.Key(name);
        m_out.BeginArray();
        for (int i : v) m_out.Int(i);
        m_out.EndArray();
    }
    void Field(std::string_view name, std::vector<glm::vec3>& v) override {
        m_out.Key(name);
        m_out.BeginArray();
        for (const auto& p : v) m_out.Vec(p);
        m_out.EndArray();
    }
    // Assets, variables and objects that a field refers to are written by name or path, not by
    // content; an empty reference becomes null, so the key is still there.
    void Field(std::string_view name, std::shared_ptr<const TextAsset>& v) override {
        m_out.Key(name);
        v ? m_out.Text(v->name()) : m_out.Null();
    }
    void Field(std::string_view name, Ref<FloatVariable>& v) override {
        m_out.Key(name);
        v ? m_out.Text(v->name) : m_out.Null();
    }
    void Field(std::string_view name, Ref<GameObject>& v) override {
        m_out.Key(name);
        v ? m_out.Text(v->Path()) : m_out.Null();
    }
    // A mesh is summed up by its name and two counts, which keeps the vertex data out of the text.
    void Field(std::string_view name, std::shared_ptr<Mesh>& v) override {
        m_out.Key(name);
        if (!v) {
            m_out.Null();
            return;
        }
        m_out.BeginObject();
        m_out.Key("name");
        m_out.Text(v->name);
        m_out.Key("vertices");
        m_out.Unsigned(v->vertices.size());
        m_out.Key("triangles");
        m_out.Unsigned(v->triangleCount());
        m_out.EndObject();
    }
    void Field(std::string_view name, std::shared_ptr<AudioClip>& v) override {
        m_out.Key(name);
        if (!v) {
            m_out.Null();
            return;
        }
        m_out.BeginObject();
        m_out.Key("name");
        m_out.Text(v->name());
        // Left out when empty, so a clip without a source has no such key rather than an empty
        // string.
        if (!v->source.empty()) {
            m_out.Key("source");
            m_out.Text(v->source);
        }
        m_out.Key("samples");
        m_out.Int(v->samples());
        m_out.Key("channels");
        m_out.Int(v->channels());
        m_out.Key("frequency");
        m_out.Int(v->frequency());
        m_out.Key("streamed");
        m_out.Bool(v->isStreamed());
        m_out.EndObject();
    }
    void Field(std::string_view name, std::shared_ptr<Material>& v) override {
        m_out.Key(name);
        if (!v) {
            m_out.Null();
            return;
        }
        m_out.BeginObject();
        if (!v->name.empty()) {
            m_out.Key("name");
            m_out.Text(v->name);
        }
        m_out.Key("color");
        m_out.Vec(v->color);
        m_out.EndObject();
    }

private:
    JsonText& m_out;
};

/// Reads a component's computed state out into JSON, under "state" once there is any.
class JsonStateWriter final : public StateVisitor {
public:
    explicit JsonStateWriter(JsonText& out) : m_out(out) {}
    // Closes the "state" object if Key opened it. The writer must therefore be destroyed before
    // anything else is written to the enclosing object.
    ~JsonStateWriter() override {
        if (m_open) m_out.EndObject();
    }
    JsonStateWriter(const JsonStateWriter&) = delete;
    JsonStateWriter& operator=(const JsonStateWriter&) = delete;

    void State(std::string_view name, const float& v) override {
        Key(name);
        m_out.Float(v);
    }
    void State(std::string_view name, const int& v) override {
        Key(name);
        m_out.Int(v);
    }
    void State(std::string_view name, const bool& v) override {
        Key(name);
        m_out.Bool(v);
    }
    void State(std::string_view name, const std::atomic<std::int32_t>& v) override {
        Key(name);
        // A relaxed load reads one value whole but sets no order between several, so fields that
        // another thread is changing may come from different moments.
        m_out.Int(v.load(std::memory_order_relaxed));
    }
    void State(std::string_view name, const std::atomic<float>& v) override {
        Key(name);
        m_out.Float(v.load(std::memory_order_relaxed));
    }
    void State(std::string_view name, const glm::vec3& v) override {
        Key(name);
        m_out.Vec(v);
    }
    void State(std::string_view name, const std::vector<float>& v) override {
        Key(name);
        m_out.BeginArray();
        for (float f : v) m_out.Float(f);
        m_out.EndArray();
    }
    void State(std::string_view name, const std::vector<int>& v) override {
        Key(name);
        m_out.BeginArray();
        for (int i : v) m_out.Int(i);
        m_out.EndArray();
    }
    void State(std::string_view name, const std::vector<glm::vec3>& v) override {
        Key(name);
        m_out.BeginArray();
        for (const auto& p : v) m_out.Vec(p);
        m_out.EndArray();
    }

private:
    void Key(std::string_view name) {
        // Opens "state" at the first value, so a component that reports none gets no empty object.
        // m_open then keeps later values in the same object and tells the destructor to close it.
        if (!m_open) {
            m_out.Key("state");
            m_out.BeginObject();
            m_open = true;
        }
        m_out.Key(name);
    }
    JsonText& m_out;
    bool m_open = false;
};

/// Paths as trace.csv names them: a shared path gets "#2", "#3", ... in creation order.
using PathNames = std::map<const GameObject*, std::string>;

// Writes one object and, through recursion, everything below it. `paths` must hold the whole
// subtree: at() throws std::out_of_range for an object it lacks.
void DumpObject(const GameObject& o, const PathNames& paths, JsonText& j) {
    j.BeginObject();
    j.Key("name");
    j.Text(o.name());
    j.Key("path");
    j.Text(paths.at(&o));
    // Written just for the unusual case: an object without the key "active" is active itself, and
    // one without "layer" is on layer 0.
    if (!o.activeSelf()) {
        j.Key("active");
        j.Bool(false);
    }
    if (o.layer != 0) {
        j.Key("layer");
        j.Int(o.layer);
    }
    const Transform& t = o.transform();
    // World values cover position and rotation; scale is given under "local" alone. Rotations are
    // written as Euler angles in degrees.
    j.Key("world");
    j.BeginObject();
    j.Key("position");
    j.Vec(t.position());
    j.Key("rotation");
    j.Vec(ToEulerDegrees(t.rotation()));
    j.EndObject();
    j.Key("local");
    j.BeginObject();
    j.Key("position");
    j.Vec(t.localPosition());
    j.Key("rotation");
    j.Vec(ToEulerDegrees(t.localRotation()));
    j.Key("scale");
    j.Vec(t.localScale());
    j.EndObject();
    if (!o.components().empty()) {
        j.Key("components");
        j.BeginArray();
        for (const auto& c : o.components()) {
            j.BeginObject();
            j.Key("type");
            j.Text(c->TypeName());
            // Settings land directly in the component's object, beside "type", while computed
            // values are kept apart under "state".
            JsonFieldWriter settings(j);
            c->Reflect(settings);
            {
                // The inner block ends this writer's life before EndObject, so its destructor
                // closes "state" first and the component's object is closed after it.
                JsonStateWriter state(j);
                c->ReflectState(state);
            }
            j.EndObject();
        }
        j.EndArray();
    }
    if (!o.children().empty()) {
        j.Key("children");
        j.BeginArray();
        for (const auto& child : o.children()) DumpObject(*child, paths, j);
        j.EndArray();
    }
    j.EndObject();
}

} // namespace

std::string DumpSceneJson(const Scene& scene) {
    JsonText j;
    j.BeginObject();
    j.Key("name");
    j.Text(scene.name);
    j.Key("audio");
    j.BeginObject();
    j.Key("playWhilePlaying");
    j.Text(scene.playWhilePlaying == PlayWhilePlaying::Restart ? "restart" : "continue");
    j.EndObject();
    // Written only when set, so a scene in plain scene order keeps its scene.json.
    if (!scene.scriptOrder.empty()) {
        j.Key("scriptOrder");
        j.BeginObject();
        const ScriptOrder& order = scene.scriptOrder;
        // Pairs of a key and a pointer, so the two lists are not copied. Both keys are written
        // once the order is set; a list without entries appears as [].
        for (const auto& [key, types] : {std::pair{"first", &order.first}, std::pair{"last", &order.last}}) {
            j.Key(key);
            j.BeginArray();
            for (const std::string& t : *types) j.Text(t);
            j.EndArray();
        }
        j.EndObject();
    }
    j.Key("variables");
    j.BeginObject();
    for (const auto& v : scene.variables()) {
        j.Key(v->name);
        j.Float(v->value);
    }
    j.EndObject();
    j.Key("objects");
    j.BeginArray();
    // Filled before the first DumpObject, because the names are looked up by object address during
    // the recursion.
    PathNames paths;
    for (auto& [object, name] : UniqueObjectPaths(scene)) paths.emplace(object, std::move(name));
    for (const auto& o : scene.roots()) DumpObject(*o, paths, j);
    j.EndArray();
    j.EndObject();
    std::string text = j.Take();
    // The writer ends at the closing brace, so the final newline is added here.
    text += '\n';
    return text;
}

} // namespace sonotouch

/*
 * Records chosen scene values once per frame and writes them as CSV. The constructor turns each
 * column into a cell that points straight at a live value, then writes the header. WriteRow copies
 * the raw bits into a batch, and Hand passes a full batch to Format, on the worker if there is
 * one, which makes the text and reuses each cell's last text while its value stays the same. Used
 * batches return through a spare list guarded by a mutex. The cells own nothing, so the scene's
 * objects must stay in place while rows are written, and batches must be formatted in the order
 * they were filled.
 */
#include "runtime/records/TraceWriter.h"

#include "platform/audio/AudioSource.h"
#include "platform/base/BitCast.h"
#include "platform/base/Errors.h"
#include "platform/scene/FloatVariable.h"
#include "platform/scene/Renderer.h"
#include "platform/scene/Scene.h"
#include "platform/scene/StateVisitor.h"
#include "platform/scene/TextLabel.h"
#include "runtime/output/DecimalText.h"
#include "runtime/output/ObjectPaths.h"
#include "runtime/output/OutputFile.h"
#include "runtime/output/OutputWorker.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <optional>

namespace sonotouch {

// The kind decides how WriteRow casts the source and how Format reads the stored 64 bits. Format
// takes a kind it does not test for as a float, so a new kind needs a case in WriteRow and, unless
// it holds a float, a branch in Format.
enum class TraceWriter::CellKind : std::uint8_t {
    Bool,         // const bool*
    Int,          // const int*
    Float,        // const float* (a vec3 lane too)
    AtomicInt,    // const std::atomic<std::int32_t>*
    AtomicFloat,  // const std::atomic<float>*
    FloatElement, // const std::vector<float>*, index
    IntElement,   // const std::vector<int>*, index
    Vec3Element,  // const std::vector<glm::vec3>*, index, lane
    Playing,      // const AudioSource*
    Volume,       // const AudioSource*
    Pitch,        // const AudioSource*
    Colour,       // const Renderer*, lane
    Text,         // const std::string*
};

// The source is a borrowed pointer into a component or variable. For a list it is the vector and
// not the element, because the elements can move when the vector grows.
struct TraceWriter::Cell {
    CellKind kind;
    const void* source;
    std::size_t index = 0;
    int lane = 0;
};

/// Rows of cell values: floats as their bits, ints as 32 bits, texts as an index into `texts`.
struct TraceWriter::Batch {
    // A batch is handed over when it reaches this many rows; only the last one, sent by Close, may
    // be shorter.
    static constexpr std::size_t kRows = 128;
    // Row by row without gaps: with 10 cells, cell 4 of row 3 is at 3 * 10 + 4 = 34.
    std::vector<std::uint64_t> values; // rows × cells
    std::vector<int> frames;
    std::vector<double> times;
    std::vector<std::string> texts; // reused, only the first textCount hold this batch's
    std::size_t textCount = 0;
    std::size_t rows = 0;
};

/// A cell's last text with the comma before it: numbers in a fixed buffer (at most 16 bytes,
/// "-1.23456789e-38" and its comma) that a row copies whole, texts in a string.
struct TraceWriter::CellText {
    static constexpr std::size_t kChars = 16;
    // The bits that the kept text was made from. They mean nothing until `valid` is set, since 0
    // is also a real value.
    std::uint64_t value = 0;
    bool valid = false;
    std::uint8_t length = 0;
    char chars[kChars] = {};
    std::string text;
};

namespace {

using CellKind = TraceWriter::CellKind;

// A list element past the list's end (it shrank) and a text that did not change.
constexpr std::uint64_t kAbsent = ~std::uint64_t{0};
// Neither marker can be mistaken for a value: numbers fill only the low 32 bits, and a text's
// index within a batch stays far below these two.
constexpr std::uint64_t kUnchanged = kAbsent - 1;

// Bits make the later comparison exact: 0.0 and -0.0 count as different, and a NaN that keeps its
// bits counts as unchanged, which comparing floats would not give.
std::uint64_t Bits(float v) { return BitCast<std::uint32_t>(v); }
// The step through 32 unsigned bits matters. Widened directly, -1 would have all 64 bits set and
// equal kAbsent; this way it is 0xFFFFFFFF.
std::uint64_t Bits(std::int32_t v) { return static_cast<std::uint32_t>(v); }

/// A component's computed state by name, as its ReflectState shows it.
struct StateRef {
    // The pointer beside it has lost its type, so this tag must name exactly what it points at:
    // the casts in ListSize and CellsOf rely on it.
    enum class Type { Float, Int, Bool, AtomicInt, AtomicFloat, Vec3, FloatList, IntList, Vec3List } type;
    const void* value;
};

const char* TypeText(StateRef::Type t) {
    switch (t) {
    case StateRef::Type::Float:
    case StateRef::Type::AtomicFloat: return "a number";
    case StateRef::Type::Int:
    case StateRef::Type::AtomicInt: return "a whole number";
    case StateRef::Type::Bool: return "a flag";
    case StateRef::Type::Vec3: return "a vec3";
    default: return "a list";
    }
}

// Keeps the address of each value it is shown, and later rows read through that address. A
// ReflectState must therefore pass its component's own members, not temporaries.
class StateCollector final : public StateVisitor {
public:
    std::vector<std::pair<std::string, StateRef>> fields;
    void State(std::string_view name, const float& v) override { Add(name, StateRef::Type::Float, &v); }
    void State(std::string_view name, const int& v) override { Add(name, StateRef::Type::Int, &v); }
    void State(std::string_view name, const bool& v) override { Add(name, StateRef::Type::Bool, &v); }
    void State(std::string_view name, const std::atomic<std::int32_t>& v) override { Add(name, StateRef::Type::AtomicInt, &v); }
    void State(std::string_view name, const std::atomic<float>& v) override { Add(name, StateRef::Type::AtomicFloat, &v); }
    void State(std::string_view name, const glm::vec3& v) override { Add(name, StateRef::Type::Vec3, &v); }
    void State(std::string_view name, const std::vector<float>& v) override { Add(name, StateRef::Type::FloatList, &v); }
    void State(std::string_view name, const std::vector<int>& v) override { Add(name, StateRef::Type::IntList, &v); }
    void State(std::string_view name, const std::vector<glm::vec3>& v) override { Add(name, StateRef::Type::Vec3List, &v); }

private:
    void Add(std::string_view name, StateRef::Type t, const void* p) { fields.emplace_back(std::string(name), StateRef{t, p}); }
};

// Gives 0 for a state that is not a list, so callers have to check the type first to tell that
// from an empty list.
std::size_t ListSize(const StateRef& s) {
    switch (s.type) {
    case StateRef::Type::FloatList: return static_cast<const std::vector<float>*>(s.value)->size();
    case StateRef::Type::IntList: return static_cast<const std::vector<int>*>(s.value)->size();
    case StateRef::Type::Vec3List: return static_cast<const std::vector<glm::vec3>*>(s.value)->size();
    default: return 0;
    }
}

std::string JoinNames(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

[[noreturn]] void FailRequest(const LoadedScene::TraceRequest& request, const std::string& what) {
    throw InputError(request.origin + ": \"" + request.column + "\": " + what);
}

// The pointer leads into `state.fields`, so it holds only while the collector lives and gains no
// more fields.
const StateRef* FindState(const StateCollector& state, const std::string& name) {
    for (const auto& [n, ref] : state.fields) {
        if (n == name) return &ref;
    }
    return nullptr;
}

/// The object whose path, with a ".", begins the column: the longest, as names may hold dots.
std::pair<const GameObject*, std::string> ObjectOf(const LoadedScene::TraceRequest& request,
                                                   const std::vector<std::pair<const GameObject*, std::string>>& objects) {
    const std::string& column = request.column;
    const GameObject* object = nullptr;
    std::string objectPath;
    for (const auto& [o, path] : objects) {
        // The size test leaves at least one character after the dot and keeps column[path.size()]
        // in range. With objects "Lamp" and "Lamp.2", the column "Lamp.2.Light.level" fits both,
        // and the longer path wins. Comparing whole prefixes up to a dot stops "Lam" from
        // matching.
        if (column.size() > path.size() + 1 && column.compare(0, path.size(), path) == 0 && column[path.size()] == '.' &&
            path.size() > objectPath.size()) {
            object = o;
            objectPath = path;
        }
    }
    if (object == nullptr) {
        FailRequest(request, "expected <object path>.<Component type>.<field>, and no object of the scene has a path that begins it");
    }
    return {object, objectPath};
}

/// The first component of type `type` on the object.
Component& ComponentOf(const LoadedScene::TraceRequest& request, const GameObject& object, const std::string& objectPath,
                       const std::string& type) {
    Component* component = nullptr;
    std::vector<std::string> types;
    for (const auto& c : object.components()) {
        // The loop goes on after a match only to gather names for the message; a second component
        // of the same type is never chosen.
        types.emplace_back(c->TypeName());
        if (component == nullptr && c->TypeName() == type) component = c.get();
    }
    if (component == nullptr) {
        FailRequest(request, "expected a component type of \"" + objectPath + "\" (" + JoinNames(types) + "), not \"" + type + "\"");
    }
    return *component;
}

/// A field as a column names it: the state's name, then an optional [index], then an optional
/// .x/.y/.z.
struct FieldName {
    std::string name;
    std::optional<std::size_t> index;
    // 0, 1 or 2 for x, y or z, and -1 when the column names no part.
    int lane = -1;
};

// Splits the text only; whether the state allows an index or a part is left to TraceableState.
// "points[2].y" gives the name "points", index 2 and lane 1, "offset.x" gives "offset" and lane 0,
// and "level" stays as it is.
FieldName ParseFieldName(const LoadedScene::TraceRequest& request, const std::string& wanted, const StateCollector& state) {
    FieldName f{wanted, std::nullopt, -1};
    auto laneOf = [](std::string_view suffix) { return suffix == ".x" ? 0 : suffix == ".y" ? 1 : suffix == ".z" ? 2 : -1; };
    // A state may carry brackets in its own name ("pitch_trigger[0]" for an array of atomics).
    if (const std::size_t open = wanted.find('['); open != std::string::npos && FindState(state, wanted) == nullptr) {
        const std::size_t close = wanted.find(']', open);
        f.name = wanted.substr(0, open);
        const std::string digits = close == std::string::npos ? "" : wanted.substr(open + 1, close - open - 1);
        std::size_t i = 0;
        // An unsigned from_chars takes no sign and no space, so "[-1]" and "[ 2]" fail. The end
        // test turns down "[2a]", the error code a number too large for size_t, and a missing
        // bracket arrives here as no digits at all.
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), i);
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
            FailRequest(request, "expected a list element as <field>[<index from 0>]");
        }
        f.index = i;
        const std::string after = wanted.substr(close + 1);
        if (!after.empty()) {
            f.lane = laneOf(after);
            if (f.lane < 0) FailRequest(request, "expected .x, .y or .z after \"" + wanted.substr(0, close + 1) + "\", not \"" + after + "\"");
        }
    } else if (wanted.size() > 2 && laneOf(std::string_view(wanted).substr(wanted.size() - 2)) >= 0 &&
               FindState(state, wanted) == nullptr) {
        // Reached only if no state has the full name, so a state whose own name ends in ".x" is
        // found whole.
        f.lane = laneOf(std::string_view(wanted).substr(wanted.size() - 2));
        f.name = wanted.substr(0, wanted.size() - 2);
    }
    return f;
}

/// The state the field names, when a trace can hold it as asked.
const StateRef& TraceableState(const LoadedScene::TraceRequest& request, const std::string& type, const StateCollector& state,
                               const FieldName& f) {
    // From here on the state is known to exist. The checks below then make sure that its type, the
    // index and the lane fit together, so CellsOf need not test them again.
    const StateRef* ref = FindState(state, f.name);
    if (ref == nullptr) {
        std::vector<std::string> names;
        for (const auto& [n, r] : state.fields) names.push_back(n);
        FailRequest(request, "expected a state of " + type + " (" + JoinNames(names) + "), not \"" + f.name + "\"");
    }
    using T = StateRef::Type;
    if (ref->type == T::AtomicInt) {
        // The mixer thread runs ahead of the frames: what it has counted when a row is taken
        // depends on timing, and a trace must give the same bytes for the same inputs.
        FailRequest(request, "\"" + f.name + "\" is advanced by the audio thread, so its value at a frame is not defined; "
                             "scene.json shows it at scene start");
    }
    const bool isList = ref->type == T::FloatList || ref->type == T::IntList || ref->type == T::Vec3List;
    if (f.index && !isList) FailRequest(request, "\"" + f.name + "\" is " + TypeText(ref->type) + ", not a list");
    if (!f.index && isList) FailRequest(request, "\"" + f.name + "\" is a list: name an element, as \"" + f.name + "[0]\"");
    // This holds for the moment of the call only. A list that shrinks later is caught in WriteRow,
    // which leaves the cell empty.
    if (f.index && *f.index >= ListSize(*ref)) {
        FailRequest(request, "index " + std::to_string(*f.index) + " is outside \"" + f.name + "\", which holds " +
                                 std::to_string(ListSize(*ref)) + " values at scene start");
    }
    const bool isVec3 = ref->type == T::Vec3 || ref->type == T::Vec3List;
    if (f.lane >= 0 && !isVec3) {
        FailRequest(request, "\".x\", \".y\" and \".z\" name parts of a vec3, and \"" + f.name + "\" is " + TypeText(ref->type));
    }
    return *ref;
}

/// The cells of column `column` reading `ref` (three for a whole vec3).
std::vector<std::pair<std::string, TraceWriter::Cell>> CellsOf(const std::string& column, const StateRef& ref, const FieldName& f) {
    using T = StateRef::Type;
    std::vector<std::pair<std::string, TraceWriter::Cell>> cells;
    auto add = [&](const std::string& suffix, CellKind kind, const void* p, int l) {
        cells.push_back({column + suffix, TraceWriter::Cell{kind, p, f.index.value_or(0), l}});
    };
    static const char* const kLanes[] = {".x", ".y", ".z"};
    switch (ref.type) {
    case T::Float: add("", CellKind::Float, ref.value, 0); break;
    case T::Int: add("", CellKind::Int, ref.value, 0); break;
    case T::Bool: add("", CellKind::Bool, ref.value, 0); break;
    case T::AtomicInt: add("", CellKind::AtomicInt, ref.value, 0); break;
    case T::AtomicFloat: add("", CellKind::AtomicFloat, ref.value, 0); break;
    case T::FloatList: add("", CellKind::FloatElement, ref.value, 0); break;
    case T::IntList: add("", CellKind::IntElement, ref.value, 0); break;
    case T::Vec3:
    case T::Vec3List: {
        const auto* v = static_cast<const glm::vec3*>(ref.value);
        for (int l = 0; l < 3; ++l) {
            if (f.lane >= 0 && l != f.lane) continue;
            // A column that names a part already ends in it and gets no suffix. "A.T.pos" gives
            // three cells ending in .x, .y and .z, while "A.T.pos.y" gives one cell under that
            // very name.
            const std::string suffix = f.lane >= 0 ? "" : kLanes[l];
            if (ref.type == T::Vec3) {
                // A part of a single vec3 is an ordinary float at a fixed address, so it joins the
                // plain floats in WriteRow's fast loop.
                add(suffix, CellKind::Float, &(*v)[l], 0);
            } else {
                add(suffix, CellKind::Vec3Element, ref.value, l);
            }
        }
        break;
    }
    }
    return cells;
}

/// Resolves one requested column into its cells: the object, its component, the state field.
std::vector<std::pair<std::string, TraceWriter::Cell>> Resolve(
    const LoadedScene::TraceRequest& request, const std::vector<std::pair<const GameObject*, std::string>>& objects) {
    const auto [object, objectPath] = ObjectOf(request, objects);
    // In range, because ObjectOf accepts a path only if a dot and at least one more character
    // follow it.
    const std::string rest = request.column.substr(objectPath.size() + 1);
    const std::size_t dot = rest.find('.');
    const std::string type = rest.substr(0, dot);
    Component& component = ComponentOf(request, *object, objectPath, type);
    if (dot == std::string::npos || dot + 1 == rest.size()) FailRequest(request, "expected a field after the component type");
    // The collector goes away on return, but the cells copy the addresses out of it, and those
    // point into the component.
    StateCollector state;
    component.ReflectState(state);
    if (state.fields.empty()) FailRequest(request, type + " has no computed state to trace");
    const FieldName field = ParseFieldName(request, rest.substr(dot + 1), state);
    return CellsOf(request.column, TraceableState(request, type, state, field), field);
}

} // namespace

// Text without a comma, quote or line break is returned unchanged. Otherwise it is wrapped in
// quotes and inner quotes are doubled: a,"b" becomes "a,""b""".
std::string CsvQuote(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

TraceWriter::TraceWriter(const std::string& path, Scene& scene, const std::vector<LoadedScene::TraceRequest>& requests,
                         OutputWorker* worker)
    : m_worker(worker) {
    // These two have no cell, so the name of m_cells[i] is m_names[i + 2]. Format writes both
    // values itself at the start of a row.
    m_names = {"frame", "time"};
    auto add = [&](std::string name, Cell cell) {
        m_names.push_back(std::move(name));
        m_cells.push_back(cell);
    };
    const auto objects = UniqueObjectPaths(scene);
    for (const auto& [object, name] : objects) {
        for (const auto& c : object->components()) {
            if (auto* s = dynamic_cast<AudioSource*>(c.get())) {
                // Playing, volume and pitch must stay next to each other in this order: the
                // grouping below checks it, and WriteRow fills all three from the first one's
                // index.
                add(name + ".playing", {CellKind::Playing, s});
                add(name + ".volume", {CellKind::Volume, s});
                add(name + ".pitch", {CellKind::Pitch, s});
                add(name + ".starts", {CellKind::Int, &s->startsThisFrame});
                m_startCounts.push_back(s);
            } else if (auto* r = dynamic_cast<Renderer*>(c.get())) {
                const char* channels[] = {".r", ".g", ".b", ".a"};
                // The lanes run from 0 to 3 in neighbouring cells, which lets WriteRow store a
                // colour from one start index.
                for (int i = 0; i < 4; ++i) add(name + channels[i], {CellKind::Colour, r, 0, i});
                add(name + ".enabled", {CellKind::Bool, &r->enabled});
            } else if (auto* t = dynamic_cast<TextLabel*>(c.get())) {
                add(name + ".text", {CellKind::Text, &t->text});
            }
        }
    }
    for (const auto& v : scene.variables()) add("var." + v->name, {CellKind::Float, &v->value});
    // Requested names are compared with each other only, not with the built-in columns before this
    // point. Asking for both "A.T.pos" and "A.T.pos.y" fails here, since the first already brings
    // the second.
    const std::size_t builtIn = m_names.size();
    for (const LoadedScene::TraceRequest& request : requests) {
        for (auto& [name, cell] : Resolve(request, objects)) {
            if (std::find(m_names.begin() + static_cast<long>(builtIn), m_names.end(), name) != m_names.end()) {
                throw InputError(request.origin + ": \"" + name + "\": traced twice");
            }
            add(std::move(name), cell);
        }
    }
    // Sorts the cells by how they are read, so WriteRow can run one loop for each common type
    // without a switch. Each entry keeps its cell's index, so the columns stay in their order
    // whichever loop fills them.
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        const Cell& c = m_cells[i];
        switch (c.kind) {
        case CellKind::Float: m_floats.push_back({static_cast<const float*>(c.source), i}); break;
        case CellKind::Int: m_ints.push_back({static_cast<const int*>(c.source), i}); break;
        case CellKind::Bool: m_bools.push_back({static_cast<const bool*>(c.source), i}); break;
        case CellKind::Playing:
            if (i + 2 >= m_cells.size() || m_cells[i + 1].kind != CellKind::Volume || m_cells[i + 2].kind != CellKind::Pitch) {
                throw std::logic_error("TraceWriter::TraceWriter(): a source's playing column without its volume and pitch");
            }
            m_playing.push_back({static_cast<const AudioSource*>(c.source), i});
            // Steps over volume and pitch, which the entry just added covers; with the loop's own
            // step the next cell is the one after pitch.
            i += 2;
            break;
        case CellKind::Colour:
            if (c.lane != 0 || i + 3 >= m_cells.size() || m_cells[i + 3].kind != CellKind::Colour || m_cells[i + 3].lane != 3) {
                throw std::logic_error("TraceWriter::TraceWriter(): a colour column without its four channels");
            }
            m_colours.push_back({static_cast<const Renderer*>(c.source), i});
            i += 3;
            break;
        default: m_others.push_back(i); break;
        }
    }
    // One entry per cell, kept from batch to batch. WriteRow uses m_lastText and Format uses
    // m_texts, so neither touches the other's when a worker does the formatting.
    m_texts.resize(m_cells.size());
    m_lastText.resize(m_cells.size());

    // Made only once every request has been resolved, so a wrong column throws before there is an
    // output file object.
    m_file = std::make_unique<OutputFile>(path);
    std::string header;
    for (size_t i = 0; i < m_names.size(); ++i) {
        if (i > 0) header += ',';
        header += CsvQuote(m_names[i]);
    }
    header += '\n';
    m_file->Write(header);
    m_batch = std::make_unique<Batch>();
}

TraceWriter::~TraceWriter() {
    // After an explicit Close there is nothing left to do, even if that Close threw, as it sets
    // the flag first.
    if (m_closed) return;
    try {
        Close();
    } catch (...) {
        // Close reports failures; a destructor cannot.
    }
}

bool TraceWriter::failed() const { return m_file->failed(); }
const std::string& TraceWriter::error() const { return m_file->error(); }

void TraceWriter::WriteRow(int frame, double time) {
    if (m_closed) throw std::logic_error("TraceWriter::WriteRow(): the trace is closed");
    Batch& b = *m_batch;
    const std::size_t n = m_cells.size();
    // The pointer below must be taken after this call, which may move the data. A reused batch
    // keeps its capacity, so growing row by row rarely allocates.
    b.values.resize((b.rows + 1) * n);
    std::uint64_t* out = b.values.data() + b.rows * n;
    for (const Plain<float>& c : m_floats) out[c.index] = Bits(*c.source);
    for (const Plain<int>& c : m_ints) out[c.index] = Bits(static_cast<std::int32_t>(*c.source));
    for (const Plain<bool>& c : m_bools) out[c.index] = *c.source ? 1 : 0;
    for (const Plain<AudioSource>& c : m_playing) {
        out[c.index] = c.source->isPlaying() ? 1 : 0;
        out[c.index + 1] = Bits(c.source->volume());
        out[c.index + 2] = Bits(c.source->pitch());
    }
    for (const Colour& c : m_colours) {
        const Material* m = c.source->material.get();
        // A renderer without a material is recorded as four zeros, so its columns are never empty.
        for (int lane = 0; lane < 4; ++lane) out[c.index + static_cast<std::size_t>(lane)] = Bits(m != nullptr ? m->color[lane] : 0.0f);
    }
    for (const std::size_t i : m_others) {
        const Cell& c = m_cells[i];
        std::uint64_t v = 0;
        switch (c.kind) {
        case CellKind::Bool:
        case CellKind::Int:
        case CellKind::Float:
        case CellKind::Playing:
        case CellKind::Volume:
        case CellKind::Pitch:
        case CellKind::Colour: throw std::logic_error("TraceWriter::WriteRow(): a cell of the tight loops among the others");
        case CellKind::AtomicInt:
            // Relaxed order is enough, since only this one value is read and no other data depends
            // on it.
            v = Bits(static_cast<const std::atomic<std::int32_t>*>(c.source)->load(std::memory_order_relaxed));
            break;
        case CellKind::AtomicFloat:
            v = Bits(static_cast<const std::atomic<float>*>(c.source)->load(std::memory_order_relaxed));
            break;
        case CellKind::FloatElement: {
            const auto& list = *static_cast<const std::vector<float>*>(c.source);
            // The list may have shrunk since the columns were resolved, so the index is tested
            // again on each row.
            v = c.index < list.size() ? Bits(list[c.index]) : kAbsent;
            break;
        }
        case CellKind::IntElement: {
            const auto& list = *static_cast<const std::vector<int>*>(c.source);
            v = c.index < list.size() ? Bits(static_cast<std::int32_t>(list[c.index])) : kAbsent;
            break;
        }
        case CellKind::Vec3Element: {
            const auto& list = *static_cast<const std::vector<glm::vec3>*>(c.source);
            v = c.index < list.size() ? Bits(list[c.index][c.lane]) : kAbsent;
            break;
        }
        case CellKind::Text: {
            const auto& text = *static_cast<const std::string*>(c.source);
            // The first row must store every text. Before it m_lastText holds empty strings, so an
            // empty label would look unchanged, and Format would have no kept text, not even the
            // comma, to write for it.
            if (m_textPrimed && text == m_lastText[i]) {
                v = kUnchanged;
            } else {
                m_lastText[i] = text;
                // Strings from earlier use of the batch are assigned over and keep their memory.
                // The cell stores the index: the third changed text in a batch gets 2.
                if (b.texts.size() <= b.textCount) b.texts.resize(b.textCount + 1);
                b.texts[b.textCount] = text;
                v = b.textCount++;
            }
            break;
        }
        }
        out[i] = v;
    }
    m_textPrimed = true;
    b.frames.push_back(frame);
    b.times.push_back(time);
    ++b.rows;
    // Reset after the values were copied, so the "starts" column counts the starts since the
    // previous row. Writing a row therefore changes the scene's sources.
    for (AudioSource* s : m_startCounts) s->startsThisFrame = 0;
    if (b.rows >= Batch::kRows) Hand();
}

void TraceWriter::Format(const Batch& b) {
    // Rows are written into a buffer kept at its largest size (the batch's text), each cell
    // as a copy of its kept text: a row is mostly cells that did not change.
    std::string& out = m_rowsText;
    std::size_t used = 0;
    auto room = [&](std::size_t need) {
        // Growing can move the buffer, so the position is worked out afresh from `used` on each
        // call and must not be kept. Taking at least double the size keeps the number of copies
        // low over a long batch.
        if (out.size() < used + need) out.resize(std::max(2 * out.size(), used + need));
        return out.data() + used;
    };
    auto put = [&](std::string_view text) {
        std::memcpy(room(text.size()), text.data(), text.size());
        used += text.size();
    };
    std::string& number = m_numberText;
    // Collects the offset just past each row's newline, so the file is given the places where the
    // text can be split between rows.
    m_rowEnds.clear();
    const std::size_t n = m_cells.size();
    for (std::size_t row = 0; row < b.rows; ++row) {
        number.clear();
        AppendInt(number, b.frames[row]);
        number += ',';
        AppendNineDigits(number, static_cast<float>(b.times[row]));
        put(number);
        const std::uint64_t* values = b.values.data() + row * n;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t v = values[i];
            CellText& cache = m_texts[i];
            const CellKind kind = m_cells[i].kind;
            if (kind == CellKind::Text) {
                // An unchanged text stands for the one last seen in this cell, perhaps in an
                // earlier batch. This is why batches may be neither formatted out of order nor
                // skipped.
                if (v != kUnchanged) {
                    cache.text.assign(1, ',');
                    cache.text += CsvQuote(b.texts[static_cast<std::size_t>(v)]);
                }
                put(cache.text);
                continue;
            }
            // Compares bits, not numbers. A list element that stays absent also matches, and its
            // kept text is the comma alone.
            if (!cache.valid || cache.value != v) {
                number.assign(1, ',');
                if (v == kAbsent) {
                    // a list that shrank: an empty cell
                } else if (kind == CellKind::Bool || kind == CellKind::Playing) {
                    number.push_back(v != 0 ? '1' : '0');
                } else if (kind == CellKind::Int || kind == CellKind::AtomicInt || kind == CellKind::IntElement) {
                    AppendInt(number, static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
                } else {
                    AppendNineDigits(number, BitCast<float>(static_cast<std::uint32_t>(v)));
                }
                // Guards the copy into the fixed 16 characters, comma included, that follows.
                if (number.size() > CellText::kChars) throw std::logic_error("TraceWriter::Format(): a number's text is too long");
                std::memcpy(cache.chars, number.data(), number.size());
                cache.length = static_cast<std::uint8_t>(number.size());
                cache.value = v;
                cache.valid = true;
            }
            // Room for all 16 bytes is needed even if the text is shorter. For ",0.5" the position
            // moves on by 4, and the next cell or the newline overwrites the 12 bytes left over.
            std::memcpy(room(CellText::kChars), cache.chars, CellText::kChars); // whole: one store
            used += cache.length;
        }
        *room(1) = '\n';
        ++used;
        m_rowEnds.push_back(used);
    }
    // Only the first `used` bytes go out; what lies behind them is left from longer batches or
    // from the fixed-size copies.
    m_file->WritePieces(std::string_view(out.data(), used), m_rowEnds);
}

void TraceWriter::Hand() {
    std::unique_ptr<Batch> full = std::move(m_batch);
    {
        std::lock_guard lock(m_spareMutex);
        // The lock is needed because a finished batch is put back by the worker's thread while
        // this one may be taking another.
        if (!m_spare.empty()) {
            m_batch = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    // With no spare, as at the start or while the worker is behind, a new batch is made and the
    // frame does not wait for one to come back.
    if (!m_batch) m_batch = std::make_unique<Batch>();
    // Makes a batch ready for use again. Values and texts keep their old contents and memory,
    // because WriteRow overwrites each cell of a row and reads only texts below textCount. The
    // lock covers just the push.
    auto recycle = [this](std::unique_ptr<Batch> b) {
        b->rows = 0;
        b->textCount = 0;
        b->frames.clear();
        b->times.clear();
        std::lock_guard lock(m_spareMutex);
        m_spare.push_back(std::move(b));
    };
    // Without a worker the text is made on the caller's thread, so the WriteRow that fills the
    // batch takes longer than the others.
    if (m_worker == nullptr) {
        Format(*full);
        recycle(std::move(full));
        return;
    }
    // std::function needs a copyable task: the batch rides in a shared_ptr.
    auto shared = std::make_shared<std::unique_ptr<Batch>>(std::move(full));
    // The task uses this writer's buffers and file, so the writer must outlive it; Close waits for
    // that. Format's kept texts have no lock, so two of these tasks must not run at the same time.
    m_worker->Submit([this, shared, recycle] {
        Format(**shared);
        recycle(std::move(*shared));
    });
}

void TraceWriter::Close() {
    if (m_closed) return;
    // Set before the work, so a failure below is reported once and the destructor does not try
    // again. It also makes any later WriteRow throw.
    m_closed = true;
    // Sends the rows of an unfinished batch. The order matters: this has to be submitted before
    // the wait, and the wait has to end before the file is closed, or the last rows would be lost.
    if (m_batch && m_batch->rows > 0) Hand();
    if (m_worker != nullptr) m_worker->Wait();
    m_file->Close();
}

} // namespace sonotouch

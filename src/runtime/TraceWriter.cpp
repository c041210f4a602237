/*
 * Writes a CSV table of a running scene, one line per frame. The constructor walks the scene once,
 * fixes the column names and builds one small function per column that appends the current value;
 * WriteRow() then just calls these functions in order. They hold plain pointers to components and
 * variables, so these must stay alive as long as rows are written.
 */
#include "runtime/TraceWriter.h"

#include "platform/Audio.h"
#include "platform/Errors.h"
#include "platform/FloatVariable.h"
#include "platform/Renderer.h"
#include "platform/Scene.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <map>

namespace sonotouch {

namespace {

/// "%.9g": nine significant digits read back to the same float.
std::size_t FormatNine(char* out, std::size_t size, float v) {
    // snprintf returns the length the full text would need, so it is capped at what fits; an error
    // gives length 0. 0.1f comes out as "0.100000001".
    const int n = std::snprintf(out, size, "%.9g", static_cast<double>(v));
    return n > 0 ? std::min(static_cast<std::size_t>(n), size - 1) : 0;
}

/// Most traced values stay the same from frame to frame: reuse the last text.
struct FloatCell {
    std::uint32_t bits = 0;
    bool valid = false;
    char text[32] = {};
    std::size_t length = 0;
    void Append(std::string& out, float v) {
        std::uint32_t b = 0;
        std::memcpy(&b, &v, sizeof b);
        // Comparing bits instead of values lets an unchanged NaN reuse its text and keeps 0 and -0
        // apart. The valid flag forces formatting the first time, when bits is 0 and would match a
        // value of 0.
        if (!valid || b != bits) {
            length = FormatNine(text, sizeof text, v);
            bits = b;
            valid = true;
        }
        out.append(text, length);
    }
};

void AppendInt(std::string& out, long long v) {
    // The longest long long takes 20 characters with its sign. to_chars writes no terminator, so
    // r.ptr marks the end.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

} // namespace

std::string CsvQuote(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        // An inner quote is doubled: a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::vector<std::pair<const GameObject*, std::string>> UniqueObjectPaths(const Scene& scene) {
    std::vector<std::pair<const GameObject*, std::string>> out;
    std::vector<const GameObject*> objects;
    scene.ForEachObject([&](GameObject& o) { objects.push_back(&o); });
    // Suffixes follow creation order, whatever the tree order.
    std::vector<const GameObject*> byCreation = objects;
    std::sort(byCreation.begin(), byCreation.end(), [](auto* a, auto* b) { return a->id() < b->id(); });
    // Counts how often a path has come up. If objects with ids 7 and 3 share "Room/Box", id 3
    // keeps the plain path and id 7 gets "Room/Box#2", while the result stays in tree order.
    std::map<std::string, int> seen;
    std::map<const GameObject*, std::string> names;
    for (const GameObject* o : byCreation) {
        const std::string path = o->Path();
        const int n = ++seen[path];
        names[o] = n == 1 ? path : path + "#" + std::to_string(n);
    }
    for (const GameObject* o : objects) out.emplace_back(o, names[o]);
    return out;
}

TraceWriter::TraceWriter(const std::string& path, Scene& scene) {
    // Binary mode keeps each line end a single "\n" on Windows too.
    m_file = std::fopen(path.c_str(), "wb");
    if (m_file == nullptr) throw InputError(path + ": cannot write file");
    // WriteRow() writes these two columns itself. Each further name needs exactly one entry in
    // m_cells, added in the same order, or values land under the wrong heading.
    m_names = {"frame", "time"};
    for (const auto& [object, name] : UniqueObjectPaths(scene)) {
        for (const auto& c : object->components()) {
            if (auto* s = dynamic_cast<AudioSource*>(c.get())) {
                m_names.push_back(name + ".playing");
                m_cells.emplace_back([s](std::string& o) { o += s->isPlaying() ? '1' : '0'; });
                m_names.push_back(name + ".volume");
                // The lambda is mutable because it owns the column's text cache.
                m_cells.emplace_back([s, c = FloatCell{}](std::string& o) mutable { c.Append(o, s->volume()); });
                m_names.push_back(name + ".pitch");
                m_cells.emplace_back([s, c = FloatCell{}](std::string& o) mutable { c.Append(o, s->pitch()); });
                m_names.push_back(name + ".starts");
                m_cells.emplace_back([s](std::string& o) { AppendInt(o, s->startsThisFrame); });
                // Cleared only after the row is out, so the next row counts the starts since this
                // one.
                m_afterRow.emplace_back([s] { s->startsThisFrame = 0; });
            } else if (auto* r = dynamic_cast<Renderer*>(c.get())) {
                const char* channels[] = {".r", ".g", ".b", ".a"};
                for (int i = 0; i < 4; ++i) {
                    m_names.push_back(name + channels[i]);
                    m_cells.emplace_back([r, i, c = FloatCell{}](std::string& o) mutable {
                        // The material is looked up again for each row, so a swapped one is
                        // followed; without a material the four channels read 0.
                        c.Append(o, r->material ? r->material->color[i] : 0.0f);
                    });
                }
                m_names.push_back(name + ".enabled");
                m_cells.emplace_back([r](std::string& o) { o += r->enabled ? '1' : '0'; });
            } else if (auto* t = dynamic_cast<TextLabel*>(c.get())) {
                m_names.push_back(name + ".text");
                m_cells.emplace_back([t](std::string& o) { o += CsvQuote(t->text); });
            }
        }
    }
    for (const auto& v : scene.variables()) {
        FloatVariable* var = v.get();
        m_names.push_back("var." + var->name);
        m_cells.emplace_back([var, c = FloatCell{}](std::string& o) mutable { c.Append(o, var->value); });
    }
    std::string header;
    for (size_t i = 0; i < m_names.size(); ++i) {
        if (i > 0) header += ',';
        header += CsvQuote(m_names[i]);
    }
    header += '\n';
    std::fwrite(header.data(), 1, header.size(), m_file);
}

TraceWriter::~TraceWriter() { Close(); }

void TraceWriter::WriteRow(int frame, double time) {
    m_line.clear();
    AppendInt(m_line, frame);
    m_line += ',';
    char buf[32];
    // Time changes from row to row, so it skips the cache. It is narrowed to float to suit the
    // nine-digit format.
    m_line.append(buf, FormatNine(buf, sizeof buf, static_cast<float>(time)));
    for (auto& cell : m_cells) {
        m_line += ',';
        cell(m_line);
    }
    m_line += '\n';
    std::fwrite(m_line.data(), 1, m_line.size(), m_file);
    for (auto& f : m_afterRow) f();
}

// A second call does nothing, so the destructor can follow an explicit Close(). Write no rows
// after it, as m_file is then null.
void TraceWriter::Close() {
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

} // namespace sonotouch

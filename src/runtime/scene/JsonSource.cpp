/*
 * Turns a JSON file into a document tree and gives typed, checked reads over it, with misfits
 * reported as InputError naming the file and the place. ReadJsonFile loads the bytes, hashes them
 * on request and runs the library's SAX parser into DocumentBuilder, which grows the tree under a
 * stack of open containers. A JsonNode wraps a value of such a tree; its lookups return further
 * nodes with a longer JSON pointer, and its reads end in Fail, so their messages share the form
 * built by JsonError. A lookup of something absent is a caller's mistake instead and throws
 * std::logic_error.
 */
#include "runtime/scene/JsonSource.h"

#include "platform/assets/Sha256.h"
#include "platform/base/Errors.h"
#include "runtime/output/DecimalText.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace sonotouch {

using Json = nlohmann::ordered_json;

namespace {

// Line and column (1-based) of a byte offset.
std::pair<int, int> LineColumn(const std::string& text, std::size_t offset) {
    // Walks the bytes before `offset`: a newline starts the next line at column 1, another byte
    // moves one column on. In "{\n x" offset 3 gives {2, 2}, where the x stands. Columns count
    // bytes, so a two-byte UTF-8 character takes two; an offset past the end stops at the end of
    // the text.
    int line = 1;
    int column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

/// Builds the document like the library's own parser, and also refuses a key given twice in
/// one object (the library keeps the last silently) and nesting beyond kMaxJsonDepth.
/// Iterative: the parser hands over one event at a time, so deep input cannot overflow the stack.
class DocumentBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    // Both strings are held by reference and must outlive the builder.
    DocumentBuilder(const std::string& path, const std::string& text) : m_path(path), m_text(text) {}

    // The bool a handler returns tells the parser whether to go on. Scalars return true through
    // Add; key, Open and parse_error set m_error before they return false.
    bool null() { return Add(Json(nullptr)); }
    bool boolean(bool v) { return Add(Json(v)); }
    bool number_integer(number_integer_t v) { return Add(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return Add(Json(v)); }
    bool number_float(number_float_t v, const string_t& /*text*/) { return Add(Json(v)); }
    bool string(string_t& v) { return Add(Json(std::move(v))); }
    bool binary(binary_t& v) { return Add(Json::binary(std::move(v))); }

    bool start_object(std::size_t /*elements*/) { return Open(Json::object()); }
    bool start_array(std::size_t /*elements*/) { return Open(Json::array()); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }

    // The duplicate check runs when the key arrives, before its value is read. A new key waits in
    // the level until Insert uses it for the value.
    bool key(string_t& k) {
        Level& top = m_levels.back();
        if (top.container->contains(k)) {
            // Pointer() ends at the object itself, so the key is appended here:
            // {"a":[{},{"b":1,"b":2}]} is refused at /a/1/b.
            m_error = JsonError(m_path, Pointer() + "/" + PointerToken(k),
                                "each key once in an object (duplicate key \"" + k + "\")");
            return false;
        }
        top.key = std::move(k);
        return true;
    }

    bool parse_error(std::size_t position, const std::string& /*token*/, const nlohmann::detail::exception& e) {
        // position counts the characters read, the offending one included.
        const auto [line, column] = LineColumn(m_text, position > 0 ? position - 1 : 0);
        m_error = m_path + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + JsonParseErrorText(e);
        return false;
    }

    Json& root() { return m_root; }
    const std::string& error() const { return m_error; }

private:
    struct Level {
        // Points into the tree under m_root. It stays valid because a container gains no new
        // element while a child of it is open, so the storage holding that child does not move.
        Json* container;
        std::string key; // objects: the key of the value that comes next
    };

    /// Pointer of the innermost open container.
    std::string Pointer() const {
        // Joins the step taken at each level but the innermost, whose own key or index would name
        // a value inside it. With just the root open the result is empty.
        std::string out;
        for (std::size_t i = 0; i + 1 < m_levels.size(); ++i) {
            const Level& l = m_levels[i];
            out += '/';
            // The open child is already in its array as the last element, hence size() - 1.
            out += l.container->is_array() ? std::to_string(l.container->size() - 1) : PointerToken(l.key);
        }
        return out;
    }

    // Puts a value where the parser stands: as the root when no container is open, else into the
    // innermost one. The returned address is what Open keeps for a new container.
    Json* Insert(Json&& v) {
        if (m_levels.empty()) {
            m_root = std::move(v);
            return &m_root;
        }
        Level& top = m_levels.back();
        return InsertInto(*top.container, top.key, std::move(v));
    }

    bool Add(Json&& v) {
        Insert(std::move(v));
        return true;
    }

    // Checks the depth before inserting: with 200 containers open, the next one is refused.
    // Otherwise the container goes into its parent empty and is filled in place through the new
    // level.
    bool Open(Json&& container) {
        if (m_levels.size() >= static_cast<std::size_t>(kMaxJsonDepth)) {
            std::string at = Pointer();
            const Level& top = m_levels.back();
            at += '/';
            // The refused container was not inserted, so in an array it would have taken index
            // size(), not size() - 1 as in Pointer(): after two elements it is reported at /2.
            at += top.container->is_array() ? std::to_string(top.container->size()) : PointerToken(top.key);
            m_error = JsonError(m_path, at, "lists and objects nested at most " + std::to_string(kMaxJsonDepth) + " deep");
            return false;
        }
        m_levels.push_back({Insert(std::move(container)), {}});
        return true;
    }

    // The finished container already sits in its parent, so closing it just drops the level.
    bool Close() {
        m_levels.pop_back();
        return true;
    }

    const std::string& m_path;
    const std::string& m_text;
    Json m_root;
    std::vector<Level> m_levels;
    std::string m_error;
};

std::string NumberText(double v) { return FormatDecimal(v, 6); }

} // namespace

Json ReadJsonFile(const std::string& path, std::string_view what) { return ReadJsonFile(path, what, nullptr); }

Json ReadJsonFile(const std::string& path, std::string_view what, std::string* sha256) {
    // With an error code these queries do not throw for a missing path; they return false and the
    // open below reports it.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) throw InputError(path + ": is a directory, expected " + std::string(what));
    // A device such as /dev/zero never ends; a pipe does, so it may be read.
    if (std::filesystem::is_character_file(path, ec) || std::filesystem::is_block_file(path, ec)) {
        throw InputError(path + ": is a device, expected " + std::string(what));
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError(path + ": cannot read file");
    std::ostringstream buffer;
    // An empty file leaves `text` empty, which the parser then refuses as a syntax error.
    buffer << in.rdbuf();
    if (in.bad()) throw InputError(path + ": cannot read file");
    const std::string text = buffer.str();
    // Hashed before parsing, so the digest is set even when the parse then fails.
    if (sha256 != nullptr) *sha256 = Sha256Hex(text);
    DocumentBuilder builder(path, text);
    if (!Json::sax_parse(text, &builder)) {
        if (builder.error().empty()) throw InputError(path + ": cannot parse JSON");
        throw InputError(builder.error());
    }
    // root() returns a reference; without the move the whole tree would be copied.
    return std::move(builder.root());
}

// An empty pointer, the document root, is shown as "/". File "s.json", pointer "/a/0" and "true or
// false" give "s.json: /a/0: expected true or false".
std::string JsonError(std::string_view file, std::string_view pointer, std::string_view expected) {
    std::string out(file);
    out += ": ";
    out += pointer.empty() ? "/" : pointer;
    out += ": expected ";
    out += expected;
    return out;
}

std::string JsonParseErrorText(const std::exception& error) {
    std::string what = error.what();
    // Tried before the bracket: a syntax message has the library's own position between its tag
    // and these words, and parse_error already puts line and column in front.
    if (const auto cut = what.find("syntax error"); cut != std::string::npos) return what.substr(cut);
    if (const auto bracket = what.find("] "); bracket != std::string::npos) return what.substr(bracket + 2);
    return what;
}

Json* InsertInto(Json& container, const std::string& key, Json&& value) {
    if (container.is_array()) {
        container.push_back(std::move(value));
        return &container.back();
    }
    // operator[] creates the slot when the key is absent; a present one is overwritten. The
    // returned address holds until the container grows.
    Json& slot = container[key];
    slot = std::move(value);
    return &slot;
}

std::string PointerToken(std::string_view key) {
    // One pass over the input, so the "~" of an escape just written is not escaped again: "a/b~c"
    // becomes "a~1b~0c".
    std::string out;
    for (char c : key) {
        if (c == '~') {
            out += "~0";
        } else if (c == '/') {
            out += "~1";
        } else {
            out += c;
        }
    }
    return out;
}

std::string QuotedWords(std::span<const std::string_view> words) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The last word is joined with " or ", earlier ones with a comma. A single word gets no
        // separator and an empty list gives an empty text.
        if (i > 0) out += i + 1 == words.size() ? " or " : ", ";
        out += '"';
        out += words[i];
        out += '"';
    }
    return out;
}

// ---- JsonNode ----

JsonNode::JsonNode(const Json& value, std::string file, std::string pointer)
    : m_value(&value), m_file(std::move(file)), m_pointer(std::move(pointer)) {}

std::string JsonNode::Where() const { return m_file + ": " + (m_pointer.empty() ? "/" : m_pointer); }

bool JsonNode::IsObject() const { return m_value->is_object(); }
bool JsonNode::IsArray() const { return m_value->is_array(); }
bool JsonNode::IsString() const { return m_value->is_string(); }
bool JsonNode::IsNull() const { return m_value->is_null(); }

// False for a value that is not an object, so it may be asked of any node.
bool JsonNode::Has(std::string_view key) const { return m_value->is_object() && m_value->contains(key); }

JsonNode JsonNode::operator[](std::string_view key) const {
    if (!Has(key)) throw std::logic_error("JsonNode::operator[](): no member \"" + std::string(key) + "\" at " + Where());
    return JsonNode(m_value->find(key).value(), m_file, m_pointer + "/" + PointerToken(key));
}

JsonNode JsonNode::operator[](std::size_t index) const {
    if (!m_value->is_array() || index >= m_value->size()) {
        throw std::logic_error("JsonNode::operator[](): no element " + std::to_string(index) + " at " + Where());
    }
    return JsonNode((*m_value)[index], m_file, m_pointer + "/" + std::to_string(index));
}

// 0 for scalars and null, so a loop up to size() does nothing on them.
std::size_t JsonNode::size() const { return m_value->is_array() || m_value->is_object() ? m_value->size() : 0; }

std::vector<std::pair<std::string, JsonNode>> JsonNode::Members() const {
    std::vector<std::pair<std::string, JsonNode>> out;
    if (!m_value->is_object()) return out;
    // The nodes refer to values inside the document, and only the keys and paths are copied. A
    // value that is not an object yields an empty list.
    for (const auto& [key, value] : m_value->items()) {
        out.emplace_back(key, JsonNode(value, m_file, m_pointer + "/" + PointerToken(key)));
    }
    return out;
}

void JsonNode::Fail(std::string_view expected) const { throw InputError(JsonError(m_file, m_pointer, expected)); }

void JsonNode::FailMember(std::string_view key, std::string_view expected) const {
    throw InputError(JsonError(m_file, m_pointer + "/" + PointerToken(key), expected));
}

void JsonNode::ExpectObject(std::string_view expected, std::initializer_list<std::string_view> allowed) const {
    if (!m_value->is_object()) Fail(expected);
    OnlyKeys(allowed);
}

void JsonNode::OnlyKeys(std::initializer_list<std::string_view> allowed) const {
    OnlyKeys(std::span<const std::string_view>(allowed.begin(), allowed.size()));
}

void JsonNode::OnlyKeys(std::span<const std::string_view> allowed) const {
    // A value that is not an object passes; ExpectObject checks the type first for callers that
    // need one.
    if (!m_value->is_object()) return;
    for (const auto& [key, value] : m_value->items()) {
        bool known = false;
        for (std::string_view a : allowed) known = known || key == a;
        if (known) continue;
        // The list is built just for the failing key, and the error points at that key: with "a"
        // and "b" allowed, a member "c" of the root fails at /c with "one of a, b (unknown key)".
        std::string list;
        for (std::string_view a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
        (*this)[key].Fail(allowed.size() == 0 ? "no keys here (unknown key)" : "one of " + list + " (unknown key)");
    }
}

void JsonNode::ExpectArray(std::string_view expected) const {
    if (!m_value->is_array()) Fail(expected);
}

double JsonNode::Number(double min, double max, std::string_view expected) const {
    const std::string message =
        expected.empty() ? "a number from " + NumberText(min) + " to " + NumberText(max) : std::string(expected);
    if (!m_value->is_number()) Fail(message);
    const double v = m_value->get<double>();
    // Written as a negated range test so that a NaN, which compares false with both bounds, fails
    // too.
    if (!(v >= min && v <= max)) Fail(message);
    return v;
}

float JsonNode::Float() const {
    // Bounds at the largest finite float keep the conversion below in range; a double such as 1e39
    // is refused instead.
    constexpr double kMax = std::numeric_limits<float>::max();
    return static_cast<float>(Number(-kMax, kMax, "a number within single precision"));
}

int JsonNode::Whole(int min, int max, std::string_view expected) const {
    const std::string message = expected.empty()
                                    ? "a whole number from " + std::to_string(min) + " to " + std::to_string(max)
                                    : std::string(expected);
    // The test is on how the number was parsed: 3 passes, while 3.0 is held as a floating-point
    // value and fails.
    if (!m_value->is_number_integer()) Fail(message);
    // Unsigned values above the signed range compare as large, not negative.
    if (m_value->is_number_unsigned() && m_value->get<std::uint64_t>() > static_cast<std::uint64_t>(max)) Fail(message);
    // Compared as long long before narrowing, so a value beyond int fails the range check instead
    // of wrapping into it.
    const long long v = m_value->get<long long>();
    if (v < min || v > max) Fail(message);
    return static_cast<int>(v);
}

bool JsonNode::Bool() const {
    if (!m_value->is_boolean()) Fail("true or false");
    return m_value->get<bool>();
}

std::string JsonNode::String(std::string_view expected) const {
    if (!m_value->is_string()) Fail(expected);
    return m_value->get<std::string>();
}

glm::vec3 JsonNode::Vec3(double limit) const {
    const std::string message = "3 numbers from " + NumberText(-limit) + " to " + NumberText(limit);
    // Errors name the whole array, not the element that failed. The size is checked before the
    // elements are indexed.
    if (!m_value->is_array() || m_value->size() != 3) Fail(message);
    glm::vec3 out(0.0f);
    for (int i = 0; i < 3; ++i) {
        const Json& e = (*m_value)[static_cast<std::size_t>(i)];
        if (!e.is_number()) Fail(message);
        const double v = e.get<double>();
        if (!(std::abs(v) <= limit)) Fail(message);
        out[i] = static_cast<float>(v);
    }
    return out;
}

glm::vec4 JsonNode::Colour() const {
    constexpr const char* kMessage = "a colour of 3 or 4 numbers from 0 to 1";
    if (!m_value->is_array() || (m_value->size() != 3 && m_value->size() != 4)) Fail(kMessage);
    // Starts at 1 throughout, so three numbers leave alpha at 1: [0.5, 0, 0] gives (0.5, 0, 0, 1).
    glm::vec4 c(1.0f);
    for (std::size_t i = 0; i < m_value->size(); ++i) {
        const Json& e = (*m_value)[i];
        if (!e.is_number()) Fail(kMessage);
        const double v = e.get<double>();
        if (!(v >= 0.0 && v <= 1.0)) Fail(kMessage);
        c[static_cast<int>(i)] = static_cast<float>(v);
    }
    return c;
}

std::size_t JsonNode::OneOf(std::span<const std::string_view> words, std::string_view what) const {
    const std::string message =
        (what.empty() ? "one of " + QuotedWords(words) : std::string(what) + " (" + QuotedWords(words) + ")") +
        ", spelt exactly";
    if (!m_value->is_string()) Fail(message);
    // Compared by bytes, case included. With the words "left" and "right", "Left" fails with: one
    // of "left" or "right", spelt exactly, not "Left".
    const std::string& text = m_value->get_ref<const std::string&>();
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (text == words[i]) return i;
    }
    // Fail does not return, so no index is needed for an unmatched word.
    Fail(message + ", not \"" + text + "\"");
}

} // namespace sonotouch

#include "import/RecordingFormats.h"

#include "core/BoneId.h"
#include "platform/base/Errors.h"
#include "runtime/scene/JsonSource.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <set>
#include <vector>

namespace sonotouch {

namespace {

using Json = nlohmann::ordered_json;

constexpr double kMaxLeapCoordinate = 1e7; // file units; the unit check comes later
constexpr double kMaxTimestamp = 9e15;     // µs, exact in a double
constexpr const char* kWhat = "a LeapJS recording";

/// Leap finger type (0 thumb … 4 pinky) → our bones at its mcp, pip, dip and tip joints.
/// Leap's thumb has no metacarpal, so its "mcp" is the thumb's base joint.
constexpr int kLeapJoints[5][4] = {
    {3, 4, 5, 19},     // thumb: Hand_Thumb1, Thumb2, Thumb3, ThumbTip
    {6, 7, 8, 20},     // index: Hand_Index1, Index2, Index3, IndexTip
    {9, 10, 11, 21},   // middle
    {12, 13, 14, 22},  // ring
    {16, 17, 18, 23},  // pinky: Hand_Pinky1, Pinky2, Pinky3, PinkyTip
};
constexpr const char* kLeapJointKeys[4] = {"mcpPosition", "pipPosition", "dipPosition", "tipPosition"};

JsonNode Member(const JsonNode& parent, const char* key, const char* expected) {
    if (!parent.Has(key)) parent.FailMember(key, std::string(expected) + " (missing)");
    return parent[key];
}

/// Turns the frame objects of a recording, one at a time, into recorded frames.
class LeapFrames {
public:
    LeapFrames(float unitScale, const FrameSink& sink) : m_axes{unitScale, -1.0f}, m_sink(sink) {}

    /// Frame number `f` of the list, as its node.
    void Frame(const JsonNode& frame, std::size_t f) {
        if (!frame.IsObject()) frame.Fail("a frame object");
        const double stamp = Member(frame, "timestamp", "a timestamp in microseconds").Number(0.0, kMaxTimestamp);
        if (f == 0) m_first = stamp;
        if (f > 0 && stamp < m_previous) {
            frame["timestamp"].Fail("a timestamp of at least " + std::to_string(static_cast<long long>(m_previous)) + " (frames in time order)");
        }
        m_previous = stamp;
        RecordedFrame out;
        out.t = (stamp - m_first) * 1e-6;

        const JsonNode hands = Member(frame, "hands", "a list of hands");
        hands.ExpectArray("a list of hands");
        std::array<double, 2> ids{};
        for (std::size_t h = 0; h < hands.size(); ++h) {
            const JsonNode hand = hands[h];
            if (!hand.IsObject()) hand.Fail("a hand object");
            static constexpr std::string_view kTypes[] = {"left", "right"};
            const auto side = Member(hand, "type", "\"left\" or \"right\"").OneOf(kTypes, "a hand type");
            RecordedHand& rh = out.hands[side];
            // Two hands of one type in a frame: the first is the hand, as Leap lists the
            // longer-tracked one first.
            if (rh.present) continue;
            rh.present = true;
            rh.where = hand.Where();
            ids[side] = Member(hand, "id", "a hand id").Number(-1e15, 1e15);
            rh.confidence = static_cast<float>(Member(hand, "confidence", "a number from 0 to 1").Number(0.0, 1.0));
            rh.direction = m_axes.Direction(Member(hand, "direction", "3 numbers").Vec3(1e3));
            rh.palmNormal = m_axes.Direction(Member(hand, "palmNormal", "3 numbers").Vec3(1e3));
        }
        const JsonNode pointables = Member(frame, "pointables", "a list of fingers");
        pointables.ExpectArray("a list of fingers");
        std::array<std::array<bool, 5>, 2> seen{};
        for (std::size_t p = 0; p < pointables.size(); ++p) {
            const JsonNode finger = pointables[p];
            if (!finger.IsObject()) finger.Fail("a pointable object");
            if (finger.Has("tool") && finger["tool"].Bool()) continue;
            const double handId = Member(finger, "handId", "the id of its hand").Number(-1e15, 1e15);
            int side = -1;
            for (int s = 0; s < 2; ++s) {
                if (out.hands[static_cast<std::size_t>(s)].present && ids[static_cast<std::size_t>(s)] == handId) side = s;
            }
            if (side < 0) continue; // a finger of a second hand of one type
            const int type = Member(finger, "type", "a finger type from 0 (thumb) to 4 (pinky)").Whole(0, 4);
            RecordedHand& rh = out.hands[static_cast<std::size_t>(side)];
            if (seen[static_cast<std::size_t>(side)][static_cast<std::size_t>(type)]) finger["type"].Fail("each finger type once per hand");
            seen[static_cast<std::size_t>(side)][static_cast<std::size_t>(type)] = true;
            for (int j = 0; j < 4; ++j) {
                const int bone = kLeapJoints[type][j];
                rh.bones[static_cast<std::size_t>(bone)] = m_axes.Point(Member(finger, kLeapJointKeys[j], "3 numbers").Vec3(kMaxLeapCoordinate));
                rh.given[static_cast<std::size_t>(bone)] = true;
            }
        }
        for (std::size_t s = 0; s < 2; ++s) {
            if (!out.hands[s].present) continue;
            for (std::size_t type = 0; type < 5; ++type) {
                if (!seen[s][type]) pointables.Fail("5 fingers (types 0 to 4) of the " + std::string(s == 0 ? "left" : "right") + " hand " + out.hands[s].where + ", finger type " + std::to_string(type) + " missing");
            }
        }
        m_sink(out);
    }

private:
    SourceAxes m_axes;
    const FrameSink& m_sink;
    double m_first = 0.0;
    double m_previous = 0.0;
};

/// Line and column (1-based) of byte `offset` of the file, read again for a syntax error.
std::pair<long long, long long> LineColumn(const std::string& path, std::size_t offset) {
    std::ifstream in(path, std::ios::binary);
    long long line = 1;
    long long column = 1;
    std::vector<char> buffer(1 << 16);
    std::size_t done = 0;
    while (done < offset && in) {
        in.read(buffer.data(), static_cast<std::streamsize>(std::min(buffer.size(), offset - done)));
        const auto got = static_cast<std::size_t>(in.gcount());
        for (std::size_t i = 0; i < got; ++i) {
            if (buffer[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        done += got;
        if (got == 0) break;
    }
    return {line, column};
}

/// What a container of the recording is to the reader, so that only what it reads is built.
enum class Kind {
    Skip,       // passed over as it streams by
    Whole,      // built whole: a value the frame reader reads
    FrameList,  // /frames
    Frame,      // an element of /frames
    Hands,      // a frame's "hands"
    Pointables, // a frame's "pointables"
    Hand,       // an element of "hands"
    Pointable,  // an element of "pointables"
};

bool Among(std::string_view key, std::initializer_list<std::string_view> keys) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

/// The events of the parser over a whole recording. Each element of /frames is built as a
/// document of its own, of the members LeapFrames reads (the others stand as nulls, so that
/// a key given twice is still found), and handed to it when it closes; everything else is
/// passed over. Like ReadJsonFile, it refuses a key given twice in one object and nesting
/// beyond kMaxJsonDepth, with the same messages.
class LeapStream {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    LeapStream(const std::string& path, LeapFrames& frames) : m_path(path), m_frames(frames) {}

    bool null() { return Value(Json(nullptr)); }
    bool boolean(bool v) { return Value(Json(v)); }
    bool number_integer(number_integer_t v) { return Value(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return Value(Json(v)); }
    bool number_float(number_float_t v, const string_t& /*text*/) { return Value(Json(v)); }
    bool string(string_t& v) { return Value(Json(std::move(v))); }
    bool binary(binary_t& v) { return Value(Json::binary(std::move(v))); }

    bool start_object(std::size_t /*elements*/) { return Open(true); }
    bool start_array(std::size_t /*elements*/) { return Open(false); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }

    bool key(string_t& k) {
        Level& top = m_levels.back();
        const bool twice = top.built != nullptr ? top.built->contains(k) : !top.keys.insert(k).second;
        if (twice) throw InputError(JsonError(m_path, Pointer() + "/" + PointerToken(k), "each key once in an object (duplicate key \"" + k + "\")"));
        top.key = std::move(k);
        return true;
    }

    bool parse_error(std::size_t position, const std::string& /*token*/, const nlohmann::detail::exception& e) {
        // position counts the characters read, the offending one included.
        const auto [line, column] = LineColumn(m_path, position > 0 ? position - 1 : 0);
        throw InputError(m_path + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + JsonParseErrorText(e));
    }

private:
    struct Level {
        bool object = false;
        Kind kind = Kind::Skip;
        Json* built = nullptr;      // inside a frame: the container being built
        std::string key;            // objects: the key of the value that comes next
        std::size_t count = 0;      // arrays: elements begun so far
        std::set<std::string> keys; // objects passed over: the keys seen, for duplicates
    };

    /// Pointer of the innermost open container.
    std::string Pointer() const {
        std::string out;
        for (std::size_t i = 0; i + 1 < m_levels.size(); ++i) {
            const Level& l = m_levels[i];
            out += '/';
            out += l.object ? PointerToken(l.key) : std::to_string(l.count - 1);
        }
        return out;
    }

    /// The kind of the value that begins now (an object, an array or neither); counts it in
    /// its array, and checks what the root and /frames must be.
    Kind Begin(bool object, bool array) {
        if (m_levels.empty()) {
            if (!object) throw InputError(JsonError(m_path, "", "an object with \"frames\" (" + std::string(kWhat) + ")"));
            return Kind::Skip;
        }
        Level& top = m_levels.back();
        if (!top.object) ++top.count;
        switch (top.kind) {
        case Kind::Skip:
            if (m_levels.size() == 1 && top.key == "frames") {
                if (!array) throw InputError(JsonError(m_path, "/frames", "a list of frames"));
                m_sawFrames = true;
                return Kind::FrameList;
            }
            return Kind::Skip;
        case Kind::Whole: return Kind::Whole;
        case Kind::FrameList: return object ? Kind::Frame : Kind::Whole;
        case Kind::Frame:
            if (top.key == "hands") return array ? Kind::Hands : Kind::Whole;
            if (top.key == "pointables") return array ? Kind::Pointables : Kind::Whole;
            return top.key == "timestamp" ? Kind::Whole : Kind::Skip;
        case Kind::Hands: return object ? Kind::Hand : Kind::Whole;
        case Kind::Pointables: return object ? Kind::Pointable : Kind::Whole;
        case Kind::Hand: return Among(top.key, {"type", "id", "confidence", "direction", "palmNormal"}) ? Kind::Whole : Kind::Skip;
        case Kind::Pointable:
            return Among(top.key, {"tool", "handId", "type", "mcpPosition", "pipPosition", "dipPosition", "tipPosition"}) ? Kind::Whole
                                                                                                                            : Kind::Skip;
        }
        throw std::logic_error("LeapStream::Begin(): unknown kind");
    }

    /// Inserts `v` into the container being built; the slot it took.
    Json* Insert(Json&& v) {
        Level& top = m_levels.back();
        return InsertInto(*top.built, top.key, std::move(v));
    }

    /// Where a value of `kind` goes: into the frame being built, as the frame, or nowhere
    /// (a null stands for a member passed over).
    Json* Place(Kind kind, Json&& v) {
        const Kind parent = m_levels.back().kind;
        if (parent == Kind::FrameList) {
            m_frame = std::move(v);
            return &m_frame;
        }
        if (m_levels.back().built == nullptr) return nullptr;
        if (kind == Kind::Skip) {
            Insert(Json(nullptr));
            return nullptr;
        }
        return Insert(std::move(v));
    }

    bool Value(Json&& v) {
        Place(Begin(false, false), std::move(v));
        if (m_levels.back().kind == Kind::FrameList) EndFrame(); // not an object: the frame reader says so
        return true;
    }

    bool Open(bool object) {
        if (m_levels.size() >= static_cast<std::size_t>(kMaxJsonDepth)) {
            const Level& top = m_levels.back();
            const std::string at = Pointer() + "/" + (top.object ? PointerToken(top.key) : std::to_string(top.count));
            throw InputError(JsonError(m_path, at, "lists and objects nested at most " + std::to_string(kMaxJsonDepth) + " deep"));
        }
        Level level;
        level.object = object;
        level.kind = Begin(object, !object);
        if (!m_levels.empty()) level.built = Place(level.kind, object ? Json::object() : Json::array());
        m_levels.push_back(std::move(level));
        return true;
    }

    bool Close() {
        const bool frame = m_levels.back().built == &m_frame;
        m_levels.pop_back();
        if (frame) EndFrame();
        if (m_levels.empty() && !m_sawFrames) throw InputError(JsonError(m_path, "/frames", "a list of frames (missing)"));
        return true;
    }

    void EndFrame() {
        const std::size_t index = m_levels.back().count - 1;
        m_frames.Frame(JsonNode(m_frame, m_path, "/frames/" + std::to_string(index)), index);
        m_frame = Json();
    }

    const std::string& m_path;
    LeapFrames& m_frames;
    std::vector<Level> m_levels;
    Json m_frame;
    bool m_sawFrames = false;
};

} // namespace

void ReadLeapRecording(const std::string& path, float unitScale, const FrameSink& sink) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) throw InputError(path + ": is a directory, expected " + std::string(kWhat));
    // A device such as /dev/zero never ends.
    if (std::filesystem::is_character_file(path, ec) || std::filesystem::is_block_file(path, ec)) {
        throw InputError(path + ": is a device, expected " + std::string(kWhat));
    }
    std::vector<char> buffer(1 << 20);
    std::ifstream in;
    in.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    in.open(path, std::ios::binary);
    if (!in) throw InputError(path + ": cannot read file");
    LeapFrames frames(unitScale, sink);
    LeapStream stream(path, frames);
    const bool parsed = Json::sax_parse(in, &stream);
    if (in.bad()) throw InputError(path + ": cannot read file");
    if (!parsed) throw InputError(path + ": cannot parse JSON");
}

} // namespace sonotouch

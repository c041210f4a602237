/*
 * Loads a motion file into keyframes for two hands and a list of key events, then answers what a
 * hand looks like at a time and which keys go down in a frame. LoadMotion passes the JSON through
 * Reader, which throws at the first mismatch, and then works out the bone positions of each
 * keyframe once. SampleHand relies on the time order that Reader enforces: it searches for the
 * keyframes around a time and blends their stored bones. KeysDown scans the events, which may come
 * in any order.
 */
#include "runtime/Motion.h"

#include "platform/Errors.h"
#include "platform/HandModel.h"
#include "runtime/JsonSource.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <string_view>

namespace sonotouch {

namespace {

using nlohmann::json;

// Bounds keep every value well inside float range and every frame count inside int range.
constexpr double kMaxTime = 1e6;       // seconds
// The message in Vec3 spells this limit out as 10000, so the two must change together.
constexpr double kMaxCoordinate = 1e4; // metres, and degrees for rotations

// The position in this list is the side number that indexes motion.hands and goes to PlaceHand.
constexpr const char* kHandKeys[2] = {"left", "right"};
// The position in this list is the index into a keyframe's pinch flags.
constexpr std::array<const char*, kFingerCount> kFingerNames = {"thumb", "index", "middle", "ring", "pinky"};

// A JSON pointer token: "~" and "/" are escaped as "~0" and "~1".
std::string Token(std::string_view key) {
    // "a/b~c" becomes "a~1b~0c". A single pass over the key keeps the "~" of a new "~1" from being
    // escaped again.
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

std::string Join(std::initializer_list<const char*> names) {
    std::string out;
    for (const char* n : names) {
        if (!out.empty()) out += ", ";
        out += n;
    }
    return out;
}

std::string NumberText(double v) {
    std::string s = std::to_string(v);
    // to_string gives six decimals; trim the zeros so that 1.5 reads "1.5".
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        // "2.000000" has become "2." by now and loses the point as well, giving "2".
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

// Checks JSON values and converts them to motion types. The methods take a value together with its
// JSON pointer, which serves only to say where a mismatch is, and leave through Fail when
// something is wrong, so what they return has passed the checks.
class Reader {
public:
    explicit Reader(std::string file) : m_file(std::move(file)) {}

    // Never returns, and the callers count on it: they use the value or the search result right
    // after the check without a branch of their own.
    [[noreturn]] void Fail(const std::string& pointer, const std::string& expected) const {
        throw InputError(JsonError(m_file, pointer, expected));
    }

    // Turns away misspelt keys that would otherwise be ignored: "curls" in the first left keyframe
    // is reported at /left/0/curls with the list of known keys.
    void OnlyKeys(const json& object, const std::string& pointer, std::initializer_list<const char*> known) const {
        for (const auto& item : object.items()) {
            const bool ok = std::any_of(known.begin(), known.end(), [&](const char* k) { return item.key() == k; });
            if (!ok) Fail(pointer + "/" + Token(item.key()), "one of " + Join(known) + " (unknown key)");
        }
    }

    double Number(const json& j, const std::string& pointer, double min, double max, const std::string& expected) const {
        if (!j.is_number()) Fail(pointer, expected);
        const double v = j.get<double>();
        // Both limits are allowed. The negated form also refuses a NaN, for which every comparison
        // is false.
        if (!(v >= min && v <= max)) Fail(pointer, expected);
        return v;
    }

    glm::vec3 Vec3(const json& j, const std::string& pointer) const {
        if (!j.is_array() || j.size() != 3) Fail(pointer, "3 numbers");
        glm::vec3 out{0.0f};
        for (int i = 0; i < 3; ++i) {
            const json& e = j[static_cast<std::size_t>(i)];
            if (!e.is_number()) Fail(pointer, "3 numbers");
            const double v = e.get<double>();
            // Checked as a double, before the narrowing to float. Positions and rotation angles
            // share this limit.
            if (!(std::abs(v) <= kMaxCoordinate)) Fail(pointer, "3 numbers from -10000 to 10000");
            out[i] = static_cast<float>(v);
        }
        return out;
    }

    bool Bool(const json& j, const std::string& pointer) const {
        if (!j.is_boolean()) Fail(pointer, "true or false");
        return j.get<bool>();
    }

    double Time(const json& parent, const std::string& pointer) const {
        const std::string at = pointer + "/t";
        // Tested before the access below, because operator[] on a const object requires the key to
        // exist.
        if (!parent.contains("t")) Fail(at, "a time in seconds (missing)");
        return Number(parent["t"], at, 0.0, kMaxTime, "a time in seconds from 0 to 1000000");
    }

    // Builds one keyframe on top of the one before it; `previous` is null for a hand's first
    // keyframe, which therefore has nothing to inherit.
    MotionKeyframe Keyframe(const json& j, const std::string& pointer, const MotionKeyframe* previous) const {
        if (!j.is_object()) Fail(pointer, "a keyframe object");
        OnlyKeys(j, pointer, {"t", "wrist", "rotation", "curl", "bones", "confident", "initialised", "pinch"});
        // Placement carries over from the previous keyframe; flags, pinch and overrides do not.
        MotionKeyframe k;
        // After a keyframe with curl 0.5, one holding only "t" keeps that curl and the wrist and
        // rotation, but its flags start again from the defaults.
        if (previous != nullptr) {
            k.wrist = previous->wrist;
            k.rotation = previous->rotation;
            k.curl = previous->curl;
        }
        k.t = Time(j, pointer);
        // Equal times are allowed and make a jump: from that time on SampleHand starts from the
        // later of the two.
        if (previous != nullptr && k.t < previous->t) {
            Fail(pointer + "/t", "a time of at least " + NumberText(previous->t) + " (keyframes in time order)");
        }
        if (j.contains("wrist")) {
            k.wrist = Vec3(j["wrist"], pointer + "/wrist");
        } else if (previous == nullptr) {
            Fail(pointer + "/wrist", "3 numbers (the first keyframe of a hand needs a wrist)");
        }
        if (j.contains("rotation")) k.rotation = Vec3(j["rotation"], pointer + "/rotation");
        if (j.contains("curl")) {
            k.curl = static_cast<float>(Number(j["curl"], pointer + "/curl", 0.0, 1.0, "a number from 0 to 1"));
        }
        if (j.contains("bones")) Bones(j["bones"], pointer + "/bones", k);
        if (j.contains("confident")) k.confident = Bool(j["confident"], pointer + "/confident");
        if (j.contains("initialised")) k.initialised = Bool(j["initialised"], pointer + "/initialised");
        if (j.contains("pinch")) Pinch(j["pinch"], pointer + "/pinch", k);
        return k;
    }

    // Stores the given positions under the bone's index in BoneNames(), the number KeyframeBones
    // uses to replace the placed bone.
    void Bones(const json& j, const std::string& pointer, MotionKeyframe& k) const {
        if (!j.is_object()) Fail(pointer, "an object of bone names and positions");
        for (const auto& item : j.items()) {
            const std::string at = pointer + "/" + Token(item.key());
            const auto& names = BoneNames();
            const auto found = std::find_if(names.begin(), names.end(),
                                            [&](const char* n) { return item.key() == n; });
            if (found == names.end()) Fail(at, "a bone name such as \"Hand_IndexTip\" (unknown bone)");
            k.bones[static_cast<int>(found - names.begin())] = Vec3(item.value(), at);
        }
    }

    void Pinch(const json& j, const std::string& pointer, MotionKeyframe& k) const {
        if (!j.is_array()) Fail(pointer, "a list of finger names");
        for (std::size_t i = 0; i < j.size(); ++i) {
            const json& e = j[i];
            const std::string at = pointer + "/" + std::to_string(i);
            const std::string expected = "one of \"thumb\", \"index\", \"middle\", \"ring\", \"pinky\"";
            if (!e.is_string()) Fail(at, expected);
            const std::string name = e.get<std::string>();
            const auto found = std::find_if(kFingerNames.begin(), kFingerNames.end(),
                                            [&](const char* n) { return name == n; });
            if (found == kFingerNames.end()) Fail(at, expected);
            // A finger named twice just sets its flag again, and an empty list sets none.
            k.pinch[static_cast<std::size_t>(found - kFingerNames.begin())] = true;
        }
    }

    KeyEvent Event(const json& j, const std::string& pointer) const {
        if (!j.is_object()) Fail(pointer, "an event object with \"t\" and \"key\"");
        OnlyKeys(j, pointer, {"t", "key"});
        KeyEvent e;
        e.t = Time(j, pointer);
        const std::string at = pointer + "/key";
        if (!j.contains("key")) Fail(at, "a key name such as \"space\" (missing)");
        // The type is tested first, because get<std::string>() throws the library's own exception
        // on anything but a string.
        if (!j["key"].is_string() || j["key"].get<std::string>().empty()) Fail(at, "a key name such as \"space\"");
        e.key = j["key"].get<std::string>();
        return e;
    }

private:
    std::string m_file;
};

json ReadMotionJson(const std::string& path) {
    try {
        return ReadJsonFile(path);
    } catch (const json::exception& e) {
        // Numbers beyond double range surface here rather than as syntax errors.
        std::string what = e.what();
        const auto cut = what.find("] ");
        if (cut != std::string::npos) what = what.substr(cut + 2);
        throw InputError(path + ": " + what);
    }
}

} // namespace

MotionFile LoadMotion(const std::string& path) {
    const json root = ReadMotionJson(path);
    const Reader r(path);
    // Has to come before OnlyKeys, which walks the root's keys and would report array indices as
    // unknown keys.
    if (!root.is_object()) r.Fail("", "an object with \"left\", \"right\", \"events\" and \"duration\"");
    r.OnlyKeys(root, "", {"duration", "left", "right", "events"});

    MotionFile motion;
    // The latest time of any keyframe or event, which becomes the duration when the file gives
    // none.
    double last = 0.0;
    for (int side = 0; side < 2; ++side) {
        const char* key = kHandKeys[side];
        // A hand left out keeps an empty list, which SampleHand reports as not initialised.
        if (!root.contains(key)) continue;
        const std::string pointer = std::string("/") + key;
        const json& list = root[key];
        if (!list.is_array()) r.Fail(pointer, "a list of keyframes");
        auto& keys = motion.hands[static_cast<std::size_t>(side)];
        for (std::size_t i = 0; i < list.size(); ++i) {
            // The pointer to the last keyframe is used only inside Keyframe, which returns by
            // value before push_back can move the elements.
            keys.push_back(r.Keyframe(list[i], pointer + "/" + std::to_string(i), keys.empty() ? nullptr : &keys.back()));
        }
        // The keyframes are in time order, so the last one is the latest; events are not, so each
        // of them is compared below.
        if (!keys.empty()) last = std::max(last, keys.back().t);
    }
    if (root.contains("events")) {
        const json& list = root["events"];
        if (!list.is_array()) r.Fail("/events", "a list of events");
        for (std::size_t i = 0; i < list.size(); ++i) {
            motion.events.push_back(r.Event(list[i], "/events/" + std::to_string(i)));
            last = std::max(last, motion.events.back().t);
        }
    }
    if (root.contains("duration")) {
        const double d = r.Number(root["duration"], "/duration", 0.0, kMaxTime, "a number of seconds above 0, at most 1000000");
        // Number lets its lower limit through, so zero needs a test of its own.
        if (!(d > 0.0)) r.Fail("/duration", "a number of seconds above 0, at most 1000000");
        motion.duration = d;
    } else {
        // Hands ending at 2 s and an event at 3.5 s give 3.5 s. A file whose only keyframe is at 0
        // s must state a duration.
        if (!(last > 0.0)) r.Fail("/duration", "a number of seconds above 0 (no keyframe or event after 0 s to take it from)");
        motion.duration = last;
    }
    for (int side = 0; side < 2; ++side) {
        // Done once here, since SampleHand would otherwise place two whole hands for each blended
        // sample.
        for (MotionKeyframe& key : motion.hands[static_cast<std::size_t>(side)]) key.placed = KeyframeBones(key, side);
    }
    return motion;
}

namespace {
std::array<glm::vec3, kBoneCount> Placed(const MotionKeyframe& key, int side) {
    // Stored positions win, so changing a keyframe's wrist, rotation, curl or bones after loading
    // has no effect until `placed` is renewed or cleared. Keyframes without stored positions are
    // worked out on the spot.
    return key.placed ? *key.placed : KeyframeBones(key, side);
}
} // namespace

std::array<glm::vec3, kBoneCount> KeyframeBones(const MotionKeyframe& key, int side) {
    auto bones = PlaceHand(side, key.wrist, key.rotation, key.curl);
    // Overrides come last and replace single positions; the other bones stay where PlaceHand put
    // them.
    for (const auto& [bone, position] : key.bones) At(bones, bone, "bone overrides of a keyframe") = position;
    return bones;
}

// Flags and pinch hold from the latest keyframe at or before t until the next one, while bone
// positions move evenly between the two. Before the first and after the last keyframe the hand
// rests in that keyframe's pose.
HandPose SampleHand(const MotionFile& motion, int side, double t) {
    const auto& keys = At(motion.hands, side, "hands of the motion");
    // A NaN would fail each comparison in the search and quietly give the first keyframe.
    if (std::isnan(t)) throw std::invalid_argument("SampleHand(): time is not a number");
    HandPose pose;
    if (keys.empty()) {
        pose.initialised = false;
        pose.confident = false;
        return pose;
    }
    // next = first keyframe after t (binary search; keyframes are in time order).
    std::size_t lo = 0;
    std::size_t hi = keys.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        // With keyframes at 0, 1, 1 and 2 s and t = 1, the search ends at index 3, so the blend
        // starts from the second keyframe at 1 s.
        if (keys[mid].t <= t) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    const std::size_t next = lo;
    const MotionKeyframe& flags = keys[next == 0 ? 0 : next - 1];
    pose.initialised = flags.initialised;
    // A hand that is not initialised is never reported as confident, whatever its keyframe says.
    pose.confident = flags.initialised && flags.confident;
    pose.pinch = flags.pinch;

    if (next == 0) {
        pose.bones = Placed(keys.front(), side);
    } else if (next == keys.size()) {
        pose.bones = Placed(keys.back(), side);
    } else {
        const MotionKeyframe& a = keys[next - 1];
        const MotionKeyframe& b = keys[next];
        // a.t <= t < b.t, so the span is positive.
        const auto u = static_cast<float>((t - a.t) / (b.t - a.t));
        const auto from = Placed(a, side);
        const auto to = Placed(b, side);
        // For keyframes at 1 s and 3 s and t = 1.5, u is 0.25. Positions are mixed in a straight
        // line, not along an arc, so distances between bones can shrink midway through a turn.
        for (std::size_t i = 0; i < from.size(); ++i) pose.bones[i] = glm::mix(from[i], to[i], u);
    }
    return pose;
}

std::set<std::string> KeysDown(const MotionFile& motion, int frame, double fps) {
    // The negated comparison catches NaN as well as zero and negative rates.
    if (!(fps > 0.0) || !std::isfinite(fps)) throw std::invalid_argument("KeysDown(): fps must be a positive number");
    std::set<std::string> down;
    if (frame < 0) return down;
    const double hi = static_cast<double>(frame) / fps;
    const double lo = static_cast<double>(frame - 1) / fps;
    for (const KeyEvent& e : motion.events) {
        // Each frame takes the events after the previous frame's time up to and including its own:
        // at 90 fps an event at 0.02 s belongs to frame 2, which covers 0.0111 to 0.0222 s. One
        // frame's upper limit is computed just like the next one's lower limit, so no event is
        // lost or counted twice between them. Frame 0 takes those at 0 s.
        const bool inside = frame == 0 ? e.t <= 0.0 : (e.t > lo && e.t <= hi);
        if (inside) down.insert(e.key);
    }
    return down;
}

} // namespace sonotouch

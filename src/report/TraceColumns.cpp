/*
 * Sorts a trace's columns into sources, renderers, labels and values by name and text flag,
 * without looking at any row. ClassifyColumns first collects columns that share a path, then
 * breaks up the groups that lack a required field, turns what is left over into labels and values,
 * and names the sources last. The helpers read the hand, role, copy number and finger out of a
 * path. The result holds indices into the column list, so it fits just the list it was made from.
 */
#include "report/TraceColumns.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string_view>
#include <utility>

namespace sonotouch {

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

/// The last "/" segment of a path, without list indices and vector parts.
std::string BaseName(std::string name) {
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    const std::size_t hash = name.find('#');
    if (hash != std::string::npos) name = name.substr(0, hash);
    // Indices and vector parts can be stacked, so the loop strips one per round until neither
    // matches. "Room/Panel.disToShape[1].x" arrives as "Panel.disToShape[1].x", loses ".x", then
    // "[1]", and the last dot leaves "disToShape".
    while (true) {
        const std::size_t n = name.size();
        if (n >= 2 && name[n - 2] == '.' && (name[n - 1] == 'x' || name[n - 1] == 'y' || name[n - 1] == 'z')) {
            name.resize(n - 2);
        } else if (n >= 3 && name[n - 1] == ']') {
            const std::size_t open = name.rfind('[');
            if (open == std::string::npos) break;
            name.resize(open);
        } else {
            break;
        }
    }
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name = name.substr(dot + 1);
    return name;
}

enum class Field { Playing, Volume, Pitch, Starts, R, G, B, A, Enabled, Text, Other };

/// Fingertip order of the fingertip tones (thumb first), as the conditions make them.
constexpr const char* kFingers[] = {"thumb", "index", "middle", "ring", "pinky"};
// Must equal the number of entries in kFingers, because a copy number modulo this value is used as
// an index there.
constexpr int kTipsPerHand = 5;
constexpr std::string_view kCopy = "(Clone)";

/// A copy's path without its "#n", and n (1 for none): the n-th copy of one original.
std::pair<std::string, int> CopyOf(const std::string& path) {
    const std::size_t hash = path.rfind('#');
    // A "#" counts only in the last segment and with something behind it. Without a slash, rfind
    // gives npos and adding 1 wraps to 0, so that test then rejects nothing.
    if (hash == std::string::npos || hash < path.rfind('/') + 1 || hash + 1 == path.size()) return {path, 1};
    int n = 0;
    for (std::size_t i = hash + 1; i < path.size(); ++i) {
        // Checking n before the multiplication keeps a long row of digits from overflowing int;
        // such a path is treated as an original, like one with a non-digit after the "#".
        if (!std::isdigit(static_cast<unsigned char>(path[i])) || n > 100000) return {path, 1};
        n = n * 10 + (path[i] - '0');
    }
    return {path.substr(0, hash), n};
}

/// The last "/" segment of a path.
std::string LastSegment(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// `column` with its hand index named, when it is one of `pair`'s two ("<pair>[0]", then the
/// end or another part); the hand, or None.
HandOf HandPairIndex(const std::string& column, const std::string& pair, std::string& label) {
    // With pair "Panel.dis", the column "Panel.dis[1].x" gives Right and the label
    // "Panel.dis[right].x", while "Panel.dis[10]" fails because its three characters are "[10".
    // The label is written on a match only; ClassifyColumns relies on that to keep its default.
    if (column.size() < pair.size() + 3 || column.compare(0, pair.size(), pair) != 0) return HandOf::None;
    const std::string index = column.substr(pair.size(), 3);
    if (index != "[0]" && index != "[1]") return HandOf::None;
    const std::size_t rest = pair.size() + 3;
    if (rest < column.size() && column[rest] != '[' && column[rest] != '.') return HandOf::None;
    const bool left = index == "[0]";
    label = pair + (left ? "[left]" : "[right]") + column.substr(rest);
    return left ? HandOf::Left : HandOf::Right;
}

/// The finger (0 thumb … 4 pinky) of a fingertip tone at `path`, -1 for another source;
/// `copies` is how many copies of its original the trace holds (five per condition that makes
/// them).
int FingertipToneFinger(const std::string& path, int copies) {
    const auto [original, n] = CopyOf(path);
    // The copies must come in full sets of five, or the copy number says nothing about the finger.
    // In a trace with ten copies, number 7 gives (7 - 1) % 5 = 1, the index finger of the second
    // set.
    if (!original.ends_with(kCopy) || copies <= 0 || copies % kTipsPerHand != 0 || n < 1 || n > copies) return -1;
    if (RoleOfSource(path) != SourceRole::Touch || HandOfName(path) == HandOf::None) return -1;
    return (n - 1) % kTipsPerHand;
}

Field FieldOf(const std::string& f) {
    static const std::map<std::string, Field> kFields = {
        {"playing", Field::Playing}, {"volume", Field::Volume}, {"pitch", Field::Pitch}, {"starts", Field::Starts},
        {"r", Field::R},             {"g", Field::G},           {"b", Field::B},         {"a", Field::A},
        {"enabled", Field::Enabled}, {"text", Field::Text}};
    const auto it = kFields.find(f);
    return it == kFields.end() ? Field::Other : it->second;
}

} // namespace

const char* HandName(HandOf hand) {
    switch (hand) {
    case HandOf::Left: return "left";
    case HandOf::Right: return "right";
    case HandOf::None: break;
    }
    return "";
}

HandOf HandOfName(const std::string& name) {
    const std::string base = BaseName(name);
    const std::string lower = Lower(base);
    const bool left = lower.find("left") != std::string::npos;
    const bool right = lower.find("right") != std::string::npos;
    // The words decide before the suffixes, and a name with both words gets no hand whatever its
    // ending. The suffix tests below use the original case: "woodTapL" is left, but "HTML" is not,
    // since its "M" is no lower-case letter.
    if (left != right) return left ? HandOf::Left : HandOf::Right;
    if (left && right) return HandOf::None;
    const std::size_t n = base.size();
    if (n >= 3 && base[n - 2] == '_') {
        if (base[n - 1] == 'l' || base[n - 1] == 'L') return HandOf::Left;
        if (base[n - 1] == 'r' || base[n - 1] == 'R') return HandOf::Right;
    }
    if (n >= 2 && std::islower(static_cast<unsigned char>(base[n - 2]))) {
        if (base[n - 1] == 'L') return HandOf::Left;
        if (base[n - 1] == 'R') return HandOf::Right;
    }
    return HandOf::None;
}

SourceRole RoleOfSource(const std::string& path) {
    const std::string lower = Lower(BaseName(path));
    // The first match wins, so the order is part of the rule: a name with both "edge" and "touch"
    // is an Edge source.
    if (lower.find("corner") != std::string::npos) return SourceRole::Corner;
    if (lower.find("edge") != std::string::npos) return SourceRole::Edge;
    if (lower.find("trigger") != std::string::npos || lower.find("touch") != std::string::npos) return SourceRole::Touch;
    if (lower.find("guide") != std::string::npos || lower.find("distance") != std::string::npos) return SourceRole::Guidance;
    return SourceRole::Other;
}

TraceLayout ClassifyColumns(const std::vector<TraceColumn>& columns, const std::vector<std::string>& handPairs) {
    TraceLayout layout;
    // The maps hold positions and not pointers, because the vectors may move their elements as
    // they grow.
    std::map<std::string, std::size_t> sourceAt, rendererAt;
    std::vector<int> leftover;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string& name = columns[i].name;
        const int index = static_cast<int>(i);
        // Tested before the field names, so that "var.volume" stays a shared value and does not
        // start a source.
        if (name.rfind("var.", 0) == 0) {
            leftover.push_back(index);
            continue;
        }
        const std::size_t dot = name.rfind('.');
        const Field field = dot == std::string::npos ? Field::Other : FieldOf(name.substr(dot + 1));
        const std::string path = dot == std::string::npos ? name : name.substr(0, dot);
        switch (field) {
        case Field::Playing:
        case Field::Volume:
        case Field::Pitch:
        case Field::Starts: {
            auto [it, fresh] = sourceAt.try_emplace(path, layout.sources.size());
            if (fresh) {
                TraceLayout::Source source;
                source.path = path;
                source.hand = HandOfName(path);
                source.role = RoleOfSource(path);
                layout.sources.push_back(std::move(source));
            }
            TraceLayout::Source& s = layout.sources[it->second];
            int& slot = field == Field::Playing ? s.playing : field == Field::Volume ? s.volume : field == Field::Pitch ? s.pitch : s.starts;
            // When two columns claim the same field, the first keeps it and the later one ends up
            // among the labels or values instead of being lost.
            if (slot < 0) slot = index; else leftover.push_back(index);
            break;
        }
        case Field::R:
        case Field::G:
        case Field::B:
        case Field::A:
        case Field::Enabled: {
            auto [it, fresh] = rendererAt.try_emplace(path, layout.renderers.size());
            if (fresh) layout.renderers.push_back({path});
            TraceLayout::Renderer& r = layout.renderers[it->second];
            int& slot = field == Field::R ? r.r : field == Field::G ? r.g : field == Field::B ? r.b : field == Field::A ? r.a : r.enabled;
            if (slot < 0) slot = index; else leftover.push_back(index);
            break;
        }
        case Field::Text:
            if (columns[i].isText) {
                layout.labels.push_back({path, index});
            } else {
                leftover.push_back(index);
            }
            break;
        case Field::Other: leftover.push_back(index); break;
        }
    }
    // A group without its defining fields was a component's fields after all.
    auto keepSources = std::stable_partition(layout.sources.begin(), layout.sources.end(), [](const auto& s) { return s.playing >= 0; });
    // stable_partition leaves the rejected groups intact behind the iterator, unlike remove_if, so
    // their columns can be saved before the erase. A "Lamp.volume" without "Lamp.playing" thus
    // returns as an ordinary value.
    for (auto it = keepSources; it != layout.sources.end(); ++it) {
        for (int c : {it->volume, it->pitch, it->starts}) if (c >= 0) leftover.push_back(c);
    }
    layout.sources.erase(keepSources, layout.sources.end());
    auto keepRenderers = std::stable_partition(layout.renderers.begin(), layout.renderers.end(),
                                               [](const auto& r) { return r.r >= 0 && r.g >= 0 && r.b >= 0; });
    for (auto it = keepRenderers; it != layout.renderers.end(); ++it) {
        for (int c : {it->r, it->g, it->b, it->a, it->enabled}) if (c >= 0) leftover.push_back(c);
    }
    layout.renderers.erase(keepRenderers, layout.renderers.end());
    // Columns saved from broken-up groups were appended at the end; sorting puts the leftovers
    // back in trace order.
    std::sort(leftover.begin(), leftover.end());
    for (int c : leftover) {
        const auto& column = columns[static_cast<std::size_t>(c)];
        if (column.isText) {
            layout.labels.push_back({column.name, c});
            continue;
        }
        TraceLayout::Value v;
        v.name = column.name;
        v.column = c;
        v.shared = column.name.rfind("var.", 0) == 0;
        v.hand = HandOfName(v.shared ? column.name.substr(4) : column.name);
        v.label = v.name;
        if (!v.shared) {
            // The first matching pair wins and overrides the hand read from the name; without a
            // match, both the hand and the label set above stay.
            for (const std::string& pair : handPairs) {
                const HandOf hand = HandPairIndex(column.name, pair, v.label);
                if (hand == HandOf::None) continue;
                v.hand = hand;
                break;
            }
        }
        v.isDistance = v.shared && Lower(column.name.substr(4)).find("dis") != std::string::npos;
        layout.values.push_back(std::move(v));
    }
    // Fingertip tones are named by hand and finger; other sources by their own name.
    std::map<std::string, int> copies;
    // A separate pass first, because FingertipToneFinger needs the total number of copies before
    // it can judge a single one. Sources dropped above are not counted.
    for (const auto& source : layout.sources) ++copies[CopyOf(source.path).first];
    for (auto& source : layout.sources) {
        const auto [original, n] = CopyOf(source.path);
        source.finger = FingertipToneFinger(source.path, copies[original]);
        if (source.finger < 0) {
            source.label = LastSegment(source.path);
            continue;
        }
        source.label = std::string(HandName(source.hand)) + " " + kFingers[source.finger] + " tone";
        // A second condition's set of five: "left index tone 2".
        if (n > kTipsPerHand) source.label.append(" ").append(std::to_string((n - 1) / kTipsPerHand + 1));
    }
    return layout;
}

} // namespace sonotouch

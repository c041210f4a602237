#pragma once

#include "report/TraceReader.h"

#include <string>
#include <vector>

namespace sonotouch {

/// Which hand a trace column belongs to, read off its name (docs/analysis.md).
enum class HandOf { None, Left, Right };

/// What an audio source does, read off its object's name (the fixed names of the conditions'
/// audio sources, e.g. Audio_trigger_left, Audio_edge_right_0529).
enum class SourceRole { Other, Touch, Edge, Corner, Guidance };

/// The trace's columns grouped by what they show; -1 where a field is absent.
/// Indices are into the trace's columns (TraceReader::Columns, TraceRow's lists).
struct TraceLayout {
    struct Source {
        std::string path;
        /// What the page calls it: "left index tone" for a fingertip tone (the copies of a
        /// hand's touch source that the fingertip-tone conditions make, five per hand in
        /// fingertip order: "Audio_touch_left_0529(Clone)", "…(Clone)#2" … "#5"), else the
        /// last segment of its path.
        std::string label;
        HandOf hand = HandOf::None;
        SourceRole role = SourceRole::Other;
        int finger = -1; // a fingertip tone's finger (0 thumb … 4 pinky)
        int playing = -1, volume = -1, pitch = -1, starts = -1;
    };
    struct Renderer {
        std::string path;
        int r = -1, g = -1, b = -1, a = -1, enabled = -1;
    };
    struct Label {
        std::string path;
        int text = -1;
    };
    /// A shared value (`var.<name>`) or a traced component field.
    struct Value {
        std::string name; // the column's name
        /// What the page calls it: the name, with a per-hand index named ("disToShape[left]").
        std::string label;
        HandOf hand = HandOf::None;
        bool shared = false;
        bool isDistance = false; // a shared value whose name says distance (dis...)
        int column = -1;
    };
    std::vector<Source> sources;
    std::vector<Renderer> renderers;
    std::vector<Label> labels;
    std::vector<Value> values;
};

/// Groups the columns by their names: `<path>.playing|volume|pitch|starts` (an audio source,
/// which needs .playing), `<path>.r|g|b|a|enabled` (a renderer, which needs .r .g .b),
/// `<path>.text` (a label), `var.<name>` (a shared value), anything else a traced field.
/// `handPairs` (RunFolder::handPairs) are fields whose index [0] is the left hand and [1] the
/// right: a traced column `<pair>[0]…` is the left hand's.
TraceLayout ClassifyColumns(const std::vector<TraceColumn>& columns, const std::vector<std::string>& handPairs = {});

/// The hand a name stands for: "left"/"right" anywhere (any case), or a final "_l"/"_r", or a
/// final capital L/R after a lower-case letter (woodTapL); list indices and .x/.y/.z parts
/// are ignored. Both or neither: None.
HandOf HandOfName(const std::string& name);

SourceRole RoleOfSource(const std::string& path);

const char* HandName(HandOf hand); // "left", "right", ""

} // namespace sonotouch

#pragma once

#include "report/HandMeasures.h"

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sonotouch {

/// What the run recorded of the hands themselves, read back for the page: hands.csv (contact
/// and nearest distance per frame and hand), the cues of events.tsv and the rows of
/// trials.csv. hands.csv and events.tsv are read row by row, so memory grows with the contact
/// spans and the thinned distance lines only.
struct HandRecords {
    struct Hand {
        bool present = false;                                // the run has rows of this hand
        std::vector<FrameSpan> contact;                      // frames with contact 1
        std::vector<std::pair<long long, float>> distance;   // the chart's line (NaN: not measured)
        double minDistance = INFINITY;                       // over the measured frames
    };
    struct Cues {
        long long count = 0;
        std::optional<long long> first; // frame
    };
    std::array<Hand, 2> hands;                    // index HandSide; empty without hands.csv
    bool hasHands = false;                        // hands.csv is there
    bool hasEvents = false;                       // events.tsv is there
    std::array<Cues, 2> edgeCues, cornerCues;     // from events.tsv
    /// Frames in which any of the hand's edge (corner) sounds is audible (events.tsv): the time
    /// its fingers spent near an edge (a corner), as the condition tells it.
    std::array<long long, 2> edgeFrames{}, cornerFrames{};
    bool hasTrials = false;                       // trials.csv is there
    std::vector<std::string> trialColumns;        // trials.csv's header
    std::vector<std::vector<std::string>> trials; // its rows, cell by cell
};

/// hands.csv, events.tsv and trials.csv of the run folder `dir` whose first `frames` frames
/// ran; each is optional (a run made before they were written has none). InputError naming
/// the file and line when one is there but not as the run writes it.
HandRecords ReadHandRecords(const std::string& dir, long long frames, int fps);

} // namespace sonotouch

#pragma once

#include "report/HandMeasures.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sonotouch {

/// What a study gathers of one finished run (docs/analysis.md, "Studies"): each hand's figures
/// of the report's summary, with its guidance volume and index fingertip path, the trials, and
/// the lanes the study page draws.
struct RunMeasures {
    struct Hand {
        bool present = false; // the run has rows of this hand in hands.csv
        HandMeasures summary;
        /// Mean over the frames of the loudest of the hand's guidance sources that plays (0 in a
        /// frame where none does); none when the trace has no guidance source of that hand.
        std::optional<double> guidanceVolume;
        /// Metres the index fingertip moved, summed over consecutive tracked frames.
        double indexPath = 0.0;
        // The page's lanes, thinned as the report's.
        std::vector<std::pair<long long, float>> distance; // hands.csv's distance
        std::vector<std::pair<long long, float>> volume;   // the loudest guidance volume
        std::vector<long long> edgeStarts, cornerStarts;   // frames with start requests of its edge, corner sources
    };
    std::array<Hand, 2> hands; // index HandSide
    long long trials = 0;
    double trialTime = 0.0; // seconds, summed over the trials
    long long frames = 0;
    int fps = 0;
    bool hasAudio = false;
};

/// Reads the finished run in `dir`. InputError as the report's readers give it.
RunMeasures MeasureRun(const std::string& dir);

} // namespace sonotouch

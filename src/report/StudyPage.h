#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sonotouch {

/// What the study page shows (docs/studies.md): the conditions side by side on each motion,
/// and the measures across motions per condition.
struct StudyPageData {
    std::string name;
    std::string description;
    std::vector<std::string> conditions; // in the study's order
    /// One condition's run on the group's motion: its lanes and its audio, linked.
    struct Lane {
        std::string condition;
        std::string folder; // relative to the study's folder
        bool hasAudio = false;
        long long frames = 0;
        int fps = 0;
        std::array<std::vector<std::pair<long long, float>>, 2> distance; // per hand, thinned
        std::array<std::vector<std::pair<long long, float>>, 2> volume;   // the loudest guidance volume
        std::array<std::vector<long long>, 2> edge, corner;              // start requests' frames
    };
    /// The runs that share a motion, seed, participant and session.
    struct Group {
        std::string title;
        std::vector<Lane> lanes;
    };
    std::vector<Group> groups;
    /// One run and hand's measures, for the plots across motions.
    struct Point {
        std::string condition, motion, participant, hand, folder;
        unsigned long long seed = 0;
        std::vector<std::optional<double>> values; // as `measures`
    };
    std::vector<std::string> measures; // the measures' names, as study.csv's columns
    std::vector<Point> points;
    /// Runs that did not finish: folder, status, error.
    std::vector<std::array<std::string, 3>> failed;
};

/// The study page's HTML; the same data gives the same bytes.
std::string StudyHtml(const StudyPageData& data);

/// Writes `dir`/study.html whole (under study.html.part, then renamed) and returns its path;
/// OutputError when it cannot.
std::string WriteStudyHtml(const std::string& dir, const StudyPageData& data);

} // namespace sonotouch

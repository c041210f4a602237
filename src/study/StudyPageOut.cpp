/*
 * Turns gathered runs into the data of the study's HTML page and hands it to the page writer. One
 * pass over the runs sorts out those without measures, assigns the rest to groups and adds a point
 * per hand present. A second pass orders each group's runs by condition and makes a lane of each.
 * The groups keep pointers into the caller's runs and their plan, so both must stay in place until
 * the data is built.
 */
#include "study/StudyPageOut.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace sonotouch {

StudyPageData StudyPageDataOf(const Study& s, const std::vector<GatheredRun>& runs) {
    StudyPageData d;
    d.name = s.name;
    d.description = s.description;
    for (const StudyCondition& c : s.conditions) d.conditions.push_back(c.name);
    // These 14 names pair by position with the 14 values pushed into a point below; a measure
    // added, removed or moved here needs the same change there.
    d.measures = {"first_contact", "contact_time", "contacts", "min_distance", "edge_cues", "first_edge_cue", "edge_time",
                  "corner_cues", "first_corner_cue", "corner_time", "guidance_volume", "index_path", "trials", "trial_time"};
    using Key = std::tuple<std::string, int, std::string, unsigned long long>;
    std::map<Key, std::size_t> groupOf;
    std::vector<std::vector<const GatheredRun*>> members;
    for (const GatheredRun& g : runs) {
        const PlannedRun& r = *g.plan;
        // A run without measures gives no point and no lane, only an entry in the failed list.
        if (!g.measures) {
            d.failed.push_back({r.folder, g.status.status, g.status.error});
            continue;
        }
        // Runs that differ only in condition get equal keys and so share a group; a run without a
        // session counts as 0.
        const Key key{r.participant, r.session.value_or(0), r.motion.name, r.seed};
        // The index stored for a new key is the position its group is about to take, so d.groups
        // and members must grow together.
        auto [it, fresh] = groupOf.emplace(key, d.groups.size());
        if (fresh) {
            std::string title = r.motion.name + ", seed " + std::to_string(r.seed);
            if (!r.participant.empty()) title = "sub-" + r.participant + " ses-" + std::to_string(r.session.value_or(1)) + ": " + title;
            d.groups.push_back({title, {}});
            members.emplace_back();
        }
        members[it->second].push_back(&g);

        const RunMeasures& m = *g.measures;
        for (std::size_t side = 0; side < 2; ++side) {
            const RunMeasures::Hand& h = m.hands[side];
            if (!h.present) continue;
            const HandMeasures& x = h.summary;
            // Keeps "not known" apart from zero: with no source for edge cues the count is left
            // empty, while a source that gave no cue yields 0.
            auto opt = [](bool has, double v) { return has ? std::optional<double>(v) : std::nullopt; };
            const bool contact = !x.contactBasis.empty(), edges = !x.edgeSources.empty(), corners = !x.cornerSources.empty();
            d.points.push_back({s.conditions[static_cast<std::size_t>(r.condition)].name, r.motion.name, r.participant,
                                side == 0 ? "left" : "right", r.folder, r.seed,
                                {contact ? x.firstContact : std::nullopt, opt(contact, x.contactTime),
                                 opt(contact, static_cast<double>(x.contactSpans.size())), x.minDistance,
                                 opt(edges, static_cast<double>(x.edgeCues)), edges ? x.firstEdgeCue : std::nullopt,
                                 edges ? x.edgeTime : std::nullopt, opt(corners, static_cast<double>(x.cornerCues)),
                                 corners ? x.firstCornerCue : std::nullopt, corners ? x.cornerTime : std::nullopt, h.guidanceVolume,
                                 h.indexPath, static_cast<double>(m.trials), m.trialTime}});
        }
    }
    for (std::size_t i = 0; i < d.groups.size(); ++i) {
        std::vector<const GatheredRun*>& list = members[i];
        // A participant's runs arrive in that participant's own order; sorting by condition index
        // makes lanes line up between groups, and stability keeps plan order among runs of one
        // condition.
        std::stable_sort(list.begin(), list.end(), [](const GatheredRun* a, const GatheredRun* b) { return a->plan->condition < b->plan->condition; });
        for (const GatheredRun* g : list) {
            const RunMeasures& m = *g->measures;
            StudyPageData::Lane lane;
            lane.condition = s.conditions[static_cast<std::size_t>(g->plan->condition)].name;
            lane.folder = g->plan->folder;
            lane.hasAudio = m.hasAudio;
            lane.frames = m.frames;
            lane.fps = m.fps;
            for (std::size_t side = 0; side < 2; ++side) {
                lane.distance[side] = m.hands[side].distance;
                lane.volume[side] = m.hands[side].volume;
                lane.edge[side] = m.hands[side].edgeStarts;
                lane.corner[side] = m.hands[side].cornerStarts;
            }
            d.groups[i].lanes.push_back(std::move(lane));
        }
    }
    return d;
}

void WriteStudyPage(const Study& study, const std::vector<GatheredRun>& runs, const std::string& dir) {
    WriteStudyHtml(dir, StudyPageDataOf(study, runs));
}

} // namespace sonotouch

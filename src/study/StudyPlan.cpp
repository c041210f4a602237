/*
 * Expands a study into a flat list of runs and builds the command line for each. PlanStudy first
 * settles the order of conditions per participant, then adds runs from the explicit list, the
 * plain grid or the grid per participant, and last checks that no two share a folder. A run's
 * folder, set as it is added, is what RunArguments later joins to the study's folder as the output
 * path. Condition and participant indices are used unchecked and must fit the study they came
 * from.
 */
#include "study/StudyPlan.h"

#include "platform/base/Errors.h"
#include "study/LatinSquare.h"

#include <cstdio>
#include <filesystem>
#include <map>

namespace sonotouch {

namespace fs = std::filesystem;

namespace {

// The names are joined as path segments, so they must have no separators: an absolute segment
// would replace what stands before it.
std::string Folder(const Study& s, const PlannedRun& r) {
    fs::path f = r.participant.empty() ? fs::path("runs")
                                       : fs::path("sub-" + r.participant) / ("ses-" + std::to_string(r.session.value_or(1)));
    return (f / s.conditions[static_cast<std::size_t>(r.condition)].name / r.motion.name / std::to_string(r.seed)).string();
}

} // namespace

StudyPlan PlanStudy(const Study& s) {
    StudyPlan plan;
    const int n = static_cast<int>(s.conditions.size());
    const std::vector<std::vector<int>> square = BalancedLatinSquare(n);
    std::vector<int> listed;
    for (int c = 0; c < n; ++c) listed.push_back(c);
    // Adds one order per participant entry at the same index, which the lookups by participant
    // index below rely on.
    for (std::size_t k = 0; k < s.participants.size(); ++k) {
        const StudyParticipant& p = s.participants[k];
        ParticipantOrder o{p.id, p.session, p.order, "given"};
        if (o.order.empty() && s.counterbalance) {
            // The row follows the entry's place in the study, counting entries with a given order
            // too. With a square of 4 rows, the fifth entry (k = 4) wraps to index 0, reported as
            // row 1.
            const std::size_t row = k % square.size();
            o.order = square[row];
            o.from = "balanced Latin square row " + std::to_string(row + 1);
        } else if (o.order.empty()) {
            o.order = listed;
            o.from = "as listed";
        }
        plan.orders.push_back(std::move(o));
    }

    auto add = [&](PlannedRun r) {
        r.folder = Folder(s, r);
        plan.runs.push_back(std::move(r));
    };
    if (!s.runs.empty()) {
        for (const StudyListedRun& l : s.runs) {
            PlannedRun r{.condition = l.condition, .motion = l.motion, .seed = l.seed};
            if (l.participant >= 0) {
                const ParticipantOrder& o = plan.orders[static_cast<std::size_t>(l.participant)];
                r.participant = o.id;
                r.session = o.session;
                // The position counts from 1: for the order 2, 0, 1 condition 0 gets 2. A listed
                // condition that is missing from the order leaves it at 0.
                for (std::size_t i = 0; i < o.order.size(); ++i) {
                    if (o.order[i] == l.condition) r.position = static_cast<int>(i) + 1;
                }
            }
            add(std::move(r));
        }
    } else if (s.participants.empty()) {
        for (int c = 0; c < n; ++c) {
            for (const StudyMotion& m : s.motions) {
                for (const std::uint64_t seed : s.seeds) add({.condition = c, .motion = m, .seed = seed});
            }
        }
    } else {
        for (std::size_t k = 0; k < s.participants.size(); ++k) {
            const StudyParticipant& p = s.participants[k];
            const ParticipantOrder& o = plan.orders[k];
            const std::vector<StudyMotion>& motions = p.motions.empty() ? s.motions : p.motions;
            // Conditions form the outer loop, so a participant finishes the motions and seeds of
            // one condition before the next begins in the plan.
            for (std::size_t i = 0; i < o.order.size(); ++i) {
                for (const StudyMotion& m : motions) {
                    for (const std::uint64_t seed : s.seeds) {
                        add({.condition = o.order[i], .motion = m, .seed = seed, .participant = p.id, .session = p.session,
                             .position = static_cast<int>(i) + 1});
                    }
                }
            }
        }
    }

    // Two runs in one folder would overwrite each other. This happens when a listed run is
    // repeated, or when different motion files share a name, which is why the message gives both
    // paths.
    std::map<std::string, std::size_t> folders;
    for (std::size_t i = 0; i < plan.runs.size(); ++i) {
        const auto [it, fresh] = folders.emplace(plan.runs[i].folder, i);
        if (!fresh) {
            throw InputError(s.path + ": /runs: expected runs into distinct folders, but runs " + std::to_string(it->second + 1) +
                             " and " + std::to_string(i + 1) + " both go to " + plan.runs[i].folder + " (" +
                             plan.runs[it->second].motion.path + ", " + plan.runs[i].motion.path + ")");
        }
    }
    return plan;
}

std::string OverridesFile(const std::string& studyDir, const StudyCondition& condition) {
    // Made absolute and normalized, so the argument does not depend on the directory a run is
    // started from.
    return (fs::absolute(studyDir) / "conditions" / (condition.name + ".json")).lexically_normal().string();
}

std::vector<std::string> RunArguments(const Study& s, const PlannedRun& r, const std::string& studyDir, const std::string& overridesFile) {
    const StudyCondition& c = s.conditions[static_cast<std::size_t>(r.condition)];
    std::vector<std::string> a{"run", c.scene, "--motion", r.motion.path, "--out",
                               (fs::absolute(studyDir) / r.folder).lexically_normal().string(), "--fps", std::to_string(s.fps),
                               "--seed", std::to_string(r.seed)};
    if (s.duration) {
        char buf[64];
        // 17 significant digits bring back exactly the same double when read; 0.1 is written as
        // 0.10000000000000001.
        std::snprintf(buf, sizeof buf, "%.17g", *s.duration);
        a.insert(a.end(), {"--duration", buf});
    }
    if (!s.now.empty()) a.insert(a.end(), {"--now", s.now});
    if (!r.participant.empty()) a.insert(a.end(), {"--participant", r.participant, "--session", std::to_string(r.session.value_or(1))});
    // The file must have been written before the run starts; PrepareStudyFolder does so for the
    // conditions that have overrides.
    if (!c.overrides.empty()) a.insert(a.end(), {"--overrides", overridesFile});
    return a;
}

} // namespace sonotouch

/*
 * Measures both hands against the explored shape once a frame and feeds the result to the hands,
 * events, trials and view records. Measure fills m_samples: first positions and distances, then
 * the contacts the trigger step found, then its own overlap tests for a hand still without one.
 * Frame passes those samples on, to the events before the trials and the view, which take the cue
 * counts from the events. A side without a skeleton keeps a null pointer, and the loops over the
 * hands skip it.
 */
#include "runtime/records/RunRecords.h"

#include "core/BoneId.h"
#include "explorers/common/TrialTimer.h"
#include "platform/hands/Bones.h"
#include "platform/hands/HandSkeleton.h"
#include "platform/hands/TrackedHand.h"
#include "platform/scene/CapsuleCollider.h"
#include "platform/scene/Collider.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Physics.h"
#include "platform/scene/Scene.h"
#include "runtime/output/OutputError.h"
#include "runtime/records/EventsRecord.h"
#include "runtime/records/ExploredShape.h"
#include "runtime/records/HandsRecord.h"
#include "runtime/records/TrialsRecord.h"
#include "runtime/records/ViewFrame.h"
#include "runtime/records/ViewRecord.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <stdexcept>

namespace sonotouch {

namespace fs = std::filesystem;

namespace {

/// A pointer's slot in a table of 2^(64 - shift) slots (Fibonacci hashing).
std::size_t HashSlot(const void* p, int shift) {
    // The top 64 - shift bits of the product are the slot: a shift of 62 leaves two bits, slots 0
    // to 3. The shift must stay below 64, as shifting a 64-bit value by 64 is undefined.
    return static_cast<std::size_t>((static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)) * 0x9E3779B97F4A7C15ull) >> shift);
}

} // namespace

RunRecords::RunRecords(const std::string& outDir, Scene& scene, const std::vector<LoadedScene::ExploredRequest>& explored,
                       int fps, bool traceClearsStarts, OutputWorker* worker)
    : m_scene(&scene) {
    // As the run applies the motion: a hand is left unless its hand component says right.
    scene.ForEachObject([&](GameObject& o) {
        auto* skeleton = o.GetComponent<HandSkeleton>();
        if (skeleton == nullptr) return;
        const auto* hand = o.GetComponent<TrackedHand>();
        const int side = hand != nullptr && hand->side == "right" ? 1 : 0;
        // The first skeleton found for a side keeps it; later ones are ignored.
        if (m_skeletons[static_cast<std::size_t>(side)] == nullptr) m_skeletons[static_cast<std::size_t>(side)] = skeleton;
    });
    for (int h = 0; h < 2; ++h) {
        const auto i = static_cast<std::size_t>(h);
        HandSkeleton* s = m_skeletons[i];
        if (s == nullptr) continue;
        m_capsules[i] = HandCapsules(*s);
        const auto& own = s->capsules();
        // The sizes are compared first because std::equal reads as many elements of the second
        // list as the first one has. The same capsules in another order count as different, which
        // only costs Measure its shortcut by the box.
        m_skeletonCapsules[i] = m_capsules[i].size() == own.size() && std::equal(own.begin(), own.end(), m_capsules[i].begin());
        m_poseCounts[i] = s->poseCount();
    }
    // Slots and shift move together, so that slots stays 2^(64 - shift). With 40 capsules the
    // table doubles from 4 to 256 slots and the shift falls from 62 to 56. Without capsules it
    // keeps 4 empty slots, and lookups still end.
    std::size_t slots = 4;
    m_capsuleHashShift = 62;
    while (slots < 4 * (m_capsules[0].size() + m_capsules[1].size())) {
        slots *= 2;
        --m_capsuleHashShift;
    }
    m_capsuleHands.assign(slots, {nullptr, -1});
    for (int h = 0; h < 2; ++h) {
        for (const CapsuleCollider* c : m_capsules[static_cast<std::size_t>(h)]) {
            // A taken slot sends the capsule on to the next one, wrapping at the end of the table.
            // A capsule listed under both hands keeps one slot, with the right hand's index,
            // written last.
            std::size_t i = HashSlot(c, m_capsuleHashShift);
            while (m_capsuleHands[i].first != nullptr && m_capsuleHands[i].first != c) i = (i + 1) & (slots - 1);
            m_capsuleHands[i] = {c, h};
        }
    }
    m_shape = std::make_unique<ExploredShape>(scene, explored);
    const fs::path out(outDir);
    m_hands = std::make_unique<HandsRecord>((out / "hands.csv").string(), scene, worker);
    m_events = std::make_unique<EventsRecord>((out / "events.tsv").string(), (out / "events.json").string(), scene,
                                              *m_shape, fps, traceClearsStarts, worker);
    m_trials = std::make_unique<TrialsRecord>((out / "trials.csv").string(), fps, worker);
    // Only the radii of the world segments are kept. A missing hand or capsule leaves its radius
    // at 0.
    std::array<std::array<float, kBoneCount>, 2> radii{};
    for (std::size_t h = 0; h < 2; ++h) {
        if (m_skeletons[h] == nullptr) continue;
        const auto& capsules = m_skeletons[h]->capsules();
        for (std::size_t b = 0; b < capsules.size(); ++b) {
            glm::vec3 a, e;
            if (capsules[b] != nullptr) capsules[b]->WorldSegment(a, e, radii[h][b]);
        }
    }
    m_view = std::make_unique<ViewRecord>((out / "capsules.bin").string(), fps, radii, worker);
}

// Probes from the hashed slot as the constructor did when filling the table. An empty slot ends
// the search, and there is one at all times because the table is at most a quarter full.
int RunRecords::CapsuleHand(const Collider* c) const {
    const std::size_t mask = m_capsuleHands.size() - 1;
    for (std::size_t i = HashSlot(c, m_capsuleHashShift);; i = (i + 1) & mask) {
        const auto& [capsule, hand] = m_capsuleHands[i];
        if (capsule == c) return hand;
        if (capsule == nullptr) return -1;
    }
}

RunRecords::~RunRecords() {
    if (m_closed) return;
    try {
        // Spans still open end just after the last frame recorded, or at 0 when there was none.
        Close(m_nextFrame);
    } catch (...) {
        // Close reports failures; a destructor cannot.
    }
}

// Runs in three passes: distances for both hands, contacts taken from the trigger step, then
// overlap tests for each hand that has no contact yet. The samples are replaced in the first pass,
// so the contacts must be set after it.
void RunRecords::Measure(int frame, bool justPosed) {
    if (m_closed) throw std::logic_error("RunRecords::Measure(): the records are closed");
    const std::vector<const Collider*>& shape = m_shape->LiveColliders();
    m_shapePresent = !shape.empty();
    std::array<bool, 2> posed{};
    for (int h = 0; h < 2; ++h) {
        const auto i = static_cast<std::size_t>(h);
        if (m_skeletons[i] == nullptr) continue;
        // The pose count differs from the one at the last measure only if the skeleton was posed
        // since; otherwise its box may be out of date and is not used below.
        posed[i] = m_skeletons[i]->poseCount() != m_poseCounts[i];
        m_poseCounts[i] = m_skeletons[i]->poseCount();
        const auto& capsules = m_capsules[i];
        m_stepAllCapsules[i] = std::all_of(capsules.begin(), capsules.end(), [](const Collider* c) { return c->rigidbody; });
        m_samples[i] = MeasureHand(*m_skeletons[i], shape, m_likelyTip[i], &m_bounds[i]);
        // While the hand cannot be measured, the last known tip stays the first guess for when it
        // can be again.
        if (m_samples[i].nearestTip >= 0) m_likelyTip[i] = m_samples[i].nearestTip;
    }
    // The trigger step has tested every live trigger of the shape against every live capsule:
    // its contacts stand, and only the other pairs are tested here.
    m_stepped.clear();
    m_untested.clear();
    // For example, a shape of one trigger and two solid colliders gives one entry in m_stepped and
    // two in m_untested.
    for (const Collider* c : shape) (c->isTrigger ? m_stepped : m_untested).push_back(c);
    if (!m_stepped.empty()) {
        m_scene->physics().ForEachOverlap([&](const Collider& trigger, const Collider& other) {
            if (m_samples[0].contact && m_samples[1].contact) return; // nothing left to learn
            // The step also reports overlaps with triggers that are not part of the shape; those
            // say nothing about this contact.
            if (std::find(m_stepped.begin(), m_stepped.end(), &trigger) == m_stepped.end()) return;
            if (const int hand = CapsuleHand(&other); hand >= 0) m_samples[static_cast<std::size_t>(hand)].contact = true;
        });
    }
    for (int h = 0; h < 2; ++h) {
        const auto i = static_cast<std::size_t>(h);
        if (m_skeletons[i] == nullptr || m_samples[i].contact) continue;
        const HandSkeleton& skeleton = *m_skeletons[i];
        // Every capsule's box lies in the pose's box: where that meets no collider's, no
        // capsule's does, and AnyOverlap would test none of them.
        if (justPosed && posed[i] && m_skeletonCapsules[i] && skeleton.posedCapsuleBounds()) {
            const Bounds& hand = *skeleton.posedCapsuleBounds();
            // When each capsule has its rigid body, the step has covered the triggers and only the
            // other colliders remain. Otherwise the whole shape counts, as a trigger may still
            // meet a capsule the step left out.
            const std::vector<const Collider*>& tested = m_stepAllCapsules[i] ? m_untested : shape;
            if (std::none_of(tested.begin(), tested.end(), [&](const Collider* c) { return Physics::BoundsMeet(hand, c->WorldBounds()); })) {
                continue;
            }
        }
        // A capsule without its rigid body (a component took it) is no pair of the step's.
        // The nearest fingertip's capsule first: when the hand touches, mostly that one does.
        const int tip = m_samples[i].nearestTip;
        const auto& capsules = m_capsules[i];
        const CapsuleCollider* first =
            tip >= 0 && capsules.size() == static_cast<std::size_t>(kBoneCount)
                ? capsules[static_cast<std::size_t>(kFingertips[static_cast<std::size_t>(tip)])]
                : nullptr;
        // The second form gets the whole shape but skips the pairs the step tests itself, so a
        // trigger is tried only against capsules without a rigid body.
        m_samples[i].contact = m_stepAllCapsules[i] ? AnyOverlap(capsules, m_untested, false, first, &m_clearance[i])
                                                   : AnyOverlap(capsules, shape, true, first, &m_clearance[i]);
    }
    // Tells Frame that the samples belong to this frame, so that it does not measure again.
    m_measured = frame;
}

void RunRecords::Frame(int frame, double time) {
    if (m_closed) throw std::logic_error("RunRecords::Frame(): the records are closed");
    // Called this late, Measure gets justPosed as false: components may have moved things since
    // the pose, so the box shortcut is not taken.
    if (m_measured != frame) Measure(frame);
    m_nextFrame = frame + 1;
    // A null entry tells the records that the side has no skeleton, unlike a hand that is there
    // but not tracked, whose sample is passed.
    std::array<const HandSample*, 2> present{};
    for (int h = 0; h < 2; ++h) {
        const auto i = static_cast<std::size_t>(h);
        if (m_skeletons[i] == nullptr) continue;
        present[i] = &m_samples[i];
        m_hands->Add(frame, time, h, m_samples[i], m_shapePresent);
    }
    // Must come before the trials and the view below, which read this frame's edge and corner cues
    // from it.
    m_events->Frame(frame, present, m_shapePresent);
    const bool trialKey = m_scene->input().keysDown().count(kTrialKey) != 0;
    m_trials->Frame(frame, trialKey, present, m_shapePresent, m_events->edgeCues(), m_events->cornerCues());
    ViewFrame view;
    view.frame = frame;
    view.time = time;
    for (std::size_t i = 0; i < 2; ++i) {
        if (m_skeletons[i] == nullptr) continue;
        view.hands[i] = ViewHandOf(*m_skeletons[i], false);
        view.hands[i].nearestTip = m_samples[i].nearestTip;
        // A cue sounds where the hand's nearest fingertip came to the feature.
        const glm::vec3 at = view.hands[i].tips[static_cast<std::size_t>(std::max(0, m_samples[i].nearestTip))];
        // The view gets one entry per hand and kind, whatever the count: three edge cues of one
        // hand in a frame add one. Without a nearest tip (-1), the position is that of tip 0, the
        // thumb.
        if (m_events->edgeCues()[i] > 0) view.cues.push_back({.kind = "edge", .hand = static_cast<int>(i), .at = at});
        if (m_events->cornerCues()[i] > 0) view.cues.push_back({.kind = "corner", .hand = static_cast<int>(i), .at = at});
    }
    m_view->Add(view);
}

// Each record is closed in its own try, so a failure in the events still lets the trials, hands
// and view close. If both the events and the hands fail, the events' message is thrown at the end.
void RunRecords::Close(int framesRun) {
    if (m_closed) return;
    m_closed = true;
    std::string first;
    auto close = [&](auto&& fn) {
        try {
            fn();
        } catch (const OutputError& e) {
            // Only an OutputError is held back like this; another exception leaves at once, and
            // the records after it are not closed here.
            if (first.empty()) first = e.what();
        }
    };
    close([&] { m_events->Close(framesRun); });
    close([&] { m_trials->Close(framesRun); });
    close([&] { m_hands->Close(); });
    close([&] { m_view->Close(); });
    if (!first.empty()) throw OutputError(first);
}

bool RunRecords::failed() const { return m_hands->failed() || m_events->failed() || m_trials->failed() || m_view->failed(); }

// With several failures the order here decides: hands, events, view, then trials. The trials'
// message is also what comes back when nothing has failed, so failed() is to be asked first.
const std::string& RunRecords::error() const {
    if (m_hands->failed()) return m_hands->error();
    if (m_events->failed()) return m_events->error();
    if (m_view->failed()) return m_view->error();
    return m_trials->error();
}

} // namespace sonotouch

#pragma once

#include "runtime/records/HandSample.h"
#include "runtime/scene/SceneLoader.h"

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sonotouch {

class EventsRecord;
class ExploredShape;
class HandSkeleton;
class HandsRecord;
class OutputWorker;
class Scene;
class TrialsRecord;
class ViewRecord;

/// What a run records of the hands themselves, the same way for every condition: hands.csv
/// (each hand measured against the explored shape by the engine's geometry), events.tsv with
/// events.json, and trials.csv. The hands are the first skeleton of each side in scene order.
/// Main thread: every call. The files are formatted and written on the worker's thread.
class RunRecords {
public:
    /// Made after scene start, in the output folder `outDir`. InputError for a path of
    /// "explored" that names no object; OutputError when a file cannot be created.
    /// `traceClearsStarts`: see EventsRecord.
    RunRecords(const std::string& outDir, Scene& scene, const std::vector<LoadedScene::ExploredRequest>& explored,
               int fps, bool traceClearsStarts, OutputWorker* worker);
    ~RunRecords();
    RunRecords(const RunRecords&) = delete;
    RunRecords& operator=(const RunRecords&) = delete;

    /// Measures the hands of frame `frame` against the shape: right after the frame's trigger
    /// step (Engine::afterTriggerStep), whose contacts it takes, before the components run.
    /// `justPosed`: the hands took this frame's pose just before the step, and nothing ran
    /// since (a hand far from the shape is then passed over by its capsules' box).
    void Measure(int frame, bool justPosed = false);
    /// Records frame `frame` at `time`, after its components ran and before its trace row
    /// (which clears the start counts); measures first if Measure was not called for it.
    void Frame(int frame, double time);
    /// Ends every open span and trial at `framesRun` and closes every file (all of them, even
    /// when one fails); OutputError with the first failure.
    void Close(int framesRun);

    bool failed() const;
    /// The first failed file's message; after failed() turned true.
    const std::string& error() const;

    /// The files, in the order of the run manifest.
    static constexpr const char* kFiles[] = {"hands.csv", "events.tsv", "events.json", "trials.csv", "capsules.bin"};

private:
    Scene* m_scene;
    std::array<HandSkeleton*, 2> m_skeletons{};
    std::array<std::vector<const CapsuleCollider*>, 2> m_capsules;
    /// The hand of a bone capsule, -1 for any other collider.
    int CapsuleHand(const Collider* c) const;
    // Every capsule's hand, by address: open addressing, a quarter full at most, as the step's
    // contacts ask for each of theirs every frame.
    std::vector<std::pair<const Collider*, int>> m_capsuleHands;
    int m_capsuleHashShift = 64;
    std::array<int, 2> m_likelyTip{1, 1}; // the last frame's nearest tip of each hand
    std::array<SurfaceBounds, 2> m_bounds;                                              // fingertips
    std::array<SurfaceBounds, 2> m_clearance{SurfaceBounds(kBoneCount), SurfaceBounds(kBoneCount)}; // capsules
    std::unique_ptr<ExploredShape> m_shape;
    std::unique_ptr<HandsRecord> m_hands;
    std::unique_ptr<EventsRecord> m_events;
    std::unique_ptr<TrialsRecord> m_trials;
    std::unique_ptr<ViewRecord> m_view; // capsules.bin, for the 3D view
    bool m_closed = false;
    int m_nextFrame = 0;
    int m_measured = -1; // the frame `m_samples` hold
    std::array<HandSample, 2> m_samples{};
    bool m_shapePresent = false;
    std::vector<const Collider*> m_stepped;  // this frame's shape triggers, for the step's contacts
    std::vector<const Collider*> m_untested; // this frame's other shape colliders
    std::array<bool, 2> m_stepAllCapsules{}; // every capsule of the hand is a rigid body
    std::array<bool, 2> m_skeletonCapsules{}; // the hand's capsules are just its skeleton's own
    std::array<unsigned, 2> m_poseCounts{};    // each skeleton's poseCount at the last measure
};

} // namespace sonotouch

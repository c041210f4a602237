#pragma once

#include "platform/scene/Scene.h"

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace sonotouch {

class Behaviour;

/// One distinct component failure with how often it happened.
struct ComponentFailure {
    std::string objectPath;
    std::string component;
    std::string entryPoint; // "Start", "Update", "OnTriggerEnter", "OnTriggerExit"
    std::string cause;
    int firstFrame = 0;
    long long count = 0;
};

/// Runs the components of a scene. Main thread only.
/// Run order: scene order (objects, then their components), reordered by the scene's
/// ScriptOrder where it names types: those in `first` before all others, those in `last`
/// after. Every entry point follows it.
/// Scene start: every behaviour's Start in run order; behaviours created meanwhile start
/// too; then sources that play on awake start.
/// A frame: the caller applies motion and input, then `Frame` delivers trigger events (each
/// to the behaviours of its object in run order), starts behaviours created since, and calls
/// Update on every enabled behaviour of an active object in run order. Each call that throws
/// ends there; the engine records it.
class Engine {
public:
    explicit Engine(Scene& scene) : m_scene(&scene) {}

    /// Called once with each new distinct failure (the runner prints it to stderr).
    std::function<void(const ComponentFailure&)> onFirstFailure;
    /// Called in each frame once the trigger step has found the frame's overlaps, before any
    /// component hears of them: the run measures the hands there, with the step's contacts.
    std::function<void()> afterTriggerStep;

    void StartScene();
    /// Runs frame `index` at `time` seconds.
    void Frame(int index, float time, float deltaTime);

    const std::vector<ComponentFailure>& failures() const { return m_failures; }
    long long failureCount() const;

private:
    void StartPending();
    void Call(Behaviour& b, const char* entryPoint, const std::function<void()>& fn);
    const std::vector<Behaviour*>& BehavioursInRunOrder();
    /// Puts `list` (in scene order) into run order.
    void SortByScriptOrder(std::vector<Behaviour*>& list) const;

    Scene* m_scene;
    int m_frame = -1;
    std::vector<ComponentFailure> m_failures;
    std::map<std::tuple<std::string, std::string, std::string, std::string>, size_t> m_index;
    // Components are only ever added, so the scene's component count tells when to rebuild.
    std::vector<Behaviour*> m_behaviours;
    // The lists a pass walks while its calls may add behaviours; kept to save an allocation
    // per frame.
    std::vector<Behaviour*> m_startList;
    std::vector<Behaviour*> m_updateList;
    size_t m_behavioursFor = static_cast<size_t>(-1);
    ScriptOrder m_orderFor; // the script order m_behaviours was sorted by
};

} // namespace sonotouch

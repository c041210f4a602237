/*
 * Drives a scene's behaviours through their Start, trigger and Update calls. StartScene starts
 * what the scene holds; each Frame then sets the clock, steps the triggers, delivers their events,
 * starts newcomers and runs the updates. These entry points run through Call, which records a
 * std::exception as a failure and lets the others go on.
 */
#include "platform/engine/Engine.h"

#include "platform/audio/AudioSource.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Collider.h"

#include <algorithm>
#include <exception>

namespace sonotouch {

void Engine::SortByScriptOrder(std::vector<Behaviour*>& list) const {
    const ScriptOrder& order = m_scene->scriptOrder;
    if (order.empty()) return;
    // Stable: components of one rank keep scene order.
    std::stable_sort(list.begin(), list.end(), [&order](const Behaviour* a, const Behaviour* b) {
        return order.Rank(a->TypeName()) < order.Rank(b->TypeName());
    });
}

const std::vector<Behaviour*>& Engine::BehavioursInRunOrder() {
    // The cached list is rebuilt when the component count or the script order differs from the
    // last build.
    if (m_behavioursFor != m_scene->allComponents().size() || m_orderFor != m_scene->scriptOrder) {
        m_behaviours.clear();
        m_scene->ForEachObject([&](GameObject& o) {
            for (const auto& c : o.components()) {
                if (auto* b = dynamic_cast<Behaviour*>(c.get())) m_behaviours.push_back(b);
            }
        });
        SortByScriptOrder(m_behaviours);
        m_behavioursFor = m_scene->allComponents().size();
        m_orderFor = m_scene->scriptOrder;
    }
    return m_behaviours;
}

void Engine::Call(Behaviour& b, const char* entryPoint, const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        const std::string path = b.gameObject().Path();
        const std::string type(b.TypeName());
        // Repeats share one entry: the same error thrown in 100 updates is one failure with count
        // 100, holding the frame where it first occurred.
        auto key = std::make_tuple(path, type, std::string(entryPoint), std::string(e.what()));
        auto it = m_index.find(key);
        if (it != m_index.end()) {
            ++m_failures[it->second].count;
            return;
        }
        // The size before the push is the new entry's position, which stays valid when the vector
        // grows.
        m_index.emplace(key, m_failures.size());
        m_failures.push_back({path, type, entryPoint, e.what(), m_frame, 1});
        if (onFirstFailure) onFirstFailure(m_failures.back());
    }
}

void Engine::StartPending() {
    // Starting may create objects with behaviours of their own; they start in the same pass.
    for (bool again = true; again;) {
        again = false;
        m_startList = BehavioursInRunOrder();
        for (Behaviour* b : m_startList) {
            // Inactive behaviours stay unmarked, so a later pass can start them once active.
            if (b->m_started || !b->gameObject().activeInHierarchy()) continue;
            // Marked before the call, so a Start that throws is not tried again and the passes
            // come to an end.
            b->m_started = true;
            again = true;
            Call(*b, "Start", [b] { b->Start(); });
        }
    }
}

void Engine::StartScene() {
    // Failures during the scene's start are recorded under frame -1.
    m_frame = -1;
    StartPending();
    // Sources of the scene file that play on awake start once every Start has had its say.
    m_scene->ForEachObject([](GameObject& o) {
        if (!o.activeInHierarchy()) return;
        for (AudioSource* s : o.GetComponents<AudioSource>()) {
            // A source that some Start already set playing is not played again.
            if (s->playOnAwake && !s->isPlaying()) s->Play();
        }
    });
}

void Engine::Frame(int index, float time, float deltaTime) {
    m_frame = index;
    FrameClock& clock = m_scene->time();
    clock.time = time;
    clock.deltaTime = deltaTime;
    clock.frameCount = index;

    const std::vector<TriggerEvent> events = m_scene->physics().StepTriggers();
    if (afterTriggerStep) afterTriggerStep();
    for (const TriggerEvent& e : events) {
        GameObject& target = e.self->gameObject();
        // Checked at delivery, because an earlier event's handler may have deactivated the target.
        if (!target.activeInHierarchy()) continue;
        std::vector<Behaviour*> receivers = target.GetComponents<Behaviour>();
        SortByScriptOrder(receivers);
        for (Behaviour* b : receivers) {
            if (!b->enabled || !b->m_started) continue;
            Collider* other = e.other;
            if (e.enter) {
                Call(*b, "OnTriggerEnter", [b, other] { b->OnTriggerEnter(*other); });
            } else {
                Call(*b, "OnTriggerExit", [b, other] { b->OnTriggerExit(*other); });
            }
        }
    }

    // Runs after the trigger handlers so that what they create gets its Start before its first
    // Update, in this same frame.
    StartPending();
    // Updates may create components; those start and run from the next frame.
    m_updateList = BehavioursInRunOrder();
    for (Behaviour* b : m_updateList) {
        // Tested just before each call, since an earlier Update may have disabled or deactivated
        // this one.
        if (!b->enabled || !b->m_started || !b->gameObject().activeInHierarchy()) continue;
        Call(*b, "Update", [b] { b->Update(); });
    }
}

long long Engine::failureCount() const {
    long long n = 0;
    // Repeats count too: two entries with counts 3 and 1 give 4.
    for (const auto& f : m_failures) n += f.count;
    return n;
}

} // namespace sonotouch

#pragma once

#include "platform/assets/Mesh.h"
#include "platform/scene/DebugLog.h"
#include "platform/scene/FloatVariable.h"
#include "platform/scene/FrameClock.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Keyboard.h"
#include "platform/scene/LocalDateTime.h"
#include "platform/scene/Physics.h"
#include "platform/scene/Random.h"
#include "platform/scene/ScriptOrder.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sonotouch {

class AudioMixer;
class AudioSource;

/// What a start request does to an audio source that already plays.
enum class PlayWhilePlaying {
    Continue, // the clip goes on undisturbed
    Restart,  // the clip starts again from its beginning, as a first start does
};

/// The scene graph and the services its components use. Main thread only.
/// Scene order: root objects in creation order, each followed depth-first by its children.
class Scene {
public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    std::string name;
    /// The scene's audio setting: what AudioSource::Play does to a source that already plays.
    PlayWhilePlaying playWhilePlaying = PlayWhilePlaying::Continue;
    /// The scene's script order: which component types run first or last (the engine reads it).
    ScriptOrder scriptOrder;

    GameObject& CreateObject(std::string objectName, GameObject* parent = nullptr);
    /// A new object with the built-in mesh, a renderer and the matching collider.
    GameObject& CreatePrimitive(PrimitiveType type);
    /// A copy of `original` with all its components and children, placed at a world pose.
    /// Copied components are attached (an audio source that plays on creation starts) and
    /// behaviours start before their first frame.
    GameObject& Instantiate(const GameObject& original, glm::vec3 position, glm::quat rotation,
                            GameObject* parent = nullptr);

    /// By "/"-separated path from a root when `nameOrPath` holds "/", else the first active
    /// object of that name in scene order; nullptr when there is none.
    GameObject* Find(std::string_view nameOrPath) const;
    /// Exactly by path from a root object, inactive objects included.
    GameObject* FindPath(std::string_view path) const;

    const std::vector<std::unique_ptr<GameObject>>& roots() const { return m_roots; }
    /// Visits every object in scene order.
    void ForEachObject(const std::function<void(GameObject&)>& fn) const;

    FloatVariable& AddVariable(const std::string& variableName, float value);
    FloatVariable* Variable(std::string_view variableName) const;
    /// Variables in the order they were declared.
    const std::vector<std::unique_ptr<FloatVariable>>& variables() const { return m_variables; }

    FrameClock& time() { return m_time; }
    Keyboard& input() { return m_input; }
    Random& random() { return m_random; }
    DebugLog& log() { return m_log; }
    Physics& physics() { return m_physics; }
    LocalDateTime& now() { return m_now; }
    /// Where sources play; nullptr when the scene runs without audio (tests).
    AudioMixer* audio() const { return m_audio; }
    void SetAudio(AudioMixer* mixer) { m_audio = mixer; }

    /// Called by GameObject when a component joins; the engine learns of new behaviours.
    void OnComponentAdded(Component& c);
    long long NextObjectId() { return ++m_lastObjectId; }
    long long NextComponentId() { return ++m_lastComponentId; }
    /// Components in creation order.
    const std::vector<Component*>& allComponents() const { return m_components; }

private:
    friend class GameObject;
    std::vector<std::unique_ptr<GameObject>> m_roots;
    std::vector<std::unique_ptr<FloatVariable>> m_variables;
    std::vector<Component*> m_components;
    FrameClock m_time;
    Keyboard m_input;
    Random m_random;
    DebugLog m_log;
    Physics m_physics;
    LocalDateTime m_now;
    AudioMixer* m_audio = nullptr;
    long long m_lastObjectId = 0;
    long long m_lastComponentId = 0;
    /// Changes of any object's own active flag; starts above every object's kept count.
    std::uint64_t m_activityChanges = 1;
};

} // namespace sonotouch

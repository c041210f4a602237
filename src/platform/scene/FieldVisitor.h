#pragma once

#include "platform/scene/Ref.h"

#include <glm/glm.hpp>

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonotouch {

class AudioClip;
class GameObject;
struct Material;
class Mesh;
struct FloatVariable;
class TextAsset;

/// Visits a component's settings by name: the scene loader writes them from the file,
/// the scene dump reads them out. A missing key leaves the field at its default.
class FieldVisitor {
public:
    virtual ~FieldVisitor() = default;
    virtual void Field(std::string_view name, float& value) = 0;
    virtual void Field(std::string_view name, int& value) = 0;
    virtual void Field(std::string_view name, bool& value) = 0;
    virtual void Field(std::string_view name, std::string& value) = 0;
    virtual void Field(std::string_view name, glm::vec3& value) = 0;
    virtual void Field(std::string_view name, glm::vec4& value) = 0;
    virtual void Field(std::string_view name, std::vector<float>& value) = 0;
    virtual void Field(std::string_view name, std::vector<int>& value) = 0;
    virtual void Field(std::string_view name, std::vector<glm::vec3>& value) = 0;
    /// A text asset by path (relative to the scene file).
    virtual void Field(std::string_view name, std::shared_ptr<const TextAsset>& value) = 0;
    /// A shared value by its name in the scene's "variables".
    virtual void Field(std::string_view name, Ref<FloatVariable>& value) = 0;
    /// A scene object by its path from the root.
    virtual void Field(std::string_view name, Ref<GameObject>& value) = 0;
    /// A built-in mesh name or a mesh file path.
    virtual void Field(std::string_view name, std::shared_ptr<Mesh>& value) = 0;
    /// An audio clip: a file path or a generated clip ("tone:440:0.3", see docs/scenes.md).
    virtual void Field(std::string_view name, std::shared_ptr<AudioClip>& value) = 0;
    /// A material: a colour, or the name of a material shared through the scene's "materials".
    virtual void Field(std::string_view name, std::shared_ptr<Material>& value) = 0;

    /// A number setting that must lie in [min, max] (a radius, a length): the scene loader
    /// refuses others. Visitors that only read the value may keep this default.
    virtual void Field(std::string_view name, float& value, float min, float max) {
        static_cast<void>(min);
        static_cast<void>(max);
        Field(name, value);
    }
    /// A number setting kept in double precision (a threshold compared in double), within
    /// [min, max]: the scene loader reads and refuses as for floats, the scene dump writes it
    /// exactly. Visitors that only read the value may keep this default (they see it as a float).
    virtual void Field(std::string_view name, double& value, double min, double max) {
        float shown = static_cast<float>(value);
        Field(name, shown, static_cast<float>(min), static_cast<float>(max));
    }
    /// A word-valued setting: one of `words`, spelt exactly (the scene loader refuses any other
    /// word and lists these). Visitors that only read the value may keep this default.
    virtual void Field(std::string_view name, std::string& value, std::span<const std::string_view> words) {
        static_cast<void>(words);
        Field(name, value);
    }
    /// A setting coded as a number: the index into `meanings`, e.g. an axis 0 "x", 1 "y", 2 "z"
    /// (the scene loader refuses any other number and lists the codes with their meanings).
    virtual void Field(std::string_view name, int& value, std::span<const std::string_view> meanings) {
        static_cast<void>(meanings);
        Field(name, value);
    }

    /// A component of the object at a path (the first of type T there).
    template <class T>
    void ComponentField(std::string_view name, Ref<T>& value);
};

} // namespace sonotouch

#include "platform/scene/GameObject.h"

namespace sonotouch {

template <class T>
void FieldVisitor::ComponentField(std::string_view name, Ref<T>& value) {
    Ref<GameObject> object(value ? &value->gameObject() : nullptr);
    Field(name, object);
    value = object ? object->template GetComponent<T>() : nullptr;
}

} // namespace sonotouch

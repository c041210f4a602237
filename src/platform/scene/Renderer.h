#pragma once

#include "platform/scene/ComponentOf.h"

#include <glm/glm.hpp>

#include <memory>
#include <string>

namespace sonotouch {

/// A material; renderers that share one instance share its colour.
struct Material {
    std::string name;
    glm::vec4 color{1.0f};
};

/// Draws the object's mesh filter mesh with a material. Headless: its state is traced.
class Renderer : public ComponentOf<Renderer> {
public:
    static constexpr const char* kTypeName = "MeshRenderer";
    Renderer() : material(std::make_shared<Material>()) {}
    /// A copy (of a template) draws with a material of its own with the same colour, so the
    /// copy's colour changes stay on the copy; a shared material (one with a name, from the
    /// scene's "materials") stays shared, as by every renderer that names it.
    Renderer(const Renderer& other);

    /// The material instance; assigning another renderer's instance shares it.
    std::shared_ptr<Material> material;
    bool enabled = true;

    void Reflect(FieldVisitor& v) override;
};

} // namespace sonotouch

#pragma once

#include "platform/scene/Behaviour.h"
#include "platform/scene/ComponentOf.h"

#include <glm/glm.hpp>

namespace sonotouch {

/// Sits on a parent whose children are shape groups. At scene start, in test mode, it reveals
/// one child drawn from the scene's generator (the others keep the state the scene gave them);
/// otherwise it reveals every child and lines their first children up side by side. Nothing
/// per frame. Main thread only.
class Shapes : public ComponentOf<Shapes, Behaviour> {
public:
    static constexpr const char* kTypeName = "Shapes";

    void Start() override;
    void Reflect(FieldVisitor& v) override;
    void ReflectState(StateVisitor& v) override;

    /// Where child i's first child stands in the lined-up mode (local to child i).
    static glm::vec3 LinedUpPosition(int i);

    bool TestMode = true;
    int random_child = 0;
};

} // namespace sonotouch

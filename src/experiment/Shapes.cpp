/*
 * Reveals a parent's shape groups once at scene start, either one at random or all in a row.
 * Nothing here hides a group, so those meant to stay unseen in test mode must already be inactive
 * in the scene.
 */
#include "experiment/Shapes.h"

#include "platform/scene/FieldVisitor.h"
#include "platform/scene/Scene.h"
#include "platform/scene/StateVisitor.h"
#include "platform/scene/Transform.h"

namespace sonotouch {

// Children 0, 1 and 2 stand at x -0.4, 0 and 0.4, so the row is centred for three children.
glm::vec3 Shapes::LinedUpPosition(int i) { return {0.4f * static_cast<float>(i) - 0.4f, 1.35f, 0.4f}; }

void Shapes::Start() {
    Transform& parent = transform();
    if (TestMode) {
        // [0, 0) draws 0, so a parent without children fails at GetChild.
        random_child = scene().random().Range(0, parent.childCount());
        parent.GetChild(random_child).gameObject().SetActive(true);
        return;
    }
    for (int i = 0; i < parent.childCount(); ++i) {
        Transform& child = parent.GetChild(i);
        child.gameObject().SetActive(true);
        child.GetChild(0).SetLocalPosition(LinedUpPosition(i));
    }
}

void Shapes::Reflect(FieldVisitor& v) { v.Field("TestMode", TestMode); }

void Shapes::ReflectState(StateVisitor& v) { v.State("random_child", random_child); }

} // namespace sonotouch

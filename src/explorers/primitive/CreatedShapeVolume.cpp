/*
 * Copies the pose, scale and box of a named object onto this one and makes its own collider a
 * trigger. All lookups come before the first write, so a missing object or collider throws with
 * this object unchanged. The copy is made once and does not follow later changes.
 */
#include "explorers/primitive/CreatedShapeVolume.h"

#include "platform/base/Errors.h"
#include "platform/scene/BoxCollider.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Transform.h"

namespace sonotouch {

void CreatedShapeVolume::Start() {
    GameObject* created = nullptr;
    // The last object of that name: a created object joins the scene after the file's.
    scene().ForEachObject([&](GameObject& o) {
        // Skipping itself lets this object carry the same name as the shape.
        if (o.name() == shape && &o != &gameObject()) created = &o;
    });
    if (created == nullptr) throw NullReferenceError("scene object \"" + shape + "\" not found");
    const auto* box = created->GetComponent<BoxCollider>();
    if (box == nullptr) throw NullReferenceError("\"" + shape + "\" has no box collider");
    auto* own = gameObject().GetComponent<BoxCollider>();
    if (own == nullptr) throw NullReferenceError("\"" + gameObject().name() + "\" has no box collider");
    const Transform& from = created->transform();
    Transform& to = transform();
    to.SetPositionAndRotation(from.position(), from.rotation());
    // This is the local scale, so equal world size relies on both parents scaling alike.
    to.SetLocalScale(from.localScale());
    own->center = box->center;
    own->size = box->size;
    own->isTrigger = true;
}

void CreatedShapeVolume::Reflect(FieldVisitor& v) { v.Field("shape", shape); }

} // namespace sonotouch

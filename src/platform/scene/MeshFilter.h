#pragma once

#include "platform/assets/Mesh.h"
#include "platform/scene/ComponentOf.h"

#include <memory>

namespace sonotouch {

/// Holds the mesh an object renders and that mesh colliders default to.
class MeshFilter : public ComponentOf<MeshFilter> {
public:
    static constexpr const char* kTypeName = "MeshFilter";
    std::shared_ptr<Mesh> sharedMesh;

    void Reflect(FieldVisitor& v) override;
};

} // namespace sonotouch

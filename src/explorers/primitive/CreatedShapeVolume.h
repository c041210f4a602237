#pragma once

#include "platform/scene/Behaviour.h"
#include "platform/scene/ComponentOf.h"

#include <string>

namespace sonotouch {

/// Makes its object's box collider the trigger volume of a shape that another component
/// creates at scene start (Shapes_backup's cube): at its own start, after the creator's
/// (list it later), the object takes the created object's world pose and scale and its box
/// collider the created box's centre and size. So the creator's trigger events are those of
/// the shape the user sees. Main thread only.
class CreatedShapeVolume : public ComponentOf<CreatedShapeVolume, Behaviour> {
public:
    static constexpr const char* kTypeName = "CreatedShapeVolume";

    /// Name of the created object ("cube" for a created cube primitive).
    std::string shape = "cube";

    void Start() override;
    void Reflect(FieldVisitor& v) override;
};

} // namespace sonotouch

#pragma once

#include "platform/scene/ComponentOf.h"

#include <string>

namespace sonotouch {

/// A text shown in the scene (distance readouts).
class TextLabel : public ComponentOf<TextLabel> {
public:
    static constexpr const char* kTypeName = "TextLabel";
    std::string text;

    void Reflect(FieldVisitor& v) override;
};

} // namespace sonotouch

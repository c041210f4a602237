#pragma once

#include "platform/scene/Component.h"

#include <memory>
#include <string_view>

namespace sonotouch {

/// Gives a component its type name and copy; `Derived::kTypeName` names it.
template <class Derived, class Base = Component>
class ComponentOf : public Base {
public:
    std::string_view TypeName() const override { return Derived::kTypeName; }
    std::unique_ptr<Component> Clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

} // namespace sonotouch

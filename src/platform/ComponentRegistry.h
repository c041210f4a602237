#pragma once

#include "platform/Component.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sonotouch {

/// Component types by the name scene files use.
class ComponentRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;

    template <class T>
    void Register() {
        m_factories[T::kTypeName] = [] { return std::make_unique<T>(); };
    }
    /// nullptr when no type of that name is registered.
    std::unique_ptr<Component> Create(std::string_view type) const {
        auto it = m_factories.find(std::string(type));
        return it == m_factories.end() ? nullptr : it->second();
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const auto& [name, f] : m_factories) out.push_back(name);
        return out;
    }

    /// The engine's own components (renderer, colliders, audio source, hands, ...).
    static void RegisterBuiltins(ComponentRegistry& registry);

private:
    std::map<std::string, Factory> m_factories;
};

} // namespace sonotouch

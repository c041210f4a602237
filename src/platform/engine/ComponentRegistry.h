#pragma once

#include "platform/scene/Behaviour.h"
#include "platform/scene/Component.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace sonotouch {

/// Component types by the name scene files use.
class ComponentRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;

    template <class T>
    void Register() {
        m_factories[T::kTypeName] = [] { return std::make_unique<T>(); };
        if constexpr (std::is_base_of_v<Behaviour, T>) m_behaviours.insert(T::kTypeName);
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
    /// Whether `type` is registered and has entry points the engine calls (a Behaviour).
    bool Runs(std::string_view type) const { return m_behaviours.count(std::string(type)) != 0; }
    /// The registered types that have entry points, in name order.
    std::vector<std::string> BehaviourNames() const { return {m_behaviours.begin(), m_behaviours.end()}; }

    /// The engine's own components (renderer, colliders, audio source, hands, ...).
    static void RegisterBuiltins(ComponentRegistry& registry);

private:
    std::map<std::string, Factory> m_factories;
    std::set<std::string> m_behaviours;
};

} // namespace sonotouch

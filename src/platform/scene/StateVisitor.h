#pragma once

#include <glm/glm.hpp>

#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

namespace sonotouch {

/// Visits a component's computed state: what it sets itself at scene start or in its frames,
/// never read from a scene file. scene.json shows it after scene start; a scene may trace its
/// scalars (and list elements as `name[i]`) per frame. The references stay valid as long as the
/// component lives, so a visitor may keep them. Main thread; the atomics are the values the
/// mixer thread advances (read relaxed).
class StateVisitor {
public:
    virtual ~StateVisitor() = default;
    virtual void State(std::string_view name, const float& value) = 0;
    virtual void State(std::string_view name, const int& value) = 0;
    virtual void State(std::string_view name, const bool& value) = 0;
    /// A counter the mixer thread advances (a stream's sample position): shown at scene start,
    /// never traced, since its value at a frame depends on the mixer's timing.
    virtual void State(std::string_view name, const std::atomic<std::int32_t>& value) = 0;
    /// A value the mixer thread reads but only construction writes (a tone pitch).
    virtual void State(std::string_view name, const std::atomic<float>& value) = 0;
    virtual void State(std::string_view name, const glm::vec3& value) = 0;
    virtual void State(std::string_view name, const std::vector<float>& value) = 0;
    virtual void State(std::string_view name, const std::vector<int>& value) = 0;
    virtual void State(std::string_view name, const std::vector<glm::vec3>& value) = 0;
};

} // namespace sonotouch

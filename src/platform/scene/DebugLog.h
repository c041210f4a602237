#pragma once

#include <functional>
#include <string_view>
#include <utility>

namespace sonotouch {

/// The debug log: lines exactly as the components write them.
class DebugLog {
public:
    using Sink = std::function<void(std::string_view)>;
    void SetSink(Sink sink) { m_sink = std::move(sink); }
    void Log(std::string_view line) const {
        if (m_sink) m_sink(line);
    }

private:
    Sink m_sink;
};

} // namespace sonotouch

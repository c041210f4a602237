#pragma once

#include "live/Osc.h"
#include "live/UdpSocket.h"

#include <string>
#include <vector>

namespace sonotouch {

class AudioSource;
class Scene;
struct FloatVariable;

/// --osc-out: after each frame's components ran, one bundle timed at that moment with the
/// frame, every shared value and every audio source's state as the trace row of that frame
/// holds them (docs/live.md "Messages out"). Main thread only; a packet the network refuses is
/// counted, never waited for.
class OscOut {
public:
    /// The sources and values are those of the trace's columns: the scene as it stands after
    /// its start. InputError for a host that does not resolve.
    OscOut(const UdpEndpoint& to, Scene& scene);

    void SendFrame(int frame, double time);
    long long sent() const { return m_sent; }
    long long failed() const { return m_failed; }
    const UdpEndpoint& to() const { return m_to; }

private:
    struct Source {
        std::string address;
        AudioSource* source;
    };
    struct Value {
        std::string address;
        const FloatVariable* variable;
    };
    UdpEndpoint m_to;
    UdpSocket m_socket;
    std::vector<Source> m_sources;
    std::vector<Value> m_values;
    OscWriter m_writer;
    long long m_sent = 0;
    long long m_failed = 0;
};

} // namespace sonotouch

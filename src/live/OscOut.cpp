/*
 * Sends the scene's state as one OSC bundle per frame. The constructor walks the scene once and
 * stores each address beside a raw pointer, so SendFrame builds no addresses and simply reads the
 * current values. The scene must therefore outlive this object and keep those sources and
 * variables; any created later are not sent.
 */
#include "live/OscOut.h"

#include "platform/audio/AudioSource.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "runtime/output/ObjectPaths.h"


namespace sonotouch {

OscOut::OscOut(const UdpEndpoint& to, Scene& scene) : m_to(to), m_socket(UdpSocket::SendTo(to, "--osc-out")) {
    for (const auto& [object, path] : UniqueObjectPaths(scene)) {
        for (const auto& c : object->components()) {
            if (auto* s = dynamic_cast<AudioSource*>(c.get())) m_sources.push_back({"/sonotouch/source/" + OscAddressPart(path), s});
        }
    }
    for (const auto& v : scene.variables()) m_values.push_back({"/sonotouch/var/" + OscAddressPart(v->name), v.get()});
}

void OscOut::SendFrame(int frame, double time) {
    m_writer.BeginBundle(OscTimeTagNow());
    m_writer.Message("/sonotouch/frame").Int(frame).Float(static_cast<float>(time));
    for (const Value& v : m_values) m_writer.Message(v.address).Float(v.variable->value);
    for (const Source& s : m_sources) {
        m_writer.Message(s.address)
            .Int(s.source->isPlaying() ? 1 : 0)
            .Float(s.source->volume())
            .Float(s.source->pitch())
            .Int(s.source->startsThisFrame);
    }
    m_writer.EndBundle();
    // A failed send is not retried: the next bundle carries the full state again.
    if (m_socket.Send(m_writer.packet())) {
        ++m_sent;
    } else {
        ++m_failed;
    }
}

} // namespace sonotouch

#include "live/Osc.h"

#include <lo/lo.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>

namespace sonotouch {

namespace {

std::uint64_t TagOf(lo_timetag t) { return (std::uint64_t{t.sec} << 32) | t.frac; }

lo_timetag LoTagOf(std::uint64_t t) { return lo_timetag{static_cast<std::uint32_t>(t >> 32), static_cast<std::uint32_t>(t)}; }

// What liblo last reported on this thread (for the exception when it cannot make a server).
// Called from C on every refused packet: it neither allocates nor throws.
thread_local char t_loError[256];

void KeepLoQuiet(int number, const char* message, const char* where) {
    std::snprintf(t_loError, sizeof t_loError, "%s%s%s (%d)", message != nullptr ? message : "", where != nullptr ? " " : "",
                  where != nullptr ? where : "", number);
}

/// A liblo server on a Unix socket named in a fresh folder of $TMPDIR, else of /tmp; the name
/// and the folder are gone when it returns. nullptr when neither place takes one.
lo_server UnreachableServer() {
    const char* bases[] = {std::getenv("TMPDIR"), "/tmp"};
    for (const char* base : bases) {
        if (base == nullptr || *base == '\0') continue;
        std::string folder = std::string(base) + "/sonotouch-osc-XXXXXX";
        if (folder.size() + 2 > 107 || mkdtemp(folder.data()) == nullptr) continue; // a socket's name: 107 bytes at most
        const std::string path = folder + "/s";
        lo_server server = lo_server_new_with_proto(path.c_str(), LO_UNIX, KeepLoQuiet);
        ::unlink(path.c_str());
        ::rmdir(folder.c_str());
        if (server != nullptr) return server;
    }
    return nullptr;
}

} // namespace

void OscMessage::Free::operator()(void* message) const { lo_message_free(static_cast<lo_message>(message)); }

struct OscDecoder::State {
    lo_server server = nullptr;
    std::vector<OscMessage> messages; // of the packet being decoded
    std::vector<std::uint8_t> bytes;  // its copy: liblo takes no const data
    static constexpr std::size_t kSlack = 8;
    int depth = 0;
    bool tooDeep = false;
    bool badAddress = false;
    std::exception_ptr failure; // no exception crosses liblo's C frames: rethrown after them

    static int OnMessage(const char* path, const char*, lo_arg**, int, lo_message m, void* user) {
        auto* s = static_cast<State*>(user);
        if (path == nullptr || path[0] != '/') {
            s->badAddress = true;
            return 0;
        }
        try {
            lo_message_incref(m); // ours once the dispatch lets go of it
            OscMessage out;
            out.decoded.reset(m);
            const char* tags = lo_message_get_types(m);
            out.tags = tags != nullptr ? tags : "";
            out.timeTag = TagOf(lo_message_get_timestamp(m));
            out.address = path;
            s->messages.push_back(std::move(out));
        } catch (...) {
            if (!s->failure) s->failure = std::current_exception();
        }
        return 0;
    }
    static int OnBundleStart(lo_timetag, void* user) {
        auto* s = static_cast<State*>(user);
        if (++s->depth > kOscMaxBundleDepth) s->tooDeep = true;
        return 0;
    }
    static int OnBundleEnd(void* user) {
        --static_cast<State*>(user)->depth;
        return 0;
    }
};

OscDecoder::OscDecoder() : m_state(std::make_unique<State>()) {
    std::snprintf(t_loError, sizeof t_loError, "no temporary folder");
    m_state->server = UnreachableServer();
    if (m_state->server == nullptr) throw std::runtime_error(std::string("OscDecoder: liblo cannot make its server: ") + t_loError);
    // Time tags order frames here; none is waited for.
    lo_server_enable_queue(m_state->server, 0, 0);
    lo_server_add_method(m_state->server, nullptr, nullptr, &State::OnMessage, m_state.get());
    lo_server_add_bundle_handlers(m_state->server, &State::OnBundleStart, &State::OnBundleEnd, m_state.get());
    m_state->bytes.reserve(65536 + State::kSlack);
}

OscDecoder::~OscDecoder() { lo_server_free(m_state->server); }

bool OscDecoder::Decode(std::span<const std::uint8_t> packet, std::vector<OscMessage>& out) {
    if (packet.empty()) return false;
    State& s = *m_state;
    s.messages.clear();
    s.depth = 0;
    s.tooDeep = false;
    s.badAddress = false;
    s.failure = nullptr;
    // liblo 0.31 reads a byte past a bundle that ends in an element of size 0: zeros after the
    // packet keep that read within our bytes, and its answer fixed.
    s.bytes.assign(packet.begin(), packet.end());
    s.bytes.resize(packet.size() + State::kSlack, 0);
    // liblo dispatches a bundle's messages as it meets them, so a fault in a later element
    // comes after earlier messages: they are kept aside until the whole packet passed.
    const int used = lo_server_dispatch_data(s.server, s.bytes.data(), packet.size());
    if (s.failure) {
        s.messages.clear();
        std::rethrow_exception(s.failure);
    }
    const bool ok = used >= 0 && static_cast<std::size_t>(used) == packet.size() && !s.tooDeep && !s.badAddress;
    if (ok) {
        for (OscMessage& m : s.messages) out.push_back(std::move(m));
    }
    s.messages.clear();
    return ok;
}

namespace {

// liblo's arguments stand at 4-byte steps of the message, not at lo_arg's own (8-byte)
// alignment: their bytes are read, never a member of the union.
const unsigned char* ArgBytes(void* argv, std::size_t k) { return reinterpret_cast<const unsigned char*>(static_cast<lo_arg**>(argv)[k]); }

} // namespace

OscArgs::OscArgs(const OscMessage& m) : m_tags(m.tags), m_argv(m.decoded ? lo_message_get_argv(static_cast<lo_message>(m.decoded.get())) : nullptr) {
    if (m_argv == nullptr) m_tags = {};
}

bool OscArgs::Int(std::int32_t& v) {
    if (nextTag() != LO_INT32) return false;
    std::memcpy(&v, ArgBytes(m_argv, m_next++), sizeof v);
    return true;
}

bool OscArgs::Float(float& v) {
    if (nextTag() != LO_FLOAT) return false;
    std::memcpy(&v, ArgBytes(m_argv, m_next++), sizeof v);
    return true;
}

bool OscArgs::String(std::string_view& v) {
    if (nextTag() != LO_STRING) return false;
    v = reinterpret_cast<const char*>(ArgBytes(m_argv, m_next++));
    return true;
}

namespace {

template <class T>
T Made(T made) {
    if (made == nullptr) throw std::bad_alloc();
    return made;
}

void Check(int result) {
    if (result < 0) throw std::bad_alloc(); // liblo fails an add only when memory runs out
}

} // namespace

OscWriter::OscWriter() = default;

OscWriter::~OscWriter() { Clear(); }

void OscWriter::Clear() {
    if (m_message != nullptr) lo_message_free(static_cast<lo_message>(m_message));
    if (m_bundle != nullptr) lo_bundle_free_recursive(static_cast<lo_bundle>(m_bundle));
    m_message = nullptr;
    m_bundle = nullptr;
    m_out.clear();
    m_inBundle = false;
}

void OscWriter::BeginBundle(std::uint64_t timeTag) {
    if (m_inBundle) throw std::logic_error("OscWriter::BeginBundle(): bundles here do not nest");
    Clear();
    m_bundle = Made(lo_bundle_new(LoTagOf(timeTag)));
    m_inBundle = true;
}

void OscWriter::EndBundle() {
    if (!m_inBundle) throw std::logic_error("OscWriter::EndBundle(): no bundle begun");
    CloseMessage();
    m_inBundle = false;
}

OscWriter& OscWriter::Message(std::string_view address) {
    CloseMessage();
    if (!m_inBundle) Clear(); // a message alone: a packet of its own
    m_address.assign(address.data(), address.size());
    m_message = Made(lo_message_new());
    return *this;
}

OscWriter& OscWriter::Int(std::int32_t v) {
    if (m_message == nullptr) throw std::logic_error("OscWriter::Int(): no message begun");
    Check(lo_message_add_int32(static_cast<lo_message>(m_message), v));
    return *this;
}

OscWriter& OscWriter::Float(float v) {
    if (m_message == nullptr) throw std::logic_error("OscWriter::Float(): no message begun");
    Check(lo_message_add_float(static_cast<lo_message>(m_message), v));
    return *this;
}

OscWriter& OscWriter::String(std::string_view v) {
    if (m_message == nullptr) throw std::logic_error("OscWriter::String(): no message begun");
    const std::string text(v.substr(0, v.find('\0')));
    Check(lo_message_add_string(static_cast<lo_message>(m_message), text.c_str()));
    return *this;
}

void OscWriter::CloseMessage() {
    if (m_message == nullptr || !m_inBundle) return;
    // The bundle takes its own reference to the message and a copy of the address.
    Check(lo_bundle_add_message(static_cast<lo_bundle>(m_bundle), m_address.c_str(), static_cast<lo_message>(m_message)));
    m_message = nullptr;
}

std::span<const std::uint8_t> OscWriter::packet() {
    if (m_inBundle) throw std::logic_error("OscWriter::packet(): the bundle has not ended");
    std::size_t size = 0;
    if (m_bundle != nullptr) {
        auto* b = static_cast<lo_bundle>(m_bundle);
        m_out.resize(lo_bundle_length(b));
        lo_bundle_serialise(b, m_out.data(), &size);
    } else if (m_message != nullptr) {
        auto* m = static_cast<lo_message>(m_message);
        m_out.resize(lo_message_length(m, m_address.c_str()));
        lo_message_serialise(m, m_address.c_str(), m_out.data(), &size);
    }
    m_out.resize(size);
    return m_out;
}

std::uint64_t OscTimeTagNow() {
    lo_timetag t{};
    lo_timetag_now(&t);
    return TagOf(t);
}

std::string OscAddressPart(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == ' ' || c == '#' || c == '*' || c == ',' || c == '?' || c == '[' || c == ']' || c == '{' || c == '}' ||
            static_cast<unsigned char>(c) < 0x20) {
            c = '_';
        }
    }
    return out;
}

} // namespace sonotouch

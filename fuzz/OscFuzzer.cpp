// Datagrams as the live session's OSC receiver gets them, through liblo's decoder and our
// argument reader: whatever a packet holds, decoding either refuses it or gives messages whose
// arguments read back by their tags.
#include "live/Osc.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

using namespace sonotouch;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static OscDecoder decoder;
    std::vector<OscMessage> messages;
    if (!decoder.Decode(std::span<const std::uint8_t>(data, size), messages)) {
        if (!messages.empty()) __builtin_trap(); // a refused packet adds nothing
        return 0;
    }
    for (const OscMessage& m : messages) {
        if (m.address.empty() || m.address[0] != '/') __builtin_trap();
        OscArgs args(m);
        while (args.left() > 0) {
            std::int32_t i = 0;
            float f = 0.0f;
            std::string_view s;
            const char tag = args.nextTag();
            const bool read = tag == 'i' ? args.Int(i) : tag == 'f' ? args.Float(f) : tag == 's' ? args.String(s) : false;
            if (!read) break; // a tag the hand and key messages never take
            if (tag == 's' && s.size() > size) __builtin_trap();
        }
    }
    return 0;
}

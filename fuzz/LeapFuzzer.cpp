// LeapJS recordings through the whole import: the reader, the made-up bones, placement,
// smoothing and the motion written. InputError is the reader's error channel.
#include "FuzzSupport.h"

#include "import/Importer.h"
#include "platform/base/Errors.h"

#include <cstddef>
#include <cstdint>

using namespace sonotouch;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path dir = fuzz::TempDir("leap");
    fuzz::WriteBytes(dir / "recording.json", data, size);
    ImportOptions o;
    o.input = (dir / "recording.json").string();
    o.format = RecordingFormat::Leap;
    o.output = (dir / "motion.csv").string();
    o.placeAt = glm::vec3(0.0f, 1.1f, 0.4f);
    o.smoothing = OneEuroFilter::Settings{};
    try {
        ImportRecording(o);
    } catch (const InputError&) {
        return 0;
    }
    return 0;
}

// Distance grid texts: the reader, the half-extents, and samples at points inside, on and
// outside the box, in the model frame and at a few poses. The readers' documented errors are
// FormatError and IndexError (ScriptError kinds a component call reports); anything else is a
// finding.
#include "FuzzSupport.h"

#include "geometry/DistanceGrid.h"
#include "platform/assets/Text.h"
#include "platform/base/Errors.h"

#include <glm/gtc/quaternion.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

using namespace sonotouch;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TextAsset asset{"fuzz_sdf.txt", std::string(fuzz::Text(data, size))};
    DistanceGrid grid;
    GridExtents extents;
    try {
        grid = LoadSDF_asset(&asset);
        extents = ReadGridExtents(grid);
    } catch (const ScriptError&) {
        return 0;
    }
    // Grid units to model units; the box spans half-extent / 100 on each axis.
    const glm::vec3 box(static_cast<float>(extents.hx) / 100.0f, static_cast<float>(extents.hy) / 100.0f,
                        static_cast<float>(extents.hz) / 100.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();
    const glm::vec3 points[] = {glm::vec3(0.0f),   box * 0.5f,   -box * 0.999f, box,
                                box * 1.001f,      -box,         {0.005f, -0.015f, 0.025f},
                                {nan, 0.0f, 0.0f}, {big, 0, -big}, {-1e-30f, 1e-30f, 0.0f}};
    const glm::quat turned = glm::angleAxis(0.7f, glm::normalize(glm::vec3(1, 2, 3)));
    for (glm::vec3 p : points) {
        try {
            SampleGridLocal(grid, p);
        } catch (const IndexError&) {
            // fewer node values than the half-extents call for
        }
        for (GridFinish finish : {GridFinish::Local, GridFinish::ClampInside, GridFinish::TimesLocalScaleX}) {
            try {
                GridDistanceAtPose({0.1f, -0.2f, 0.3f}, turned, {2.0f, 0.5f, 1.0f}, grid, p, finish);
                GridDistanceAtPose(glm::vec3(0.0f), glm::quat(1, 0, 0, 0), {0.0f, 1e-38f, big}, grid, p, finish);
            } catch (const IndexError&) {
            }
        }
    }
    return 0;
}

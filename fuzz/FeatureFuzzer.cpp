// Sharp-feature texts (corner and edge lists): the asset reader in both forms and the file
// reader, then placing the rows as corners and as edges and the distance queries on them.
// The readers' documented errors are FormatError, IndexError and FileError (ScriptError kinds
// a component call reports); anything else is a finding.
#include "FuzzSupport.h"

#include "geometry/SharpFeatures.h"
#include "platform/assets/Text.h"
#include "platform/base/Errors.h"
#include "platform/scene/Scene.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace sonotouch;

namespace {

// Queries on what was placed, whole or up to a failure (edge rows after a short one stay as
// read, and the edge queries throw IndexError when they reach it).
void Query(const SharpFeatureSet& set) {
    const float big = std::numeric_limits<float>::max();
    for (glm::vec3 p : {glm::vec3(0.0f), glm::vec3(0.5f, -0.5f, 0.5f), glm::vec3(big, -big, 1.0f)}) {
        NearCorner(set.sharp_corner, p);
        NearCorner(set.sharp_corner, p, 0.01f);
        try {
            NearSharpEdges(set.sharp_edge, p);
            NearSharpEdges(set.sharp_edge, p, 0.01f);
        } catch (const IndexError&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Scene scene;
    static Transform& shape = [] () -> Transform& {
        GameObject& o = scene.CreateObject("shape");
        o.transform().SetLocal({0.0f, 1.1f, 0.4f}, glm::quat(0.9f, 0.1f, 0.3f, 0.3f), {0.2f, 0.3f, 0.2f});
        return o.transform();
    }();
    const TextAsset text{"fuzz_features.txt", std::string(fuzz::Text(data, size))};

    for (AssetForm form : {AssetForm::Plain, AssetForm::Extended}) {
        for (FeatureScale scale : {FeatureScale::LocalScale, FeatureScale::Unit}) {
            SharpFeatureSet set;
            try {
                PlaceFeatures(set, shape, scale, form == AssetForm::Plain ? Mirror::X : Mirror::XZ, &text, &text, form);
            } catch (const ScriptError&) {
            }
            Query(set);
        }
    }

    static const std::filesystem::path path = fuzz::TempDir("features") / "features.txt";
    fuzz::WriteBytes(path, data, size);
    SharpFeatureSet set;
    try {
        PlaceFeaturesFromFiles(set, shape, FeatureScale::LocalScale, Mirror::XZ, path.string(), path.string());
    } catch (const ScriptError&) {
    }
    Query(set);
    return 0;
}

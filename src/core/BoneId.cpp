/*
 * Turns a bone name into its id: two aliases are compared first, then the name table is scanned,
 * where the position found is the id.
 */
#include "core/BoneId.h"

#include "platform/base/Errors.h"
#include "platform/hands/Bones.h"

#include <string>

namespace sonotouch {

int ParseBoneName(std::string_view name) {
    if (name == "Hand_Start") return Hand_Start;
    if (name == "Hand_MaxSkinnable") return Hand_MaxSkinnable;
    const auto& names = BoneNames();
    for (int i = 0; i < kBoneCount; ++i) {
        if (name == names[static_cast<size_t>(i)]) return i;
    }
    throw FormatError("\"" + std::string(name) + "\" is not a hand bone name");
}

} // namespace sonotouch

/*
 * Ranks a type by list position: with three names in `first`, index 0 gives -3; `first` wins over
 * `last`.
 */
#include "platform/scene/ScriptOrder.h"

namespace sonotouch {

int ScriptOrder::Rank(std::string_view type) const {
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (first[i] == type) return static_cast<int>(i) - static_cast<int>(first.size());
    }
    for (std::size_t i = 0; i < last.size(); ++i) {
        if (last[i] == type) return static_cast<int>(i) + 1;
    }
    return 0;
}

} // namespace sonotouch

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sonotouch {

/// The order in which component types run, a scene's setting. Types in `first` run before
/// every other type, in list order; types in `last` run after every other type, in list order;
/// components of the same rank keep scene order. It orders every entry point the engine calls
/// (Start, Update, and the behaviours that receive one trigger event). Empty: scene order.
struct ScriptOrder {
    std::vector<std::string> first;
    std::vector<std::string> last;

    bool empty() const { return first.empty() && last.empty(); }
    /// Where components of `type` run: −n … −1 for the n types of `first`, 0 for a type named
    /// in neither list, 1 … m for the m types of `last`.
    int Rank(std::string_view type) const;

    bool operator==(const ScriptOrder&) const = default;
};

} // namespace sonotouch

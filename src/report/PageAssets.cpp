/*
 * Finds an embedded asset by a linear search on its name, throwing for an unknown one, and returns
 * the chart and view libraries' version strings.
 */
#include "report/PageAssets.h"

#include <stdexcept>
#include <string>

namespace sonotouch {

std::string_view PageAssetBytes(std::string_view name) {
    for (const PageAsset& a : PageAssets()) {
        if (name == a.name) return a.bytes;
    }
    throw std::logic_error("PageAssetBytes(): the build embedded no " + std::string(name));
}

const char* ChartLibraryVersions() { return SONOTOUCH_CHART_VERSIONS; }

const char* ViewLibraryVersion() { return SONOTOUCH_VIEW_VERSION; }

} // namespace sonotouch

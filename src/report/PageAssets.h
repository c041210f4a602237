#pragma once

#include <string_view>
#include <vector>

namespace sonotouch {

/// A file the build puts into every report page: the chart libraries from node_modules
/// (vega.min.js, vega-lite.min.js, vega-embed.min.js and vega-interpreter.js, pinned by
/// package-lock.json), three.js for the 3D view (three.js, made one classic script from its
/// modules) and the page's own scripts and style (src/report/page/).
struct PageAsset {
    const char* name;
    std::string_view bytes;
};

/// Every asset, in the order the page includes them.
const std::vector<PageAsset>& PageAssets();

/// The asset called `name`; std::logic_error when the build left it out.
std::string_view PageAssetBytes(std::string_view name);

/// The chart libraries' versions, as the build found them ("vega 6.4.0, ...").
const char* ChartLibraryVersions();
/// The 3D view's library and version ("three 0.188.0").
const char* ViewLibraryVersion();

} // namespace sonotouch

#pragma once

#include "report/PageAssets.h"

#include <vector>

namespace sonotouch {

/// The live page's own files (src/live/page/: live.html, live.js), as the build embeds them.
const std::vector<PageAsset>& LivePageFiles();

} // namespace sonotouch

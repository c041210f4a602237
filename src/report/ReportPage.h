#pragma once

#include "report/RunFolder.h"

#include <string>

namespace sonotouch {

/// The whole report page of a run: header, player, charts with their text alternatives,
/// the summary per hand, errors and links (docs/analysis.md says what each figure means).
/// The same run folder gives the same bytes.
std::string ReportHtml(const RunFolder& run);

} // namespace sonotouch

#pragma once

#include "report/HandMeasures.h"
#include "report/HandRecords.h"
#include "report/InputTimeline.h"
#include "report/RunFolder.h"
#include "report/TraceDigest.h"

#include <optional>
#include <string>

namespace sonotouch {

/// The series the page's charts draw, as one JSON text (format: the page script
/// src/report/page/report.js reads it). Frames, not seconds: the script divides by fps.
/// The same run gives the same bytes.
std::string ChartDataJson(const RunFolder& run, const TraceDigest& trace, const HandRecords& records,
                          const std::array<HandMeasures, 2>& hands, const std::optional<InputTimeline>& inputs);

/// Rounds a float to the shortest decimal that reads back as it (0.8f gives 0.8), so the
/// page's numbers stay short.
double ShortestDecimal(float v);

} // namespace sonotouch

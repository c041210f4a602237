#pragma once

#include "report/HandMeasures.h"
#include "report/InputTimeline.h"
#include "report/RunFolder.h"
#include "report/TraceDigest.h"

#include <array>
#include <optional>
#include <string>

namespace sonotouch {

// The text alternative of each chart (HTML lists): what the chart shows, from every frame.

std::string ValuesAlt(const TraceDigest& trace);
std::string AudioAlt(const RunFolder& run, const TraceDigest& trace);
std::string ColourAlt(const RunFolder& run, const TraceDigest& trace);
std::string InputAlt(const RunFolder& run, const std::array<HandMeasures, 2>& hands, const std::optional<InputTimeline>& inputs);
std::string LabelAlt(const RunFolder& run, const TraceDigest& trace);

} // namespace sonotouch

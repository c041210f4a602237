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
/// The sources drawn: those audible at some point (TraceDigest::Source::Audible).
std::string AudioAlt(const RunFolder& run, const TraceDigest& trace);
/// One paragraph naming every source never audible, by why (played only at volume 0, only
/// started, neither); empty when every source was audible.
std::string InaudibleSources(const TraceDigest& trace);
std::string ColourAlt(const RunFolder& run, const TraceDigest& trace);
std::string InputAlt(const RunFolder& run, const std::array<HandMeasures, 2>& hands, const std::optional<InputTimeline>& inputs);
std::string LabelAlt(const RunFolder& run, const TraceDigest& trace);

} // namespace sonotouch

#pragma once
// Position arithmetic of the arrangement timeline.

#include <cstdint>
#include <string>

#include "velkor/engine_client/records.hpp"

namespace velkor::studio::StudioTimelineMath {

// bar.beat.sixteenth, each counted from 1 from the phase anchor; negative
// ticks count as 0. Time signatures have both numbers at least 1.
std::string positionString(int64_t ticks, const engine_client::StudioTimeSignature& ts,
                           int64_t phaseAnchorTicks);

}  // namespace velkor::studio::StudioTimelineMath

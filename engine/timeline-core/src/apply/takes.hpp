#pragma once
// Command branches: Takes, generation, imports, exports and transactions.
// Each branch follows the frame of apply.hpp: look-ups, checks, capture,
// change, re-sort, effect; nothing after the first write can fail.

#include "velkor/timeline_core/apply.hpp"

namespace velkor::timeline_core {

}  // namespace velkor::timeline_core

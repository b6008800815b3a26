#pragma once
// Command branches: Automation lanes and points.
// Each branch follows the frame of apply.hpp: look-ups, checks, capture,
// change, re-sort, effect; nothing after the first write can fail.

#include <vector>

#include "velkor/timeline_core/apply.hpp"

namespace velkor::timeline_core {

ApplyResult apply_one(Project& project, const AutolaneShow& cmd);
ApplyResult apply_one(Project& project, const AutopointAdd& cmd);
ApplyResult apply_one(Project& project, const AutopointMove& cmd);
ApplyResult apply_one(Project& project, const AutopointRemove& cmd);
ApplyResult apply_one(Project& project, const AutolaneClear& cmd);

// One autopoint.add per point of `track`'s lanes, lanes in the order of
// Automation::iter_lanes and points in lane order, values copied exactly.
// autopoint.add refuses a path this build cannot author: check every lane
// path with require_param_ref_on before relying on it. Points' unrecognised
// keys are not carried.
std::vector<Cmd> automation_restore_sequence(const Track& track);

}  // namespace velkor::timeline_core

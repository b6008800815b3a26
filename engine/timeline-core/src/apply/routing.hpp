#pragma once
// Command branches: Routing nodes and edges.
// Each branch follows the frame of apply.hpp: look-ups, checks, capture,
// change, re-sort, effect; nothing after the first write can fail.

#include "velkor/timeline_core/apply.hpp"

namespace velkor::timeline_core {

ApplyResult apply_one(Project& project, const RouteNodeAdd& cmd);
ApplyResult apply_one(Project& project, const RouteNodeRemove& cmd);
ApplyResult apply_one(Project& project, const RouteConnect& cmd);
ApplyResult apply_one(Project& project, const RouteDisconnect& cmd);
ApplyResult apply_one(Project& project, const RouteEdgeSet& cmd);
ApplyResult apply_one(Project& project, const RouteNodeSet& cmd);

}  // namespace velkor::timeline_core

#pragma once
// Command branches: Whole tracks.
// Each branch follows the frame of apply.hpp: look-ups, checks, capture,
// change, re-sort, effect; nothing after the first write can fail.

#include "velkor/timeline_core/apply.hpp"

namespace velkor::timeline_core {

// track.add is declared with track.remove, its inverse.
ApplyResult apply_one(Project& project, const TrackRename& cmd);
ApplyResult apply_one(Project& project, const TrackReorder& cmd);
ApplyResult apply_one(Project& project, const TrackSetColor& cmd);
ApplyResult apply_one(Project& project, const TrackSetHeight& cmd);
ApplyResult apply_one(Project& project, const TrackMute& cmd);
ApplyResult apply_one(Project& project, const TrackSolo& cmd);
ApplyResult apply_one(Project& project, const TrackArm& cmd);
ApplyResult apply_one(Project& project, const TrackSetInputChannel& cmd);

}  // namespace velkor::timeline_core

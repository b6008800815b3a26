#pragma once
// Command branches: Tempo, time signature, phase anchor, key, sections and markers.
// Each branch follows the frame of apply.hpp: look-ups, checks, capture,
// change, re-sort, effect; nothing after the first write can fail.

#include "velkor/timeline_core/apply.hpp"

namespace velkor::timeline_core {

ApplyResult apply_one(Project& project, const ProjectSetTempo& cmd);
ApplyResult apply_one(Project& project, const ProjectSetTimeSig& cmd);
ApplyResult apply_one(Project& project, const ProjectSetPhaseAnchor& cmd);
ApplyResult apply_one(Project& project, const ProjectSetKey& cmd);
ApplyResult apply_one(Project& project, const SectionSet& cmd);
ApplyResult apply_one(Project& project, const SectionRemove& cmd);
ApplyResult apply_one(Project& project, const MarkerSet& cmd);
ApplyResult apply_one(Project& project, const MarkerRemove& cmd);

}  // namespace velkor::timeline_core

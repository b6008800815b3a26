#pragma once
// Command branches: Whole tracks.
// Each branch follows the frame of apply.hpp: look-ups, checks, capture,
// change, re-sort, effect; nothing after the first write can fail.

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "velkor/timeline_core/apply.hpp"

namespace velkor::timeline_core {

ApplyResult apply_one(Project& project, const TrackAdd& cmd);
ApplyResult apply_one(Project& project, const TrackRemove& cmd);
ApplyResult apply_one(Project& project, const TrackRename& cmd);
ApplyResult apply_one(Project& project, const TrackReorder& cmd);
ApplyResult apply_one(Project& project, const TrackSetColor& cmd);
ApplyResult apply_one(Project& project, const TrackSetHeight& cmd);
ApplyResult apply_one(Project& project, const TrackMute& cmd);
ApplyResult apply_one(Project& project, const TrackSolo& cmd);
ApplyResult apply_one(Project& project, const TrackArm& cmd);
ApplyResult apply_one(Project& project, const TrackSetInputChannel& cmd);
// Defined with the imports (takes.cpp); undone by track.remove.
ApplyResult apply_one(Project& project, const StudioImportStemSession& cmd);

// The commands that rebuild a removed, clip-free `track` at `index` of a
// project that no longer holds it: track.add, the settings and channel strip
// that differ from a new track's, the devices, the effect chain, then the
// automation points. Values copied exactly. Check it first with
// check_track_restorable.
std::vector<Cmd> track_restore_sequence(const Track& track, std::uint32_t index);

// Whether track_restore_sequence of the track at `index`, followed by the
// route.connect of every edge at it and the fx.sidechain.set of every link
// keyed from it, would each be accepted in that order once the track is
// gone. A refusal names `command_name` and the command that clears the way,
// so an undo never stops half way. Covers the stored fader, devices, zones
// and parameter keys, the effect chain with its links, the edges and links
// at the track, and repeated point ids on a lane. When another track has the
// same id, the undo is refused whole at its first command and nothing later
// is held against the removal.
std::expected<void, CommandError> check_track_restorable(const Project& project,
                                                         std::string_view command_name,
                                                         std::size_t index);

}  // namespace velkor::timeline_core

#pragma once
// Command branches: The channel strip and the master section.
// Each branch follows the frame of apply.hpp: look-ups, checks, capture,
// change, re-sort, effect; nothing after the first write can fail.

#include <string_view>
#include <vector>

#include "velkor/timeline_core/apply.hpp"

namespace velkor::timeline_core {

ApplyResult apply_one(Project& project, const MixGain& cmd);
ApplyResult apply_one(Project& project, const MixPan& cmd);
ApplyResult apply_one(Project& project, const MixEq& cmd);
ApplyResult apply_one(Project& project, const MixSend& cmd);
ApplyResult apply_one(Project& project, const MixMasterGain& cmd);
ApplyResult apply_one(Project& project, const MixLimiterSet& cmd);

// The mixer commands that bring a new track's channel strip to `track`'s:
// mix.gain and mix.pan when not the integer 0, mix.eq per band (0 to 3)
// that differs from the new-track band, mix.send "a" then "b" when not the
// integer 0. Values copied exactly. Check it first with
// check_mixer_restorable.
std::vector<Cmd> mixer_restore_sequence(const Track& track);

// Whether mixer_restore_sequence of `track` would be accepted when applied:
// mix.gain takes a fader in [-60, 12] only, so a stored gain outside that
// (read from a stored project) cannot be restored. The refusal names
// `command_name` (the removing command) and says what to do.
std::expected<void, CommandError> check_mixer_restorable(std::string_view command_name,
                                                         const Track& track);

}  // namespace velkor::timeline_core

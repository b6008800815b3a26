#pragma once
// Command branches: Moving, trimming, splitting, duplicating, removing and shaping clips.
// Each branch follows the frame of apply.hpp: look-ups, checks, capture,
// change, re-sort, effect; nothing after the first write can fail.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "velkor/timeline_core/apply.hpp"

namespace velkor::timeline_core {

ApplyResult apply_one(Project& project, const ClipMove& cmd);
ApplyResult apply_one(Project& project, const ClipTrim& cmd);
ApplyResult apply_one(Project& project, const ClipSplit& cmd);
ApplyResult apply_one(Project& project, const ClipDuplicate& cmd);
ApplyResult apply_one(Project& project, const ClipRemove& cmd);
ApplyResult apply_one(Project& project, const ClipSetGain& cmd);
ApplyResult apply_one(Project& project, const ClipMute& cmd);
ApplyResult apply_one(Project& project, const ClipFadeSet& cmd);
ApplyResult apply_one(Project& project, const ClipCrossfadeSet& cmd);
ApplyResult apply_one(Project& project, const ClipWarpSet& cmd);
ApplyResult apply_one(Project& project, const ClipPhaseAnchorSet& cmd);
ApplyResult apply_one(Project& project, const ClipRename& cmd);

// A clip is warped (its ticks do not map one to one onto source frames) in
// mode conform, or when its ratio is anything but the integer 1.
bool clip_is_warped(const Clip& clip) noexcept;

// The commands that put `clip` back on track `track_id` once it is gone:
// clip.place or clip.placeMidi, note.add, clip.rename, clip.setGain,
// clip.mute (carrying `offline` too), clip.fade.set in then out, clip.warp.set
// and clip.phaseAnchor.set, each only where the clip differs from a new one.
// Check it first with check_clip_removable.
std::vector<Cmd> clip_restore_sequence(const Clip& clip, std::string_view track_id);

// Whether clip.remove of `clip` (on track `track_index`, or about to sit
// there) would be accepted, and its restore sequence with it: the promoted
// take and unknown-key checks of clip.remove, then what each restoring
// command would refuse. `overlap_except` is the clip of the track to leave
// out of the overlap check (the clip itself, or the clip a split cuts the
// piece from). `command_name` names the command the refusal is for.
std::expected<void, CommandError> check_clip_removable(
    std::string_view command_name, const Project& project, std::size_t track_index,
    const Clip& clip, std::optional<std::string_view> overlap_except);

}  // namespace velkor::timeline_core

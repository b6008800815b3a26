// Breakpoint lanes of a track: adding, moving and removing points, and
// clearing a lane. Points keep their values in the shape they arrived in and
// are never range-checked.

#include "apply/automation.hpp"

#include <algorithm>
#include <string>

namespace velkor::timeline_core {

namespace {

AutoLane::const_iterator find_point(const AutoLane& lane, std::string_view point_id) {
    return std::find_if(lane.begin(), lane.end(),
                        [&](const AutoPoint& p) { return p.id == point_id; });
}

// The index of point `point_id` on the lane, without creating the lane.
std::expected<std::size_t, CommandError> require_point(const Automation& automation,
                                                       const ParamRef& target,
                                                       std::string_view point_id) {
    const AutoLane& lane = automation.lane(target);
    auto it = find_point(lane, point_id);
    if (it == lane.end())
        return command_failure(CommandErrorKind::UnknownAutoPoint, std::string(point_id));
    return static_cast<std::size_t>(it - lane.begin());
}

ChangeScope scope_of(const std::string& track_id, const ParamRef& target) {
    return ChangeScope::automation(track_id, target.text());
}

}  // namespace

std::vector<Cmd> automation_restore_sequence(const Track& track) {
    std::vector<Cmd> seq;
    for (const auto& [path, lane] : track.automation.iter_lanes())
        for (const AutoPoint& point : *lane)
            seq.emplace_back(
                AutopointAdd{track.id, path, point.id, point.position_ticks, point.value});
    return seq;
}

ApplyResult apply_one(Project& project, const AutolaneShow& cmd) {
    // Visibility lives in the user interface; only the track must exist.
    if (auto ti = require_track_index(project, cmd.track_id); !ti)
        return std::unexpected(ti.error());
    return CmdEffect::none();
}

ApplyResult apply_one(Project& project, const AutopointAdd& cmd) {
    auto ti = require_track_index(project, cmd.track_id);
    if (!ti) return std::unexpected(ti.error());
    if (auto ok = require_param_ref_on(cmd.target); !ok) return std::unexpected(ok.error());
    Automation& automation = project.tracks[*ti].automation;
    const AutoLane& existing = automation.lane(cmd.target);
    if (find_point(existing, cmd.point_id) != existing.end())
        return command_failure(CommandErrorKind::DuplicateId, cmd.point_id);
    automation.lane_mut(cmd.target)
        .push_back(AutoPoint{cmd.point_id, cmd.position_ticks, cmd.value, {}});
    automation.sort_lane(cmd.target);
    return CmdEffect::single(AutopointRemove{cmd.track_id, cmd.target, cmd.point_id},
                             scope_of(cmd.track_id, cmd.target));
}

ApplyResult apply_one(Project& project, const AutopointMove& cmd) {
    auto ti = require_track_index(project, cmd.track_id);
    if (!ti) return std::unexpected(ti.error());
    if (auto ok = require_param_ref_on(cmd.target); !ok) return std::unexpected(ok.error());
    Automation& automation = project.tracks[*ti].automation;
    auto pi = require_point(automation, cmd.target, cmd.point_id);
    if (!pi) return std::unexpected(pi.error());
    AutoPoint& point = automation.lane_mut(cmd.target)[*pi];  // the lane exists: it holds the point
    AutopointMove inverse{cmd.track_id, cmd.target, cmd.point_id, point.position_ticks,
                          point.value};
    point.position_ticks = cmd.position_ticks;
    point.value = cmd.value;
    automation.sort_lane(cmd.target);
    return CmdEffect::single(std::move(inverse), scope_of(cmd.track_id, cmd.target));
}

ApplyResult apply_one(Project& project, const AutopointRemove& cmd) {
    auto ti = require_track_index(project, cmd.track_id);
    if (!ti) return std::unexpected(ti.error());
    Automation& automation = project.tracks[*ti].automation;
    auto pi = require_point(automation, cmd.target, cmd.point_id);
    if (!pi) return std::unexpected(pi.error());
    AutoLane& lane = automation.lane_mut(cmd.target);
    const AutoPoint& point = lane[*pi];
    AutopointAdd inverse{cmd.track_id, cmd.target, cmd.point_id, point.position_ticks, point.value};
    lane.erase(lane.begin() + static_cast<std::ptrdiff_t>(*pi));
    // A map lane exists only while it holds points; volume and pan always do.
    if (!cmd.target.is_legacy() && lane.empty()) automation.lanes.erase(cmd.target);
    return CmdEffect::single(std::move(inverse), scope_of(cmd.track_id, cmd.target));
}

ApplyResult apply_one(Project& project, const AutolaneClear& cmd) {
    auto ti = require_track_index(project, cmd.track_id);
    if (!ti) return std::unexpected(ti.error());
    AutoLane taken = project.tracks[*ti].automation.clear_lane(cmd.target);
    CmdEffect effect;
    effect.inverse = AutolaneClear{cmd.track_id, cmd.target};
    effect.undo_sequence.reserve(taken.size());
    for (const AutoPoint& point : taken)
        effect.undo_sequence.emplace_back(
            AutopointAdd{cmd.track_id, cmd.target, point.id, point.position_ticks, point.value});
    // Clearing a lane that held nothing is undone by clearing it again; an
    // empty undo would make a failed journal write look unrecoverable.
    if (effect.undo_sequence.empty()) effect.undo_sequence.push_back(*effect.inverse);
    effect.changes.push_back(scope_of(cmd.track_id, cmd.target));
    effect.mutated = true;
    return effect;
}

}  // namespace velkor::timeline_core

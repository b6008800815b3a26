// Creating, ordering and setting up tracks.

#include "apply/tracks.hpp"

#include <fmt/format.h>

#include "apply/automation.hpp"
#include "apply/devices.hpp"
#include "apply/fx.hpp"
#include "apply/mixer.hpp"

namespace velkor::timeline_core {

namespace {

using K = CommandErrorKind;

// One absolute setter: the inverse is the same command with the old value.
template <class Cmd, class Field, class Value>
ApplyResult set_track_field(Project& project, const Cmd& cmd, Field Track::*field,
                            Value Cmd::*value) {
    // The index is resolved first, so an unknown track is refused before anything is read or
    // written.
    auto index = require_track_index(project, cmd.track_id);
    if (!index) return std::unexpected(index.error());
    Track& track = project.tracks[*index];
    // Copying the whole command keeps the track id in the inverse; only the value is then
    // replaced. Muting an unmuted track gives an inverse with the same id and muted false.
    Cmd inverse = cmd;
    // Has to run before the next line, which overwrites the old value. Setting a value the track
    // already has is not skipped: it yields an inverse like any other.
    inverse.*value = track.*field;
    track.*field = cmd.*value;
    return CmdEffect::single(std::move(inverse), ChangeScope::track(cmd.track_id));
}

// An edge counts once even when both of its ends are the node, so no edge is queued twice for the
// undo.
bool touches(const RouteEdge& edge, const NodeRef& node) {
    return edge.from == node || edge.to == node;
}

}  // namespace

std::vector<Cmd> track_restore_sequence(const Track& track, std::uint32_t index) {
    // The yardstick for what may be left out. track.add builds its track through the same
    // Track::create, so a setting equal to this one needs no command of its own.
    static const Track fresh = Track::create({}, {});
    const std::string& t = track.id;
    std::vector<Cmd> seq;
    auto append = [&seq](std::vector<Cmd> more) {
        for (Cmd& c : more)
            seq.push_back(std::move(c));
    };
    // Must be the first command: all the later ones address the track by its id and would be
    // refused without it.
    seq.emplace_back(TrackAdd{t, track.name, index});
    if (track.color != fresh.color) seq.emplace_back(TrackSetColor{t, track.color});
    if (track.height_px != fresh.height_px) seq.emplace_back(TrackSetHeight{t, track.height_px});
    // These three are sent only when on, which relies on a new track having them off.
    if (track.mute) seq.emplace_back(TrackMute{t, true});
    if (track.solo) seq.emplace_back(TrackSolo{t, true});
    if (track.armed) seq.emplace_back(TrackArm{t, true});
    if (track.inputChannel != fresh.inputChannel)
        seq.emplace_back(TrackSetInputChannel{t, track.inputChannel});
    // Channel strip, devices, effects and automation follow in this order, each built by its own
    // helper. Automation comes last, when the devices and effects of the track are already back.
    append(mixer_restore_sequence(track));
    for (const Device& device : track.devices)
        append(device_restore_sequence(t, device));
    append(fx_restore_sequence(NodeRef::track(t), track.fx));
    append(automation_restore_sequence(track));
    return seq;
}

std::expected<void, CommandError> check_track_restorable(const Project& project,
                                                         std::string_view command_name,
                                                         std::size_t index) {
    // The index must be valid and the track still in place: at() throws on a bad index instead of
    // returning an error.
    const Track& track = project.tracks.at(index);
    // Another track with this id refuses the undo's track.add, so the undo
    // stops before it changes anything.
    for (std::size_t i = 0; i < project.tracks.size(); ++i)
        if (i != index && project.tracks[i].id == track.id) return {};
    // The first failure wins and is returned unchanged, so the user is told of one obstacle at a
    // time.
    if (auto ok = check_mixer_restorable(command_name, track); !ok) return ok;
    for (std::size_t i = 0; i < track.devices.size(); ++i) {
        const Device& device = track.devices[i];
        // Compares each device with those before it only, so every pair is looked at once and the
        // error names the repeated id.
        for (std::size_t j = 0; j < i; ++j)
            if (track.devices[j].id == device.id)
                return command_failure(
                    K::InvalidParams,
                    fmt::format(
                        "{}: track {} holds two devices with id {}, which device.add cannot both "
                        "restore, so removing it would not be undoable; remove one of them first "
                        "(device.remove)",
                        command_name, track.id, device.id));
        if (auto ok = check_device_restorable(command_name, device); !ok) return ok;
    }
    // Gets the whole project, not just the track, because edges and sidechain links from elsewhere
    // can also refer to this node.
    if (auto ok = check_host_restore(project, command_name, NodeRef::track(track.id), track.fx);
        !ok)
        return ok;
    for (const auto& [path, lane] : track.automation.iter_lanes()) {
        // The same pairwise search within one lane; equal ids on different lanes do not clash.
        // With points a, b, a the match comes at i = 2, j = 0 and a is reported.
        for (std::size_t i = 0; i < lane->size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                if ((*lane)[j].id == (*lane)[i].id)
                    return command_failure(
                        K::InvalidParams,
                        fmt::format("{}: track {} holds two points with id {} on the lane for "
                                    "'{}', which autopoint.add cannot "
                                    "both restore, so removing it would not be undoable; remove "
                                    "one of them first "
                                    "(autopoint.remove)",
                                    command_name, track.id, (*lane)[i].id, path.text()));
    }
    return {};
}

ApplyResult apply_one(Project& project, const TrackAdd& cmd) {
    if (project.track(cmd.track_id)) return command_failure(K::DuplicateId, cmd.track_id);
    const std::size_t count = project.tracks.size();
    // Without an index the track goes to the end. An index equal to the count means the same, so a
    // project of 3 tracks accepts 0 to 3 and refuses 4.
    const std::uint64_t at = cmd.index ? *cmd.index : count;
    if (at > count)
        return command_failure(K::OutOfRange,
                               fmt::format("track index {} out of range 0..={}", at, count));
    project.tracks.insert(project.tracks.begin() + static_cast<std::ptrdiff_t>(at),
                          Track::create(cmd.track_id, cmd.name));
    return CmdEffect::single(TrackRemove{cmd.track_id}, ChangeScope::tracks());
}

// Works in two halves. Everything down to check_track_restorable only reads and may refuse; from
// the move onward nothing may fail, and the undo list is gathered while the model is taken apart.
ApplyResult apply_one(Project& project, const TrackRemove& cmd) {
    constexpr std::string_view kName = "track.remove";
    auto index = require_track_index(project, cmd.track_id);
    if (!index) return std::unexpected(index.error());
    const Track& track = project.tracks[*index];
    // Clips go first, one clip.remove each: a track removal never takes them.
    if (!track.clips.empty()) return command_failure(K::TrackNotEmpty, cmd.track_id);
    // The restore commands for a track have no place for its extra fields, so a track that holds
    // some would come back without them. The devices, zones, effects and edges below are held to
    // the same rule.
    if (auto ok = refuse_unrestorable_extra(kName, "track", track.id, track.extra.size()); !ok)
        return std::unexpected(ok.error());
    for (const Device& device : track.devices) {
        if (auto ok = refuse_unrestorable_extra(kName, "device", device.id, device.extra.size());
            !ok)
            return std::unexpected(ok.error());
        for (const DeviceZone& zone : device.zones)
            if (auto ok = refuse_unrestorable_extra(kName, "zone", zone.id, zone.extra.size()); !ok)
                return std::unexpected(ok.error());
    }
    for (const Fx& fx : track.fx)
        if (auto ok = refuse_unrestorable_extra(kName, "fx", fx.id, fx.extra.size()); !ok)
            return std::unexpected(ok.error());
    for (const auto& [path, lane] : track.automation.iter_lanes())
        if (!require_param_ref_on(path))
            return command_failure(K::InvalidParams,
                                   fmt::format("track.remove: track {} carries an automation lane "
                                               "for '{}', which no catalog command in this "
                                               "build can re-author (unknown key or path family, "
                                               "likely written by a newer build) — so "
                                               "removing the track would not be undoable. Clear "
                                               "the lane first (autolane.clear).",
                                               cmd.track_id, path.text()));
    // Made here because `track` refers to the element that is moved out and erased below, while
    // the edge loop and clear_links_to still need the node.
    const NodeRef self = NodeRef::track(track.id);
    for (const RouteEdge& edge : project.routing.edges)
        if (touches(edge, self))
            if (auto ok =
                    refuse_unrestorable_extra(kName, "routing edge", edge.id, edge.extra.size());
                !ok)
                return std::unexpected(ok.error());
    // The last point at which the command may refuse: the next statement empties the track's slot.
    if (auto ok = check_track_restorable(project, kName, *index); !ok)
        return std::unexpected(ok.error());

    // Taken out by move, since the restore sequence needs the full track after its slot is gone.
    // The index keeps its old value and becomes the place for track.add.
    Track removed = std::move(project.tracks[*index]);
    project.tracks.erase(project.tracks.begin() + static_cast<std::ptrdiff_t>(*index));
    std::vector<Cmd> undo = track_restore_sequence(removed, static_cast<std::uint32_t>(*index));
    std::vector<RouteEdge> kept;
    bool dropped = false;
    // Splits the edges in one pass and keeps the order of those that stay. A dropped edge is not
    // moved from, so its fields can still be copied into the route.connect.
    for (RouteEdge& edge : project.routing.edges) {
        if (!touches(edge, self)) {
            kept.push_back(std::move(edge));
            continue;
        }
        dropped = true;
        // Queued after the track's own commands, because a connect names the track as one of its
        // ends and the track has to exist again by then.
        undo.emplace_back(RouteConnect{edge.id, edge.from, edge.to, edge.level, edge.tap});
    }
    project.routing.edges = std::move(kept);
    // Links keyed from this track are cleared in other places of the project, and the commands
    // that set them again go last, after the edges.
    std::vector<Cmd> relinks = clear_links_to(project, self);
    for (Cmd& c : relinks)
        undo.push_back(std::move(c));
    std::vector<ChangeScope> scopes{ChangeScope::tracks()};
    // Moving the commands out leaves relinks with its size, so empty() still tells whether any
    // link was cleared. Without a dropped edge or link, routing is not reported as changed.
    if (dropped || !relinks.empty()) scopes.push_back(ChangeScope::routing());
    return CmdEffect::sequence(std::move(undo), std::move(scopes));
}

ApplyResult apply_one(Project& project, const TrackRename& cmd) {
    return set_track_field(project, cmd, &Track::name, &TrackRename::name);
}

ApplyResult apply_one(Project& project, const TrackReorder& cmd) {
    auto index = require_track_index(project, cmd.track_id);
    if (!index) return std::unexpected(index.error());
    const std::size_t count = project.tracks.size();
    // The new index counts places in the finished list, so unlike track.add it must stay below the
    // count: 3 tracks accept 0 to 2.
    if (cmd.new_index >= count)
        return command_failure(K::OutOfRange,
                               fmt::format("newIndex {} out of range 0..{}", cmd.new_index, count));
    Track moving = std::move(project.tracks[*index]);
    // Erasing before inserting makes new_index the final position in both directions. Moving A to
    // 2 in A B C D leaves B C D, then gives B C A D.
    project.tracks.erase(project.tracks.begin() + static_cast<std::ptrdiff_t>(*index));
    project.tracks.insert(project.tracks.begin() + cmd.new_index, std::move(moving));
    // The old index is final in the same sense, so the inverse needs no correction: moving A back
    // to 0 restores A B C D.
    return CmdEffect::single(TrackReorder{cmd.track_id, static_cast<std::uint32_t>(*index)},
                             ChangeScope::tracks());
}

ApplyResult apply_one(Project& project, const TrackSetColor& cmd) {
    return set_track_field(project, cmd, &Track::color, &TrackSetColor::color);
}

ApplyResult apply_one(Project& project, const TrackSetHeight& cmd) {
    return set_track_field(project, cmd, &Track::height_px, &TrackSetHeight::height_px);
}

ApplyResult apply_one(Project& project, const TrackMute& cmd) {
    return set_track_field(project, cmd, &Track::mute, &TrackMute::muted);
}

ApplyResult apply_one(Project& project, const TrackSolo& cmd) {
    return set_track_field(project, cmd, &Track::solo, &TrackSolo::soloed);
}

ApplyResult apply_one(Project& project, const TrackArm& cmd) {
    return set_track_field(project, cmd, &Track::armed, &TrackArm::armed);
}

ApplyResult apply_one(Project& project, const TrackSetInputChannel& cmd) {
    return set_track_field(project, cmd, &Track::inputChannel, &TrackSetInputChannel::channel);
}

}  // namespace velkor::timeline_core

// Instruments on tracks: adding and removing devices, their sample zones and
// their sparse parameter maps.

#include "apply/devices.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <fmt/format.h>

namespace velkor::timeline_core {

namespace {

// Turns a missing device into an UnknownDevice failure carrying the id. It hands back an index,
// not a reference, because device.remove needs the position for its erase; the index goes stale
// once track.devices changes.
std::expected<std::size_t, CommandError> require_device_index(const Track& track,
                                                              std::string_view device_id) {
    if (auto i = track.device_index(device_id)) return *i;
    return command_failure(CommandErrorKind::UnknownDevice, std::string(device_id));
}

// One pitch of device.zone.add: an integer 0 to 127.
std::expected<std::uint8_t, CommandError> require_pitch(const Num& value, std::string_view name) {
    if (value.is_float())
        return command_failure(
            CommandErrorKind::InvalidParams,
            fmt::format("device.zone.add: {} {} is float-shaped; MIDI note numbers are integers on "
                        "the wire",
                        name, value.to_string()));
    // An integer-shaped number can still lie outside signed 64 bits. That case has no value to
    // compare, so it is refused here, and the message prints the number's own text.
    const auto as_signed = value.as_i64();
    if (!as_signed)
        return command_failure(
            CommandErrorKind::OutOfRange,
            fmt::format("device.zone.add: {} {} is out of range", name, value.to_string()));
    if (*as_signed < 0 || *as_signed > 127)
        return command_failure(
            CommandErrorKind::OutOfRange,
            fmt::format("device.zone.add: {} {} outside [0, {}]", name, *as_signed, 127));
    // The range check above makes this narrowing lossless.
    return static_cast<std::uint8_t>(*as_signed);
}

// Why device.zone.add would refuse to put `zone` back on `device`, in the
// order of that command's own checks; none when it would be accepted.
std::optional<std::string> zone_restore_problem(const Device& device, const DeviceZone& zone) {
    if (device.kind == DeviceKind::Synth)
        return fmt::format("device {} is a synth, which takes no zones", device.id);
    if (zone.source_id.empty()) return std::string("it names no source");
    // The table keeps the order in which device.zone.add tests the pitches: lo, hi, then root. It
    // holds pointers into `zone`, so no number is copied.
    const std::pair<std::string_view, const Num*> pitches[] = {
        {"loPitch", &zone.lo_pitch}, {"hiPitch", &zone.hi_pitch}, {"rootPitch", &zone.root_pitch}};
    std::int64_t lo = 0, hi = 0;
    for (const auto& [name, num] : pitches) {
        if (num->is_float())
            return fmt::format("{} {} is fractional; zones take whole MIDI note numbers", name,
                               num->to_string());
        const auto v = num->as_i64();
        if (!v || *v < 0 || *v > 127)
            return fmt::format("{} {} is outside [0, 127]", name, num->to_string());
        // Only the two ends of the range are kept for the comparisons after the loop; the root
        // pitch just has to pass the checks. By then both ends are known to be within 0 to 127.
        if (name == "loPitch") lo = *v;
        if (name == "hiPitch") hi = *v;
    }
    if (hi < lo) return fmt::format("hiPitch {} is below loPitch {}", hi, lo);
    // On a drum device a stored zone spanning 36 to 38 is a problem, while 36 to 36 passes.
    if (device.kind == DeviceKind::Drum && lo != hi)
        return fmt::format("it spans {}..={} on a drum device, whose pads cover one key each", lo,
                           hi);
    return std::nullopt;
}

}  // namespace

// Builds the inverse of a zone removal from the stored zone. The values are positional, with the
// root pitch ahead of lo and hi, so the order must follow the fields of DeviceZoneAdd. Unknown
// extra fields have no place in the command, which is why callers refuse zones that carry them.
DeviceZoneAdd zone_restore_cmd(std::string_view track_id, std::string_view device_id,
                               const DeviceZone& zone) {
    return DeviceZoneAdd{
        std::string(track_id), std::string(device_id), zone.id,   zone.source_id, zone.root_pitch,
        zone.lo_pitch,         zone.hi_pitch,          zone.gain, zone.pan};
}

// Lists the commands that rebuild a device, in the order they have to run: DeviceAdd comes first
// because the parameter and zone commands look the device up by id. A device with 3 parameters and
// 2 zones gives 1 + 3 + 2 = 6 commands. Callers run check_device_restorable first, since nothing
// is verified here.
std::vector<Cmd> device_restore_sequence(std::string_view track_id, const Device& device) {
    std::vector<Cmd> seq;
    seq.reserve(1 + device.params.size() + device.zones.size());
    seq.emplace_back(DeviceAdd{std::string(track_id), device.id, device.kind});
    for (const auto& [key, value] : device.params)  // std::map: ascending key bytes
        seq.emplace_back(DeviceParamSet{std::string(track_id), device.id, key, value});
    for (const DeviceZone& zone : device.zones)
        seq.emplace_back(zone_restore_cmd(track_id, device.id, zone));
    return seq;
}

// Wraps the reason from zone_restore_problem in a failure that names the running command, so
// device.remove and device.zone.remove share one text. It does not test zone.extra; both callers
// do that beforehand.
std::expected<void, CommandError> check_zone_restorable(std::string_view command_name,
                                                        const Device& device,
                                                        const DeviceZone& zone) {
    const auto problem = zone_restore_problem(device, zone);
    if (!problem) return {};
    return command_failure(
        CommandErrorKind::InvalidParams,
        fmt::format("{}: zone {} could not be re-created by device.zone.add ({}), so removing it "
                    "would not be undoable; leave it in place, and add a corrected zone beside it "
                    "with device.zone.add if needed",
                    command_name, zone.id, *problem));
}

// Decides whether device_restore_sequence would replay in full. It tests extra fields on the
// device, extra fields on its zones, parameter keys, and then each zone's values and id. It only
// reads, and the first problem found is returned, so a refused removal leaves the device as it
// was.
std::expected<void, CommandError> check_device_restorable(std::string_view command_name,
                                                          const Device& device) {
    if (auto ok = refuse_unrestorable_extra(command_name, "device", device.id, device.extra.size());
        !ok)
        return ok;
    for (const DeviceZone& zone : device.zones)
        if (auto ok = refuse_unrestorable_extra(command_name, "zone", zone.id, zone.extra.size());
            !ok)
            return ok;
    for (const auto& [key, value] : device.params) {
        // Uses the same key test as device.param.set, because that is the command the undo would
        // issue for this entry.
        if (is_device_param_key(key)) continue;
        return command_failure(
            CommandErrorKind::InvalidParams,
            fmt::format("{}: device {} stores a value for '{}', which device.param.set cannot "
                        "restore (not an instrument parameter this build knows), so removing the "
                        "device would not be undoable; clear it first (device.param.clear)",
                        command_name, device.id, key));
    }
    for (std::size_t i = 0; i < device.zones.size(); ++i) {
        const DeviceZone& zone = device.zones[i];
        if (auto ok = check_zone_restorable(command_name, device, zone); !ok) return ok;
        // The second of two zones with one id would be refused half way through
        // the undo; removing one of them on its own is the repair.
        for (std::size_t j = 0; j < i; ++j)
            if (device.zones[j].id == zone.id)
                return command_failure(
                    CommandErrorKind::InvalidParams,
                    fmt::format(
                        "{}: device {} holds two zones with id {}, which device.zone.add cannot "
                        "both restore, so removing it would not be undoable; remove one of them "
                        "first (device.zone.remove)",
                        command_name, device.id, zone.id));
    }
    return {};
}

// Adds an empty device at the end of the track's list. Device ids have to be unique within the
// track, since later commands find the device by id alone. The inverse needs no captured state:
// removing the new device by id is enough.
ApplyResult apply_one(Project& project, const DeviceAdd& cmd) {
    auto ti = require_track_index(project, cmd.track_id);
    if (!ti) return std::unexpected(ti.error());
    Track& track = project.tracks[*ti];
    if (track.device_index(cmd.device_id))
        return command_failure(CommandErrorKind::DuplicateId, cmd.device_id);
    Device device;
    device.id = cmd.device_id;
    device.kind = cmd.kind;
    track.devices.push_back(std::move(device));
    return CmdEffect::single(DeviceRemove{cmd.track_id, cmd.device_id},
                             ChangeScope::track(cmd.track_id));
}

// Undo here is a whole sequence, not a single command, because the parameters and zones go with
// the device and each needs its own command to come back.
ApplyResult apply_one(Project& project, const DeviceRemove& cmd) {
    auto ti = require_track_index(project, cmd.track_id);
    if (!ti) return std::unexpected(ti.error());
    Track& track = project.tracks[*ti];
    auto di = require_device_index(track, cmd.device_id);
    if (!di) return std::unexpected(di.error());
    if (auto ok = check_device_restorable("device.remove", track.devices[*di]); !ok)
        return std::unexpected(ok.error());
    // Must run before the erase, which destroys the device that the sequence is read from.
    std::vector<Cmd> undo = device_restore_sequence(cmd.track_id, track.devices[*di]);
    track.devices.erase(track.devices.begin() + static_cast<std::ptrdiff_t>(*di));
    return CmdEffect::sequence(std::move(undo), {ChangeScope::track(cmd.track_id)});
}

// Checks everything before building the zone, so a refusal leaves the device untouched. The order
// of the checks decides which error is reported when several apply.
ApplyResult apply_one(Project& project, const DeviceZoneAdd& cmd) {
    auto ti = require_track_index(project, cmd.track_id);
    if (!ti) return std::unexpected(ti.error());
    Track& track = project.tracks[*ti];
    auto di = require_device_index(track, cmd.device_id);
    if (!di) return std::unexpected(di.error());
    Device& device = track.devices[*di];
    if (device.kind == DeviceKind::Synth)
        return command_failure(
            CommandErrorKind::InvalidParams,
            fmt::format("device.zone.add: device {} has kind 'synth', which reads no audio; zones "
                        "belong to 'sampler' or 'drum'",
                        cmd.device_id));
    // Zone ids need to be unique only within their device. The inverse relies on this, as it names
    // the zone by id.
    if (device.zone(cmd.zone_id))
        return command_failure(CommandErrorKind::DuplicateId, cmd.zone_id);
    if (cmd.source_id.empty())
        return command_failure(CommandErrorKind::InvalidParams,
                               "device.zone.add: sourceId must not be empty");
    // The converted lo and hi serve only the comparisons below; the zone itself stores the numbers
    // from the command.
    auto lo = require_pitch(cmd.lo_pitch, "loPitch");
    if (!lo) return std::unexpected(lo.error());
    auto hi = require_pitch(cmd.hi_pitch, "hiPitch");
    if (!hi) return std::unexpected(hi.error());
    // The root pitch must be a valid note number but is not tied to the zone's range: root 60 on a
    // zone spanning 36 to 48 is accepted.
    if (auto root = require_pitch(cmd.root_pitch, "rootPitch"); !root)
        return std::unexpected(root.error());
    // Equal ends are allowed and give a zone of one key; lo 60 with hi 59 is refused.
    if (*hi < *lo)
        return command_failure(
            CommandErrorKind::OutOfRange,
            fmt::format("device.zone.add: hiPitch {} is below loPitch {}", *hi, *lo));
    if (device.kind == DeviceKind::Drum && *lo != *hi)
        return command_failure(
            CommandErrorKind::InvalidParams,
            fmt::format(
                "device.zone.add: a drum pad covers exactly one key, but zone {} spans {}..={}",
                cmd.zone_id, *lo, *hi));
    DeviceZone zone;
    zone.id = cmd.zone_id;
    zone.source_id = cmd.source_id;
    zone.root_pitch = cmd.root_pitch;
    zone.lo_pitch = cmd.lo_pitch;
    zone.hi_pitch = cmd.hi_pitch;
    // An omitted gain or pan is stored as a default Num, so the zone does not record that it was
    // left out. A later restore passes that stored number explicitly.
    zone.gain = cmd.gain_db.value_or(Num());
    zone.pan = cmd.pan.value_or(Num());
    device.zones.push_back(std::move(zone));
    // Sorting can move the new zone away from the end, so its position is not known afterwards.
    // The inverse therefore carries the zone id and not an index.
    device.sort_zones();
    return CmdEffect::single(DeviceZoneRemove{cmd.track_id, cmd.device_id, cmd.zone_id},
                             ChangeScope::track(cmd.track_id));
}

ApplyResult apply_one(Project& project, const DeviceZoneRemove& cmd) {
    auto ti = require_track_index(project, cmd.track_id);
    if (!ti) return std::unexpected(ti.error());
    Track& track = project.tracks[*ti];
    auto di = require_device_index(track, cmd.device_id);
    if (!di) return std::unexpected(di.error());
    Device& device = track.devices[*di];
    const auto zi = device.zone_index(cmd.zone_id);
    if (!zi) return command_failure(CommandErrorKind::UnknownDevice, cmd.zone_id);
    // A reference into device.zones, valid only until the erase below; everything needed from the
    // zone has to be read before that.
    const DeviceZone& zone = device.zones[*zi];
    if (!zone.extra.empty())
        return command_failure(
            CommandErrorKind::InvalidParams,
            fmt::format("device.zone.remove: zone {} carries {} unknown field(s) that no catalog "
                        "command in this build can restore, so removing it would not be undoable",
                        cmd.zone_id, zone.extra.size()));
    // A zone that device.zone.add would refuse (a fractional pitch read from
    // a stored project, say) cannot come back: refuse rather than lose it.
    if (auto ok = check_zone_restorable("device.zone.remove", device, zone); !ok)
        return std::unexpected(ok.error());
    // Captured while `zone` still refers to a live element.
    DeviceZoneAdd inverse = zone_restore_cmd(cmd.track_id, cmd.device_id, zone);
    device.zones.erase(device.zones.begin() + static_cast<std::ptrdiff_t>(*zi));
    return CmdEffect::single(std::move(inverse), ChangeScope::track(cmd.track_id));
}

// Key and value are checked before the track and device are looked up, so an unknown key is
// reported even when the track id is wrong too. Apart from having to be finite, the value is not
// limited to a range here.
ApplyResult apply_one(Project& project, const DeviceParamSet& cmd) {
    if (!is_device_param_key(cmd.key))
        return command_failure(
            CommandErrorKind::UnknownParameter,
            fmt::format("{}: not an instrument parameter this build knows", cmd.key));
    if (!std::isfinite(cmd.value.as_f64()))
        return command_failure(CommandErrorKind::InvalidParams,
                               fmt::format("device.param.set: {} must be finite", cmd.key));
    auto ti = require_track_index(project, cmd.track_id);
    if (!ti) return std::unexpected(ti.error());
    Track& track = project.tracks[*ti];
    auto di = require_device_index(track, cmd.device_id);
    if (!di) return std::unexpected(di.error());
    auto& params = track.devices[*di].params;
    // The inverse depends on whether the key already had an entry. Changing a stored 0.5 to 0.8 is
    // undone by setting 0.5 again; setting a key with no entry is undone by clearing it, which
    // brings back the absence and not some explicit default.
    std::optional<Cmd> inverse;
    if (auto it = params.find(cmd.key); it != params.end()) {
        // The old value has to be captured before the next line overwrites it.
        inverse = DeviceParamSet{cmd.track_id, cmd.device_id, cmd.key, it->second};
        it->second = cmd.value;
    } else {
        inverse = DeviceParamClear{cmd.track_id, cmd.device_id, cmd.key};
        params.emplace(cmd.key, cmd.value);
    }
    // Both branches above fill `inverse`, so the dereference always has a value.
    return CmdEffect::single(std::move(*inverse), ChangeScope::track(cmd.track_id));
}

// Drops the stored entry, which puts the parameter back at its DSP default. Clearing a key with no
// entry is an error and not a silent success, so a successful clear always has an old value to
// restore.
ApplyResult apply_one(Project& project, const DeviceParamClear& cmd) {
    auto ti = require_track_index(project, cmd.track_id);
    if (!ti) return std::unexpected(ti.error());
    Track& track = project.tracks[*ti];
    auto di = require_device_index(track, cmd.device_id);
    if (!di) return std::unexpected(di.error());
    auto& params = track.devices[*di].params;
    auto it = params.find(cmd.key);
    if (it == params.end())
        return command_failure(
            CommandErrorKind::UnknownParameter,
            fmt::format("{}: device {} stores no value for this key (it is already at the DSP "
                        "default)",
                        cmd.key, cmd.device_id));
    // Any key may be cleared, also one this build does not know (read from a
    // stored project): it is the one way to drop such a value. The restoring
    // device.param.set refuses that key, so its undo is refused whole.
    DeviceParamSet inverse{cmd.track_id, cmd.device_id, cmd.key, it->second};
    // Erasing invalidates `it`, so the inverse above has to take the value first.
    params.erase(it);
    return CmdEffect::single(std::move(inverse), ChangeScope::track(cmd.track_id));
}

}  // namespace velkor::timeline_core

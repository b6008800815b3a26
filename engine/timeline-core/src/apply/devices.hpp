#pragma once
// Command branches: Instruments, sample zones and instrument parameters.
// Each branch follows the frame of apply.hpp: look-ups, checks, capture,
// change, re-sort, effect; nothing after the first write can fail.

#include <string_view>
#include <vector>

#include "velkor/timeline_core/apply.hpp"

namespace velkor::timeline_core {

ApplyResult apply_one(Project& project, const DeviceAdd& cmd);
ApplyResult apply_one(Project& project, const DeviceRemove& cmd);
ApplyResult apply_one(Project& project, const DeviceZoneAdd& cmd);
ApplyResult apply_one(Project& project, const DeviceZoneRemove& cmd);
ApplyResult apply_one(Project& project, const DeviceParamSet& cmd);
ApplyResult apply_one(Project& project, const DeviceParamClear& cmd);

// The device.zone.add that re-creates `zone` on device `device_id` of
// track `track_id`, every field present.
DeviceZoneAdd zone_restore_cmd(std::string_view track_id, std::string_view device_id,
                               const DeviceZone& zone);

// The commands that rebuild `device` on track `track_id` once it is gone:
// device.add, one device.param.set per stored key in key order, then one
// device.zone.add per zone in list order. Check it first with
// check_device_restorable.
std::vector<Cmd> device_restore_sequence(std::string_view track_id, const Device& device);

// Whether device_restore_sequence of `device` would be accepted when
// applied; a refusal names `command_name` (the removing command) and says
// what to do instead. Covers unrecognised stored keys of the device and its
// zones, stored parameter keys that device.param.set refuses, zones that
// device.zone.add refuses (fractional or out-of-range pitches, a zone on a
// synth, ...) and two zones sharing one id.
std::expected<void, CommandError> check_device_restorable(std::string_view command_name,
                                                          const Device& device);

// Whether device.zone.add accepts the fields of `zone` on `device` (the
// unknown-key check and repeated ids are the caller's).
std::expected<void, CommandError> check_zone_restorable(std::string_view command_name,
                                                        const Device& device,
                                                        const DeviceZone& zone);

}  // namespace velkor::timeline_core

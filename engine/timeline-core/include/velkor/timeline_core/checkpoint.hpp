#pragma once
// The checkpoint "project.json": the whole project as it stood after a known
// number of journal entries, plus the block naming that journal position.
//
// Written with sorted keys and most members left out while they hold their
// model default; read leniently: wrong types read as defaults, unusable
// records are dropped, and records that have room for them carry the keys this
// build does not know from one save to the next. Only a handful of structural
// faults refuse the whole document (see from_project_json).

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "velkor/timeline_core/error.hpp"
#include "velkor/timeline_core/extra.hpp"
#include "velkor/timeline_core/journal.hpp"
#include "velkor/timeline_core/model.hpp"

namespace velkor::timeline_core {

inline constexpr std::uint64_t kCheckpointFormatVersion = 1;

// Sample rates a checkpoint may carry; anything else reads as 48000, so that a
// damaged or hostile file never yields a zero or absurd frame grid.
inline constexpr std::uint32_t kMinSampleRateHz = 8000;
inline constexpr std::uint32_t kMaxSampleRateHz = 768000;
inline constexpr std::uint32_t kDefaultSampleRateHz = 48000;

// The journal position a checkpoint names.
struct CheckpointJournal {
    std::uint64_t entry_count = 0;
    std::optional<std::string> tip_id;  // none without entries
    std::string tip_hash = std::string(kGenesisHash);
};

// The checkpoint value of a project at a journal position. Cannot fail.
nlohmann::json to_project_json(const Project& project, const CheckpointJournal& journal);

// A project from a checkpoint value; the journal block is not looked at.
// Refusals are CommandError::Io ("project.json is not an object", "section not
// object", "marker not object", "track not object", "clip not object", "clip
// references unknown track {id}") or the tempo reader's own error.
std::expected<Project, CommandError> from_project_json(const nlohmann::json& value);

// The file text: two-space indentation, ": " after keys, no final line feed.
// A string that is not UTF-8 fails with CommandError::Io.
std::expected<std::string, CommandError> checkpoint_text(const nlohmann::json& value);

// A sample-rate member as the checkpoint reads it: a non-negative integer
// inside [kMinSampleRateHz, kMaxSampleRateHz], else kDefaultSampleRateHz.
std::uint32_t read_sample_rate_hz(const nlohmann::json& value);

// Unknown-key handling shared by every record that keeps them.
nlohmann::json with_extra(nlohmann::json object, const Extra& extra);
Extra extra_of(const nlohmann::json& object, std::initializer_list<std::string_view> known);

// Row readers and writers.
FadeSpec parse_fade(const nlohmann::json& value);
nlohmann::json fade_val(const FadeSpec& fade);
Note parse_note(const nlohmann::json& value);
nlohmann::json note_val(const Note& note);

nlohmann::json device_zone_val(const DeviceZone& zone);
nlohmann::json fx_val(const Fx& fx);
nlohmann::json crossfade_val(const Crossfade& crossfade);
nlohmann::json take_val(const TakeRecord& take);
AutoPoint parse_auto_point(const nlohmann::json& value);
// None when the element is to be dropped.
std::optional<Device> parse_device(const nlohmann::json& value);
std::optional<DeviceZone> parse_device_zone(const nlohmann::json& value);
std::optional<Fx> parse_fx(const nlohmann::json& value);

}  // namespace velkor::timeline_core

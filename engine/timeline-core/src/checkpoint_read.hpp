#pragma once
// Member readers of the checkpoint and the record functions shared between
// the document part (checkpoint.cpp) and the nested records
// (checkpoint_records.cpp). Every reader treats a member of the wrong type as
// absent.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "velkor/timeline_core/checkpoint.hpp"
#include "velkor/timeline_core/model.hpp"

namespace velkor::timeline_core::checkpoint_detail {

using json = nlohmann::json;

// The member, or null when `object` is not an object or lacks it.
const json* member(const json& object, std::string_view key);

std::optional<std::string> read_str(const json& object, std::string_view key);
std::optional<bool> read_bool(const json& object, std::string_view key);
// A non-negative integer as the JSON reader holds it; floats and negatives are absent.
std::optional<std::uint64_t> read_u64(const json& object, std::string_view key);
// Low 32 bits of a non-negative integer.
std::optional<std::uint32_t> read_u32(const json& object, std::string_view key);
std::optional<Num> read_num(const json& object, std::string_view key);
// Members whose value is a number; the rest dropped. Not an object: empty.
std::map<std::string, Num> read_num_map(const json* value);
json num_map_val(const std::map<std::string, Num>& params);

// "linear", "exponential" and "logarithmic" select those curves; anything
// else, absence included, is equal power.
FadeCurve read_curve(const json& object, std::string_view key);

// Nested records of a track and of the root.
void read_automation(const json& track, Automation& out);
std::optional<json> automation_val(const Automation& automation);
void read_eq(const json& track, std::array<EqBand, 4>& bands);
std::optional<json> eq_val(const std::array<EqBand, 4>& bands);
json device_val(const Device& device);
FxChain read_fx_chain(const json* value);
json fx_chain_val(const FxChain& chain);
MasterBus read_master_bus(const json* value);
std::optional<json> master_bus_val(const MasterBus& master);
Crossfade parse_crossfade(const json& value);
TakeRecord parse_take(const json& value);
Routing read_routing(const json* value);
std::optional<json> routing_val(const Routing& routing);

}  // namespace velkor::timeline_core::checkpoint_detail

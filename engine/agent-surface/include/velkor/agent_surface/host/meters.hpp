#pragma once
// The meters and engine statistics replies. Without a live engine both answer
// with a fixed quiet baseline; with one they read the engine's shared meter
// and statistics blocks without locking. Reading the meters takes the held
// peaks, so each reading reports the peaks since the previous one.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/readouts.hpp"
#include "velkor/render/meters.hpp"
#include "velkor/render/stats.hpp"

namespace velkor::agent_surface {

// The silence floor of every level in dB.
inline constexpr double kSilenceFloorDb = -120.0;

// 20 * log10(x) (the logarithm in 32-bit, the product in 64-bit), never below
// -120; a level of 0 or less is -120.
double level_db(float linear) noexcept;

// The "input" object of one capture reading.
nlohmann::json input_meter_json(const InputMeterReading& reading);

// The meters reply over a project. `bank` is the live engine's meter bank, or
// null without a live engine (every level -120, the two-member master).
nlohmann::json meters_json(const timeline_core::Project& project, render::MeterBank* bank,
                           const std::optional<InputMeterReading>& input);

// The live part of the statistics reply ("live" to "deviceSampleRate").
nlohmann::json engine_stats_json(const render::EngineStatsSnapshot& s);
// The seven-member reply without a live engine.
nlohmann::json engine_stats_offline(std::uint64_t source_count, std::uint64_t seq);
nlohmann::json engine_stats_live(const render::EngineStatsSnapshot& s, std::string device_name,
                                 bool audible, std::uint64_t source_count, std::uint64_t seq);

// The host's read queries.
nlohmann::json meters(const StudioHost& host);
nlohmann::json engine_stats(const StudioHost& host);

}  // namespace velkor::agent_surface

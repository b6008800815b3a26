#pragma once
// Notes played live on an instrument: the preview that sounds them, the
// instrument track made for them when the project has none, and the rolling
// buffer of played notes that can be kept as a MIDI clip or thrown away.
// Everything runs under the host lock.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "velkor/agent_surface/error.hpp"

namespace velkor::agent_surface {

class StudioHost;

// Ticks of 128 quarter notes: how far back the played-notes buffer reaches.
inline constexpr std::uint64_t kPerformanceHistoryTicks = 122880;
// The most completed notes the buffer keeps.
inline constexpr std::size_t kPerformanceMaxNotes = 4096;

// The first armed track with a device, else the first track with one.
std::optional<std::string> instrument_rule_track(const StudioHost& host);
// The instrument rule, creating "Instrument N" with a synth in one undoable
// transaction when it yields none.
std::expected<std::string, StudioError> ensure_instrument_target(StudioHost& host);
// None once live audio runs, else why it does not.
std::optional<std::string> ensure_live_for_performance(StudioHost& host);

// The length of a one-shot note of `hold_ms` at `bpm`, in ticks (at least 1).
std::uint64_t one_shot_hold_ticks(std::int64_t hold_ms, double bpm);

// Lands the played-notes buffer as one MIDI clip in one undoable step.
std::expected<nlohmann::json, StudioError> performance_keep(StudioHost& host);
// Empties the played-notes buffer without touching the project.
std::expected<nlohmann::json, StudioError> performance_discard(StudioHost& host);

}  // namespace velkor::agent_surface

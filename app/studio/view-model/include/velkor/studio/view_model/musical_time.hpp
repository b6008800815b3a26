#pragma once
// Musical-time arithmetic shared by the timeline and the piano roll: bars of
// a bar grid, grid divisions and snapping, tempo-map conversions and pitch
// names. Operations over the engine client's StudioBarGrid and StudioTempoMap.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velkor/engine_client/records.hpp"

namespace velkor::studio {

using engine_client::StudioBarGrid;
using engine_client::StudioTempoMap;
using engine_client::StudioTimeSignature;

// (3840 / beat unit, an integer division) × beats per bar; 0 for a beat unit
// outside 1…3840, so callers can tell a bar length that cannot be.
int64_t bar_length(const StudioTimeSignature& ts);

// Integer division rounded towards negative infinity (b ≠ 0).
int64_t floor_div(int64_t a, int64_t b);

// A grid with its downbeats sorted.
StudioBarGrid make_bar_grid(StudioTimeSignature ts, int64_t phaseAnchorTicks,
                            std::vector<int64_t> downbeatTicks = {});

enum class StudioNoteGrid {
    off,
    bar,
    half,
    quarter,
    eighth,
    sixteenth,
    thirtySecond,
    eighthTriplet,
    sixteenthTriplet
};
inline constexpr StudioNoteGrid kAllNoteGrids[] = {
    StudioNoteGrid::off,          StudioNoteGrid::bar,           StudioNoteGrid::half,
    StudioNoteGrid::quarter,      StudioNoteGrid::eighth,        StudioNoteGrid::sixteenth,
    StudioNoteGrid::thirtySecond, StudioNoteGrid::eighthTriplet, StudioNoteGrid::sixteenthTriplet};
std::string_view raw_value(StudioNoteGrid g);
std::optional<StudioNoteGrid> note_grid_from_raw(std::string_view raw);
// The step in ticks; none for `off`.
std::optional<int64_t> note_grid_ticks(StudioNoteGrid g, const StudioTimeSignature& ts);

// Bars of a grid. The grid's bar length must be at least 1 where the
// downbeats give none; a grid whose metre cannot give one counts 1-tick bars
// rather than dividing by zero.
int64_t bar_start(const StudioBarGrid& g, int64_t tick);
int64_t bar_length_containing(const StudioBarGrid& g, int64_t tick);
int64_t bar_number(const StudioBarGrid& g, int64_t tick);
int64_t tick_for_bar_index(const StudioBarGrid& g, int64_t index);
int64_t snap(const StudioBarGrid& g, int64_t tick, StudioNoteGrid division);
std::vector<int64_t> bar_lines(const StudioBarGrid& g, int64_t low, int64_t high);
std::vector<int64_t> grid_lines(const StudioBarGrid& g, int64_t low, int64_t high,
                                StudioNoteGrid division);

// Tempo-map conversions; the map is never empty and its tempos are positive.
double seconds_at_ticks(const StudioTempoMap& m, int64_t tick);
int64_t ticks_at_seconds(const StudioTempoMap& m, double seconds);

namespace StudioPitchName {
inline constexpr std::string_view names[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                               "F#", "G",  "G#", "A",  "A#", "B"};
std::string label(uint8_t pitch);
}  // namespace StudioPitchName

}  // namespace velkor::studio

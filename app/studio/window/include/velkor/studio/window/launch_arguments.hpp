#pragma once
// The `--studio-*` launch arguments that drive the studio for demonstrations
// and performance measurements.

#include <QStringList>

#include <cstdint>
#include <optional>

#include "velkor/engine_client/records.hpp"

namespace velkor::studio {

struct StudioBarSelection {
    int64_t first = 0;  // 1-based, inclusive
    int64_t last = 0;
    bool operator==(const StudioBarSelection&) const = default;
};

struct StudioLaunchArguments {
    bool hud = false;
    bool perfSweep = false;
    bool openMixer = false;
    bool autoplay = false;
    std::optional<StudioBarSelection> selectBars;
    bool operator==(const StudioLaunchArguments&) const = default;
};

// Whole arguments, exactly, with letter case; index 0 is the program.
StudioLaunchArguments parse_launch_arguments(const QStringList& arguments);

// An optional sign, then decimal digits only, within signed 64 bits.
std::optional<int64_t> parse_bar_number(const QString& text);

// The region and scroll position the selection asks for on a bar grid; none
// when a tick it needs does not fit in 64 bits (such bars are malformed).
struct StudioTickSpan {
    int64_t start = 0;
    int64_t end = 0;  // exclusive
    bool operator==(const StudioTickSpan&) const = default;
};
struct StudioBarSelectionTicks {
    std::optional<StudioTickSpan> region;  // none: empty
    int64_t scrollTicks = 0;
    bool operator==(const StudioBarSelectionTicks&) const = default;
};
std::optional<StudioBarSelectionTicks> bar_selection_ticks(const engine_client::StudioBarGrid& grid,
                                                           StudioBarSelection bars);

// The tick at the start of a 0-based bar index, none on overflow.
std::optional<int64_t> checked_tick_for_bar_index(const engine_client::StudioBarGrid& grid,
                                                  int64_t index);

}  // namespace velkor::studio

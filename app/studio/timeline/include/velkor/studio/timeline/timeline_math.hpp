#pragma once
// Position arithmetic of the arrangement timeline and the vertical layout of
// its rows. Pure and allocation-free apart from the lists returned; any thread.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velkor/engine_client/records.hpp"

namespace velkor::studio {

enum class StudioSnapMode;

// The grid step of a snap mode in ticks; none for `off`. The beat unit is
// at least 1.
std::optional<int64_t> snap_grid_ticks(StudioSnapMode mode,
                                       const engine_client::StudioTimeSignature& ts);
std::string_view raw_value(StudioSnapMode mode);
std::optional<StudioSnapMode> snap_mode_from_raw(std::string_view raw);

namespace StudioTimelineMath {

struct BarLine {
    int64_t ticks = 0;
    int64_t barNumber = 0;  // 1-based; bars before the anchor count 0, -1, …
    bool operator==(const BarLine&) const = default;
};

// The tick under view x `px`: the quotient rounds halves away from zero; a
// scale that is not positive answers `scrollTicks`.
int64_t pxToTicks(double px, double pxPerTick, int64_t scrollTicks);
// The grid line nearest `ticks`; a tie goes to the earlier line. A step that
// is not positive answers `ticks`.
int64_t nearestGridLine(int64_t ticks, int64_t gridTicks, int64_t phaseAnchorTicks);
// Every `strideBars`-th bar line in [fromTicks, toTicks], at most 100,000
// candidates; bar numbers 1, 1 + stride, … from the anchor.
std::vector<BarLine> barLines(const engine_client::StudioBarGrid& grid, int64_t fromTicks,
                              int64_t toTicks, int64_t strideBars);
// bar.beat.division, each counted from 1 from the phase anchor; negative
// ticks count as 0. Time signatures have both numbers at least 1.
std::string positionString(int64_t ticks, const engine_client::StudioTimeSignature& ts,
                           int64_t phaseAnchorTicks);

}  // namespace StudioTimelineMath

// One row of the arrangement: a track, its expanded take lane, or one of
// its automation lanes. Equal when the same case with equal values.
struct StudioTrackRowKind {
    engine_client::Uuid trackID;
    bool operator==(const StudioTrackRowKind&) const = default;
};
struct StudioTakeLaneRowKind {
    engine_client::Uuid trackID;
    bool operator==(const StudioTakeLaneRowKind&) const = default;
};
struct StudioAutomationRowKind {
    engine_client::Uuid trackID;
    engine_client::StudioAutoTarget target = engine_client::StudioAutoTarget::volume;
    bool operator==(const StudioAutomationRowKind&) const = default;
};
using StudioRowKind =
    std::variant<StudioTrackRowKind, StudioTakeLaneRowKind, StudioAutomationRowKind>;

// The track a row belongs to, whatever its case.
const engine_client::Uuid& row_track_id(const StudioRowKind& kind);

struct StudioRowLayout {
    StudioRowKind kind;
    double y = 0;  // content y: 0 is the top of the first row
    double height = 0;
    bool operator==(const StudioRowLayout&) const = default;
};

namespace StudioRowLayoutBuilder {

inline constexpr double kDefaultTrackHeight = 90;
inline constexpr double kTakeHeight = 30;
inline constexpr double kTakeLanePadding = 6;
inline constexpr double kAutomationHeight = 40;

// The row list of a snapshot, shared by the canvas and the header column so
// their rows stand level: per track its row, its expanded take lane, then
// the shown automation lanes, volume before pan. Empty without a snapshot.
std::vector<StudioRowLayout> rows(const engine_client::StudioProjectSnapshot* snapshot,
                                  const std::set<engine_client::Uuid>& expandedTakeLanes,
                                  const std::set<engine_client::StudioAutoLaneKey>& visibleLanes);
// The row whose span [y, y + height) holds content y; none above, below or
// for a y that is not a number.
std::optional<StudioRowLayout> row(double y, const std::vector<StudioRowLayout>& rows);

}  // namespace StudioRowLayoutBuilder

}  // namespace velkor::studio

/*
 * Converts between pixels, ticks, grid steps and bar positions, and stacks a project's tracks and
 * lanes into rows. It keeps no state: results come from the arguments alone, and odd input falls
 * back to an empty, unchanged or clamped result. Bar arithmetic goes through floor division so
 * that ticks before the phase anchor still land in a bar. The row builder assigns the vertical
 * extents, and the row lookup then searches that same list by height.
 */
#include "velkor/studio/timeline/timeline_math.hpp"

#include <algorithm>
#include <cmath>

#include "velkor/studio/view_model/musical_time.hpp"
#include "velkor/studio/view_model/studio_state.hpp"

namespace velkor::studio {

namespace {
// With floor_div rounding down, a positive b gives a result from 0 to b - 1 even for negative a:
// -3 and 4 give -3 + 4 = 1, where % would give -3.
int64_t floor_mod(int64_t a, int64_t b) {
    return a - floor_div(a, b) * b;
}
}  // namespace

// In 4/4 a beat is 960 ticks, a bar 3840 and a division 240; in 6/8 they are 480, 2880 and 120.
// Off yields no value rather than a zero step.
std::optional<int64_t> snap_grid_ticks(StudioSnapMode mode,
                                       const engine_client::StudioTimeSignature& ts) {
    // A grid step is never 0, whatever signature a snapshot carries.
    const int64_t beat = std::max<int64_t>(3840 / std::max(ts.beatUnit, 1), 1);
    switch (mode) {
        case StudioSnapMode::off:
            return std::nullopt;
        case StudioSnapMode::bar:
            return beat * std::max(ts.beatsPerBar, 1);
        case StudioSnapMode::beat:
            return beat;
        case StudioSnapMode::division:
            return std::max<int64_t>(beat / 4, 1);
    }
    return std::nullopt;
}

std::string_view raw_value(StudioSnapMode mode) {
    switch (mode) {
        case StudioSnapMode::off:
            return "off";
        case StudioSnapMode::bar:
            return "bar";
        case StudioSnapMode::beat:
            return "beat";
        case StudioSnapMode::division:
            return "division";
    }
    return "off";
}

// Searches through raw_value, so the spellings live in one place; a new mode must also join this
// list to be readable back. The match is exact, case included.
std::optional<StudioSnapMode> snap_mode_from_raw(std::string_view raw) {
    for (StudioSnapMode m :
         {StudioSnapMode::off, StudioSnapMode::bar, StudioSnapMode::beat, StudioSnapMode::division})
        if (raw_value(m) == raw) return m;
    return std::nullopt;
}

namespace StudioTimelineMath {

int64_t pxToTicks(double px, double pxPerTick, int64_t scrollTicks) {
    // Written as a negation so that NaN is turned away along with zero and negative zooms.
    if (!(pxPerTick > 0)) return scrollTicks;
    return scrollTicks + static_cast<int64_t>(std::round(px / pxPerTick));
}

int64_t nearestGridLine(int64_t ticks, int64_t gridTicks, int64_t phaseAnchorTicks) {
    if (gridTicks <= 0) return ticks;
    const int64_t rel = ticks - phaseAnchorTicks;
    const int64_t lower = floor_div(rel, gridTicks) * gridTicks;
    const int64_t upper = lower + gridTicks;
    // The strict comparison sends a tie to the earlier line: on a 960 grid, 480 past the anchor
    // snaps back to 0.
    return phaseAnchorTicks + ((upper - rel < rel - lower) ? upper : lower);
}

std::vector<BarLine> barLines(const engine_client::StudioBarGrid& grid, int64_t fromTicks,
                              int64_t toTicks, int64_t strideBars) {
    std::vector<BarLine> lines;
    const int unit = grid.timeSignature.beatUnit;
    if (unit < 1) return lines;
    const int64_t barTicks = (3840 / unit) * grid.timeSignature.beatsPerBar;
    // A beatUnit above 3840 divides to 0 and ends here too.
    if (barTicks < 1 || toTicks < fromTicks) return lines;
    const int64_t stride = std::max<int64_t>(strideBars, 1);
    const int64_t first = bar_number(grid, fromTicks) - 1;
    // Aligning to multiples of the stride keeps the same bars chosen as the range moves: with
    // stride 4 and first 6, m starts at 4, giving bars 5, 9, 13. That start can lie before
    // fromTicks, hence the check in the loop.
    int64_t m = first - floor_mod(first, stride);
    for (int i = 0; i < 100000; ++i, m += stride) {
        const int64_t t = tick_for_bar_index(grid, m);
        if (t > toTicks) break;
        if (t >= fromTicks) lines.push_back({t, m + 1});
    }
    return lines;
}

std::string positionString(int64_t ticks, const engine_client::StudioTimeSignature& ts,
                           int64_t phaseAnchorTicks) {
    // Metres no snapshot carries read as 1-tick beats rather than dividing by 0.
    const int64_t beat = std::max<int64_t>(3840 / std::max(ts.beatUnit, 1), 1);
    const int64_t bar = std::max<int64_t>(beat * std::max(ts.beatsPerBar, 1), 1);
    const int64_t division = std::max<int64_t>(beat / 4, 1);
    // The clamp comes before the anchor is taken off, so t can still be negative: tick 0 with
    // anchor 960 in 4/4 reads "0.4.1".
    const int64_t t = std::max<int64_t>(ticks, 0) - phaseAnchorTicks;
    const int64_t bars = floor_div(t, bar);
    const int64_t within = t - bars * bar;
    const int64_t beats = within / beat;
    const int64_t divisions = (within - beats * beat) / division;
    return std::to_string(bars + 1) + "." + std::to_string(beats + 1) + "." +
           std::to_string(divisions + 1);
}

}  // namespace StudioTimelineMath

// The reference points into the given kind and lasts only as long as it does.
const engine_client::Uuid& row_track_id(const StudioRowKind& kind) {
    return std::visit([](const auto& k) -> const engine_client::Uuid& { return k.trackID; }, kind);
}

namespace StudioRowLayoutBuilder {

std::vector<StudioRowLayout> rows(const engine_client::StudioProjectSnapshot* snapshot,
                                  const std::set<engine_client::Uuid>& expandedTakeLanes,
                                  const std::set<engine_client::StudioAutoLaneKey>& visibleLanes) {
    using engine_client::StudioAutoTarget;
    std::vector<StudioRowLayout> out;
    if (!snapshot) return out;
    double y = 0;
    for (const auto& track : snapshot->tracks) {
        const double h = track.height > 0 ? static_cast<double>(track.height) : kDefaultTrackHeight;
        out.push_back({StudioTrackRowKind{track.id}, y, h});
        y += h;
        if (track.takeLane && expandedTakeLanes.contains(track.id)) {
            const double lane =
                static_cast<double>(track.takeLane->takes.size()) * kTakeHeight + kTakeLanePadding;
            out.push_back({StudioTakeLaneRowKind{track.id}, y, lane});
            y += lane;
        }
        for (StudioAutoTarget target : {StudioAutoTarget::volume, StudioAutoTarget::pan}) {
            const auto& points =
                target == StudioAutoTarget::volume ? track.volumeAutomation : track.panAutomation;
            // A lane that holds points gets a row even when it isn't in visibleLanes.
            if (visibleLanes.contains({track.id, target}) || !points.empty()) {
                out.push_back({StudioAutomationRowKind{track.id, target}, y, kAutomationHeight});
                y += kAutomationHeight;
            }
        }
    }
    return out;
}

// Half-open extents give a shared edge to the lower row, so no height matches two.
std::optional<StudioRowLayout> row(double y, const std::vector<StudioRowLayout>& rows) {
    for (const auto& r : rows)
        if (r.y <= y && y < r.y + r.height) return r;
    return std::nullopt;
}

}  // namespace StudioRowLayoutBuilder

}  // namespace velkor::studio

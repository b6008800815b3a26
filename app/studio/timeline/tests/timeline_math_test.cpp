/*
 * Pins the arithmetic under the timeline with hand-worked values: pixels to ticks, snapping, bar
 * lines, position text and snap steps, then the stacking of tracks and their lanes into rows. The
 * functions are called directly, without a window or an engine. The numbers rest on 960 ticks to a
 * quarter note, so a 4/4 bar is 3840 ticks and a 6/8 bar 2880.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "velkor/studio/timeline/timeline_math.hpp"
#include "velkor/studio/view_model/musical_time.hpp"
#include "velkor/studio/view_model/studio_state.hpp"

using namespace velkor::studio;
using velkor::engine_client::StudioAutoLaneKey;
using velkor::engine_client::StudioAutoTarget;
using velkor::engine_client::StudioProjectSnapshot;
using velkor::engine_client::StudioTakeLaneSnapshot;
using velkor::engine_client::StudioTimeSignature;
using velkor::engine_client::StudioTrackSnapshot;
using velkor::engine_client::Uuid;
namespace TM = StudioTimelineMath;

namespace {
// Only the last byte is set, so ids are distinct for n from 0 to 255.
Uuid math_uuid(int n) {
    Uuid u{};
    u.bytes[15] = static_cast<uint8_t>(n);
    return u;
}
}  // namespace

// The result is the scroll plus the rounded quotient px / scale, and that order matters: -0.0125 /
// 0.025 is -0.5, which rounds to -1 and gives 499, while rounding the sum 499.5 would give 500. A
// scale of zero, below zero or NaN yields the scroll unchanged.
TEST(TimelineMath, PxToTicksRoundsHalvesAwayFromZero) {
    struct Case {
        double px, scale;
        int64_t scroll, want;
    } cases[] = {
        {10, 0, 500, 500},
        {10, -1, 500, 500},
        {10, std::numeric_limits<double>::quiet_NaN(), 500, 500},
        {0.0125, 0.025, 500, 501},
        {-0.0125, 0.025, 500, 499},
        {-12.5, 0.025, 500, 0},
        {96, 0.025, 0, 3840},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TM::pxToTicks(c.px, c.scale, c.scroll), c.want) << c.px;
}

// A tie goes to the earlier line: 480 falls to 0 and -480 to -960. Lines are counted from the
// anchor, so 1061 with anchor 100 is 961 past it and lands on 100 + 960 = 1060. A grid of zero or
// less returns the tick as it came.
TEST(TimelineMath, NearestGridLine) {
    struct Case {
        int64_t ticks, grid, anchor, want;
    } cases[] = {
        {480, 960, 0, 0},  {481, 960, 0, 960},   {-480, 960, 0, -960},
        {-479, 960, 0, 0}, {560, 960, 100, 100}, {1061, 960, 100, 1060},
        {777, 0, 0, 777},  {777, -5, 0, 777},    {-1500, 960, 0, -1920},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TM::nearestGridLine(c.ticks, c.grid, c.anchor), c.want) << c.ticks;
}

TEST(TimelineMath, BarLines) {
    const auto grid = make_bar_grid({4, 4}, 0);
    EXPECT_TRUE(TM::barLines(grid, 100, 99, 1).empty());
    // Each pair is a tick and its bar number, with bar 1 at the anchor. The range stops one tick
    // short of 46080, where bar 13 would be next.
    const std::vector<TM::BarLine> strided = {{0, 1}, {15360, 5}, {30720, 9}};
    EXPECT_EQ(TM::barLines(grid, 0, 46079, 4), strided);
    // A stride below 1 is 1; lines exactly at both ends are kept.
    const std::vector<TM::BarLine> ends = {{3840, 2}, {7680, 3}};
    EXPECT_EQ(TM::barLines(grid, 3840, 7680, 0), ends);
    EXPECT_EQ(TM::barLines(grid, 3840, 7680, -3), ends);
    // Before a positive anchor bars count 0, -1, …; a stride moves down to its multiple.
    const auto late = make_bar_grid({4, 4}, 960);
    const std::vector<TM::BarLine> before = {{960 - 4 * 3840, -3}, {960, 1}};
    EXPECT_EQ(TM::barLines(late, -15000, 1000, 4), before);
    // Bounded: a huge span stops after 100,000 candidates.
    EXPECT_EQ(TM::barLines(grid, 0, int64_t{1} << 50, 1).size(), 100000u);
    // A metre without a bar length gives nothing.
    EXPECT_TRUE(TM::barLines(make_bar_grid({0, 4}, 0), 0, 10000, 1).empty());
}

// The parts are bar, beat and quarter of a beat, each from 1. In 4/4, 1200 is one beat of 960 and
// one step of 240, so 1.2.2. Tick -50 reads as tick 0, but tick 0 with the anchor at 960 does
// count back, into beat 4 of bar 0.
TEST(TimelineMath, PositionString) {
    struct Case {
        int64_t ticks;
        StudioTimeSignature ts;
        int64_t anchor;
        const char* want;
    } cases[] = {
        {0, {4, 4}, 0, "1.1.1"},    {-50, {4, 4}, 0, "1.1.1"}, {1200, {4, 4}, 0, "1.2.2"},
        {3840, {4, 4}, 0, "2.1.1"}, {600, {6, 8}, 0, "1.2.2"}, {0, {4, 4}, 960, "0.4.1"},
        {3839, {4, 4}, 0, "1.4.4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TM::positionString(c.ticks, c.ts, c.anchor), c.want) << c.ticks;
}

// A beat is 3840 divided by the beat unit, a bar is that times the beats, and a division is a
// quarter of a beat. Plain integer division would give 0 for a unit of 9999, hence the lower bound
// of 1; `value_or(0)` makes a missing step fail too.
TEST(TimelineMath, SnapModeSteps) {
    const StudioTimeSignature four{4, 4}, six{6, 8};
    EXPECT_EQ(snap_grid_ticks(StudioSnapMode::off, four), std::nullopt);
    EXPECT_EQ(snap_grid_ticks(StudioSnapMode::bar, four), 3840);
    EXPECT_EQ(snap_grid_ticks(StudioSnapMode::beat, four), 960);
    EXPECT_EQ(snap_grid_ticks(StudioSnapMode::division, four), 240);
    EXPECT_EQ(snap_grid_ticks(StudioSnapMode::bar, six), 2880);
    EXPECT_EQ(snap_grid_ticks(StudioSnapMode::beat, six), 480);
    EXPECT_EQ(snap_grid_ticks(StudioSnapMode::division, six), 120);
    // A damaged signature still gives a step snapping can divide by.
    for (const StudioTimeSignature bad : {StudioTimeSignature{0, 4}, StudioTimeSignature{4, 9999}})
        for (const auto m : {StudioSnapMode::bar, StudioSnapMode::beat, StudioSnapMode::division})
            EXPECT_GE(snap_grid_ticks(m, bad).value_or(0), 1)
                << bad.beatsPerBar << "/" << bad.beatUnit;
    EXPECT_EQ(snap_mode_from_raw("division"), StudioSnapMode::division);
    EXPECT_EQ(snap_mode_from_raw("Bar"), std::nullopt);
    EXPECT_EQ(raw_value(StudioSnapMode::beat), "beat");
}

TEST(RowLayout, RowListOfASnapshot) {
    StudioProjectSnapshot s;
    StudioTrackSnapshot a;
    a.id = math_uuid(1);
    a.height = 0;
    a.takeLane = StudioTakeLaneSnapshot{};
    a.takeLane->takes.resize(3);
    a.panAutomation.push_back({"p", 0, 0.5});  // hidden but has points
    StudioTrackSnapshot b;
    b.id = math_uuid(2);
    b.height = 120;
    b.takeLane = StudioTakeLaneSnapshot{};  // not expanded: no space
    s.tracks = {a, b};

    const std::set<Uuid> expanded{a.id};
    const std::set<StudioAutoLaneKey> visible{{a.id, StudioAutoTarget::volume},
                                              {b.id, StudioAutoTarget::pan}};
    const auto rows = StudioRowLayoutBuilder::rows(&s, expanded, visible);
    // Tops are running sums without gaps: the height of 0 becomes 90, 90 + 96 = 186, and two lanes
    // of 40 bring the second track to 266. An automation lane gets a row when it is visible or has
    // points.
    const std::vector<StudioRowLayout> want = {
        {StudioTrackRowKind{a.id}, 0, 90},
        {StudioTakeLaneRowKind{a.id}, 90, 96},
        {StudioAutomationRowKind{a.id, StudioAutoTarget::volume}, 186, 40},
        {StudioAutomationRowKind{a.id, StudioAutoTarget::pan}, 226, 40},
        {StudioTrackRowKind{b.id}, 266, 120},
        {StudioAutomationRowKind{b.id, StudioAutoTarget::pan}, 386, 40},
    };
    EXPECT_EQ(rows, want);
    EXPECT_TRUE(StudioRowLayoutBuilder::rows(nullptr, expanded, visible).empty());
}

// A row holds its top but not its bottom, so 126, which is 90 + 36, is already past the last one.
TEST(RowLayout, RowAtY) {
    const std::vector<StudioRowLayout> rows = {{StudioTrackRowKind{math_uuid(1)}, 0, 90},
                                               {StudioTakeLaneRowKind{math_uuid(1)}, 90, 36}};
    EXPECT_EQ(StudioRowLayoutBuilder::row(0, rows), rows[0]);
    EXPECT_EQ(StudioRowLayoutBuilder::row(89.99, rows), rows[0]);
    EXPECT_EQ(StudioRowLayoutBuilder::row(90, rows), rows[1]);  // bottom edge is the next row's
    EXPECT_EQ(StudioRowLayoutBuilder::row(126, rows), std::nullopt);
    EXPECT_EQ(StudioRowLayoutBuilder::row(-0.1, rows), std::nullopt);
    EXPECT_EQ(StudioRowLayoutBuilder::row(std::nan(""), rows), std::nullopt);
}

TEST(RowLayout, KindsCompareStructurally) {
    const Uuid a = math_uuid(1);
    EXPECT_NE(StudioRowKind(StudioAutomationRowKind{a, StudioAutoTarget::volume}),
              StudioRowKind(StudioAutomationRowKind{a, StudioAutoTarget::pan}));
    EXPECT_NE(StudioRowKind(StudioTrackRowKind{a}), StudioRowKind(StudioTakeLaneRowKind{a}));
    EXPECT_EQ(StudioRowKind(StudioTrackRowKind{a}), StudioRowKind(StudioTrackRowKind{a}));
    EXPECT_EQ(row_track_id(StudioAutomationRowKind{a, StudioAutoTarget::pan}), a);
}

// Bars, grid lines, snapping, tempo conversions and pitch names.
#include <gtest/gtest.h>

#include "velkor/studio/view_model/musical_time.hpp"

namespace velkor::studio {
namespace {

using engine_client::StudioTempoChange;
using engine_client::StudioTempoSegment;

// With no downbeats the grid is regular, counted from the anchor; with downbeats the measured bars
// take over.
StudioBarGrid grid(int beats, int unit, int64_t anchor = 0, std::vector<int64_t> down = {}) {
    return make_bar_grid({beats, unit}, anchor, std::move(down));
}

TEST(BarGrid, BarLengthsOfCommonMetres) {
    // A whole note is 3840 ticks and the beat is cut to a whole tick before it is multiplied. For
    // 4/7 that is 3840 / 7 = 548 and 4 * 548 = 2192, where multiplying first would give 2194. For
    // 4/4000 the beat is cut to 0, so the bar has length 0, the same answer as for a unit of 0.
    const std::vector<std::tuple<int, int, int64_t>> rows = {
        {4, 4, 3840},  {3, 4, 2880}, {6, 8, 2880}, {7, 8, 3360},
        {5, 16, 1200}, {4, 7, 2192}, {4, 0, 0},    {4, 4000, 0}};
    for (auto [b, u, want] : rows)
        EXPECT_EQ(bar_length({b, u}), want) << b << "/" << u;
}

struct BarRow {
    const char* what;
    StudioBarGrid g;
    int64_t tick;
    int64_t start, length, number;
};

TEST(BarGrid, StartLengthAndNumberOfTheBarHoldingATick) {
    // The gaps are 4000 and 3600 ticks. Past the last downbeat the last gap repeats, 7600, 11200,
    // 14800, and before the first one the first gap does, so tick -1 lies in a bar that starts at
    // -4000.
    const auto down = grid(4, 4, 0, {7600, 0, 4000});  // sorted when built
    // One downbeat leaves no gap to measure, so the length comes from the metre: bars start at
    // 1000 + 3840 = 4840 going forward and at -2840 and -6680 going back.
    const auto single = grid(4, 4, 0, {1000});
    // Bar 1 starts at the anchor or first downbeat, and numbers go on through 0 into negatives.
    // Division has to round down: tick -1 belongs to bar 0 starting at -3840, where rounding
    // towards zero would put it in bar 1.
    const std::vector<BarRow> rows = {
        {"first tick", grid(4, 4), 0, 0, 3840, 1},
        {"last tick of bar 1", grid(4, 4), 3839, 0, 3840, 1},
        {"bar 2", grid(4, 4), 3840, 3840, 3840, 2},
        {"before the anchor", grid(4, 4), -1, -3840, 3840, 0},
        {"anchor 960", grid(4, 4, 960), 0, -2880, 3840, 0},
        {"measured bar", down, 5000, 4000, 3600, 2},
        {"after the last downbeat", down, 12000, 11200, 3600, 4},
        {"before the first downbeat", down, -1, -4000, 4000, 0},
        {"single downbeat, after", single, 5000, 4840, 3840, 2},
        {"single downbeat, before", single, 0, -2840, 3840, 0},
        {"single downbeat, far before", single, -5000, -6680, 3840, -1},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(bar_start(r.g, r.tick), r.start) << r.what;
        EXPECT_EQ(bar_length_containing(r.g, r.tick), r.length) << r.what;
        EXPECT_EQ(bar_number(r.g, r.tick), r.number) << r.what;
        // Numbers count from 1 and indexes from 0, hence the - 1. This makes tick_for_bar_index
        // the inverse of bar_number, for bars before the anchor too.
        EXPECT_EQ(tick_for_bar_index(r.g, r.number - 1), r.start) << r.what;
    }
    EXPECT_EQ(down.downbeatTicks, (std::vector<int64_t>{0, 4000, 7600}));
    EXPECT_EQ(tick_for_bar_index(grid(4, 4, 960), 0), 960);
    // Index 4 is two bars past the last measured downbeat: 7600 + 2 * 3600 = 14800.
    EXPECT_EQ(tick_for_bar_index(down, 4), 14800);
}

// A sixteenth is 240 ticks, so 120 is the tie and goes to 0. In the 7/8 row the half-note steps
// from 0 are 1920 and 3840; 3000 is 1080 from one and 840 from the other, so it goes to 3840. The
// bar line at 3360 is not a candidate there.
TEST(BarGrid, SnapsToTheNearestLineWithTiesToTheEarlier) {
    const struct {
        StudioBarGrid g;
        int64_t tick;
        StudioNoteGrid division;
        int64_t want;
    } rows[] = {
        {grid(4, 4), 119, StudioNoteGrid::sixteenth, 0},
        {grid(4, 4), 120, StudioNoteGrid::sixteenth, 0},
        {grid(4, 4), 121, StudioNoteGrid::sixteenth, 240},
        {grid(4, 4), 1920, StudioNoteGrid::bar, 0},
        {grid(4, 4), 1921, StudioNoteGrid::bar, 3840},
        {grid(4, 4), 1234, StudioNoteGrid::off, 1234},
        {grid(7, 8), 3000, StudioNoteGrid::half, 3840},
        {grid(4, 0), 1234, StudioNoteGrid::bar, 1234},  // no bar length: unchanged
    };
    for (const auto& r : rows)
        EXPECT_EQ(snap(r.g, r.tick, r.division), r.want) << r.tick << " " << raw_value(r.division);
}

TEST(BarGrid, LinesInARange) {
    // Lines start afresh at each bar. The 7/8 bar ends at 3360, so the fourth quarter step is cut
    // short, and the next quarter would be 4320, outside the range.
    EXPECT_EQ(grid_lines(grid(7, 8), 0, 3840, StudioNoteGrid::quarter),
              (std::vector<int64_t>{0, 960, 1920, 2880, 3360}));
    EXPECT_TRUE(grid_lines(grid(7, 8), 0, 3840, StudioNoteGrid::off).empty());
    // Both ends of the range count, so a line exactly on 7680 is listed. A range starting at 1
    // begins with the next line, 3840.
    EXPECT_EQ(bar_lines(grid(4, 4), 0, 7680), (std::vector<int64_t>{0, 3840, 7680}));
    EXPECT_EQ(bar_lines(grid(4, 4), 1, 7680), (std::vector<int64_t>{3840, 7680}));
    EXPECT_TRUE(grid_lines(grid(4, 0), 0, 7680, StudioNoteGrid::bar).empty());
    // Capped at 100,000 bars whatever the range.
    EXPECT_EQ(bar_lines(grid(4, 4), 0, int64_t{3840} * 200000).size(), 100000u);
}

TEST(NoteGrid, RawValuesAndSteps) {
    for (auto g : kAllNoteGrids)
        EXPECT_EQ(note_grid_from_raw(raw_value(g)), g);
    // The lookup is case-sensitive and answers an unknown name with nullopt. The value off does
    // have a raw name, and so survives the round trip above, but it has no step.
    EXPECT_EQ(note_grid_from_raw("Quarter"), std::nullopt);
    EXPECT_EQ(note_grid_ticks(StudioNoteGrid::off, {4, 4}), std::nullopt);
    EXPECT_EQ(note_grid_ticks(StudioNoteGrid::bar, {3, 4}), 2880);
    // Three eighth triplets fill a quarter, 960 / 3 = 320, whatever the metre; only the bar step
    // depends on it.
    EXPECT_EQ(note_grid_ticks(StudioNoteGrid::eighthTriplet, {6, 8}), 320);
}

TEST(TempoMap, ConversionsAcrossTempoChanges) {
    const auto one = StudioTempoMap::from({});
    ASSERT_EQ(one.segments.size(), 1u);
    EXPECT_EQ(one.segments[0], (StudioTempoSegment{0, 0, 120}));
    // Changes with a tempo of zero or less are dropped. Here that leaves none, so the map is the
    // default one.
    EXPECT_EQ(StudioTempoMap::from({{0, 0}, {960, -5}}).segments, one.segments);

    // The first change also governs the time before it. The 1920 ticks up to it run at 60 BPM and
    // take 2.0 s, not the 1.0 s they would take at the default 120.
    const auto slow = StudioTempoMap::from({StudioTempoChange{1920, 60}});
    ASSERT_EQ(slow.segments.size(), 2u);
    EXPECT_EQ(slow.segments[1], (StudioTempoSegment{1920, 2.0, 60}));
    EXPECT_DOUBLE_EQ(seconds_at_ticks(slow, 960), 1.0);

    // The first 3840 ticks take 2 s at 120 BPM and the next 960 take 1 s at 60, so 4800 is at 3.0
    // s. Negative time extends the first segment backwards: -1 s at 120 BPM is two beats, -1920
    // ticks.
    const auto m = StudioTempoMap::from({{0, 120}, {3840, 60}});
    EXPECT_DOUBLE_EQ(seconds_at_ticks(m, 4800), 3.0);
    EXPECT_EQ(ticks_at_seconds(m, 3.0), 4800);
    EXPECT_EQ(ticks_at_seconds(m, -1), -1920);

    // Two changes at one tick: the later governs from there on.
    const auto twice = StudioTempoMap::from({{960, 90}, {960, 60}});
    EXPECT_DOUBLE_EQ(seconds_at_ticks(twice, 1920), seconds_at_ticks(twice, 960) + 1.0);

    StudioTempoMap emptied;
    emptied.segments.clear();  // still converts, at the default tempo
    EXPECT_DOUBLE_EQ(seconds_at_ticks(emptied, 1920), 1.0);
}

TEST(PitchName, Labels) {
    // The octave is pitch / 12 - 2 in whole numbers, so 60 is 5 - 2 = 3, and 127 is 10 - 2 = 8
    // with 7 semitones left, which is G. Black keys are written as sharps.
    const std::vector<std::pair<int, std::string>> rows = {{0, "C-2"},  {36, "C1"}, {60, "C3"},
                                                           {61, "C#3"}, {69, "A3"}, {127, "G8"}};
    for (const auto& [p, want] : rows)
        EXPECT_EQ(StudioPitchName::label(static_cast<uint8_t>(p)), want);
}

}  // namespace
}  // namespace velkor::studio

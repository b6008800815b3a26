// The `--studio-*` launch arguments and the bar selection they ask for.
#include <gtest/gtest.h>

#include <limits>

#include "velkor/studio/window/launch_arguments.hpp"

namespace velkor::studio {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Puts a program path in front, so each case lists only what follows it on a command line.
QStringList launch(QStringList rest) {
    return QStringList{"/usr/bin/velkor"} + rest;
}

TEST(StudioLaunchArguments, FlagsMatchWholeArgumentsWithCase) {
    const auto all = parse_launch_arguments(launch(
        {"--studio-hud", "--studio-perf-sweep", "--studio-open-mixer", "--studio-autoplay"}));
    EXPECT_TRUE(all.hud && all.perfSweep && all.openMixer && all.autoplay);
    // Near misses: a flag with a suffix, one in another case, a shortened one, one without dashes
    // and the bare prefix. None may set anything.
    const auto none = parse_launch_arguments(launch(
        {"--studio-hud2", "--Studio-Autoplay", "--studio-open", "studio-perf-sweep", "--studio"}));
    EXPECT_EQ(none, StudioLaunchArguments{});
}

// The first occurrence decides even when it is malformed: "0 3" followed by a good "4 6" gives no
// selection at all. Bars count from 1, the end may not precede the start, and a leading plus is
// accepted while a leading space is not.
TEST(StudioLaunchArguments, SelectBarsTakesTheFirstOccurrenceOnly) {
    using S = std::optional<StudioBarSelection>;
    struct Case {
        QStringList rest;
        S want;
    } cases[] = {
        {{"--studio-select-bars", "5", "8"}, StudioBarSelection{5, 8}},
        {{"--studio-select-bars", "1", "1"}, StudioBarSelection{1, 1}},
        {{"--studio-select-bars", "+2", "+3"}, StudioBarSelection{2, 3}},
        {{"--studio-select-bars", "0", "4"}, std::nullopt},
        {{"--studio-select-bars", "4", "3"}, std::nullopt},
        {{"--studio-select-bars", "x", "4"}, std::nullopt},
        {{"--studio-select-bars", "", "4"}, std::nullopt},
        {{"--studio-select-bars", "+", "4"}, std::nullopt},
        {{"--studio-select-bars", "2", "3x"}, std::nullopt},
        {{"--studio-select-bars", " 2", "3"}, std::nullopt},
        {{"--studio-select-bars", "2", "99999999999999999999"}, std::nullopt},
        {{"--studio-select-bars", "4"}, std::nullopt},
        {{"--studio-select-bars"}, std::nullopt},
        {{"--studio-select-bars", "2", "3", "--studio-select-bars", "4", "6"},
         StudioBarSelection{2, 3}},
        {{"--studio-select-bars", "0", "3", "--studio-select-bars", "4", "6"}, std::nullopt},
        {{"--STUDIO-SELECT-BARS", "2", "3"}, std::nullopt},
        {{"--studio-select-bars", "2", "9223372036854775807"}, StudioBarSelection{2, kMax}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_launch_arguments(launch(c.rest)).selectBars, c.want)
            << c.rest.join(' ').toStdString();
}

// Both ends of the 64-bit range are read, and one step beyond either gives no value instead of
// wrapping or clamping. Negative numbers are valid here; it is the selection that refuses bars
// below 1.
TEST(StudioLaunchArguments, BarNumbersReadAsSigned64BitDecimals) {
    EXPECT_EQ(parse_bar_number("-9223372036854775808"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(parse_bar_number("9223372036854775807"), kMax);
    EXPECT_FALSE(parse_bar_number("9223372036854775808"));
    EXPECT_FALSE(parse_bar_number("-9223372036854775809"));
    EXPECT_EQ(parse_bar_number("-0"), 0);
    EXPECT_FALSE(parse_bar_number("1e3"));
    EXPECT_FALSE(parse_bar_number("\u0663"));  // a digit of another script
}

TEST(StudioBarSelectionTicks, RegionAndScrollOnAFourFourGrid) {
    // A bar of 4/4 is 3840 ticks. Bars 5 to 8 run from 4 * 3840 = 15360 to 30720, where bar 9
    // begins, so the end is exclusive. The scroll starts two bars earlier, and for bar 2 that
    // would be -3840, which becomes 0.
    const engine_client::StudioBarGrid grid{{4, 4}, 0, {}};
    struct Case {
        StudioBarSelection bars;
        std::optional<StudioTickSpan> region;
        int64_t scroll;
    } cases[] = {
        {{5, 8}, StudioTickSpan{4 * 3840, 8 * 3840}, 2 * 3840},  // scroll at bar 3
        {{1, 1}, StudioTickSpan{0, 3840}, 0},                    // clamped at 0
        {{2, 3}, StudioTickSpan{3840, 3 * 3840}, 0},
    };
    for (const Case& c : cases) {
        const auto t = bar_selection_ticks(grid, c.bars);
        ASSERT_TRUE(t) << c.bars.first;
        EXPECT_EQ(t->region, c.region) << c.bars.first;
        EXPECT_EQ(t->scrollTicks, c.scroll) << c.bars.first;
    }
}

TEST(StudioBarSelectionTicks, BarsWhoseTicksOverflowAreMalformed) {
    const engine_client::StudioBarGrid plain{{4, 4}, 0, {}};
    const engine_client::StudioBarGrid anchored{{4, 4}, kMax - 10, {}};
    // Past the last listed downbeat the bars continue at a fixed length, so a huge bar number
    // overflows here as well.
    const engine_client::StudioBarGrid downbeats{{3, 4}, 0, {0, 2880, 5760}};
    EXPECT_FALSE(bar_selection_ticks(plain, {2, kMax}));
    EXPECT_FALSE(bar_selection_ticks(plain, {kMax, kMax}));
    EXPECT_FALSE(bar_selection_ticks(plain, {2, kMax / 3840 + 1}));
    // Even bar 1 fails: it starts 10 ticks below the maximum and would end 3840 ticks later.
    EXPECT_FALSE(bar_selection_ticks(anchored, {1, 1}));
    EXPECT_FALSE(bar_selection_ticks(downbeats, {2, kMax / 2}));
    // The largest bar that still fits is well formed.
    const auto edge = bar_selection_ticks(plain, {1, kMax / 3840});
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->region->end, (kMax / 3840) * 3840);
}

// Outside the listed downbeats the nearest gap is repeated. After 6000 the last gap of 2000 gives
// 8000 for index 3 and 12000 for index 5; before 1000 the first gap of 3000 gives -2000 and -5000.
TEST(StudioBarSelectionTicks, CheckedBarIndexFollowsTheDownbeats) {
    const engine_client::StudioBarGrid g{{4, 4}, 0, {1000, 4000, 6000}};
    struct Case {
        int64_t index, want;
    } cases[] = {{0, 1000}, {2, 6000}, {3, 8000}, {5, 12000}, {-1, -2000}, {-2, -5000}};
    for (const Case& c : cases)
        EXPECT_EQ(checked_tick_for_bar_index(g, c.index), c.want) << c.index;
    // A single downbeat has no gap to repeat, so the bar length comes from the time signature:
    // 2880 ticks in 3/4, which puts index 2 at 6720.
    const engine_client::StudioBarGrid one{{3, 4}, 0, {960}};
    EXPECT_EQ(checked_tick_for_bar_index(one, 2), 960 + 2 * 2880);
    EXPECT_EQ(checked_tick_for_bar_index(one, -1), 960 - 2880);
}

}  // namespace
}  // namespace velkor::studio

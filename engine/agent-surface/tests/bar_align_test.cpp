#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "velkor/agent_surface/landing/bar_align.hpp"

namespace velkor::agent_surface {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(BarAlign, LeadInPutsTheFirstDownbeatOnABarLine) {
    struct Case {
        double first_downbeat;
        std::uint64_t lead_in;
    };
    const Case cases[] = {
        {2.0, 0},      // f = 3840: already on a bar line
        {0.25, 0},     // f = 480: within half a beat of the start
        {0.26, 3341},  // f = 499: the downbeat moves to 3840
        {1.1, 1728},   // f = 2112
        {0.0, 0},     {-1.0, 0},
    };
    for (const auto& c : cases) {
        const std::vector<double> downbeats{c.first_downbeat, c.first_downbeat + 2.0};
        EXPECT_EQ(lead_in_ticks(downbeats, 120.0), c.lead_in) << c.first_downbeat;
    }
    EXPECT_EQ(lead_in_ticks({}, 120.0), 0u);
    EXPECT_EQ(raw_ticks(0.26, 120.0) + 3341, 3840u);
}

TEST(BarAlign, SecondsToTicksAddTheLeadIn) {
    EXPECT_EQ(seconds_to_ticks(1.1, 120.0, 1728), 3840u);
    EXPECT_EQ(seconds_to_ticks(0.0, 120.0, 1728), 1728u);
    EXPECT_EQ(seconds_to_ticks(-3.0, 120.0, 1728), 1728u);
    EXPECT_EQ(seconds_to_ticks(2.0, 0.0, 5), 5u);
}

TEST(BarAlign, HugeTimesSaturate) {
    EXPECT_EQ(raw_ticks(1e300, 120.0), kMax);
    EXPECT_EQ(seconds_to_ticks(1e300, 120.0, 3000), kMax);
    EXPECT_EQ(nearest_bar_line(kMax), kMax / 3840 * 3840);
    EXPECT_EQ(bar_count(1e300, 120.0, 3000), kMax / 3840 + 1);
    EXPECT_EQ(raw_ticks(std::numeric_limits<double>::quiet_NaN(), 120.0), 0u);
    // A tag time past the end of the song still finds a bar line.
    const auto s = derive_sections({"Late"}, {kMax}, {}, 4);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].start_ticks, kMax / 3840 * 3840);
}

TEST(BarAlign, NoTagsGiveOneSectionEveryEightBars) {
    // 9.5 s at 120 BPM: 18240 ticks, 4.75 bars, B = 5.
    const auto five = bar_count(9.5, 120.0, 0);
    EXPECT_EQ(five, 5u);
    const auto one = derive_sections({}, {}, {}, five);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], (LandingSection{"sec_1", "Section 1", 0}));

    // 25 s: 48000 ticks, 12.5 bars, B = 13.
    const auto thirteen = bar_count(25.0, 120.0, 0);
    EXPECT_EQ(thirteen, 13u);
    const auto two = derive_sections({}, {}, {}, thirteen);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], (LandingSection{"sec_1", "Section 1", 0}));
    EXPECT_EQ(two[1], (LandingSection{"sec_2", "Section 2", 30720}));
    EXPECT_EQ(bar_count(0.0, 120.0, 0), 1u);
}

TEST(BarAlign, TagsOnTheSameBarCollapse) {
    // The times snap to 0, 30720 and 30720 through the nearest downbeats.
    const std::vector<std::uint64_t> downbeats{0, 15360, 30720, 46080};
    const auto s =
        derive_sections({"Verse", "Chorus", "Verse"}, {100, 30000, 31000}, downbeats, 16);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0], (LandingSection{"sec_1", "Verse", 0}));
    EXPECT_EQ(s[1], (LandingSection{"sec_2", "Chorus", 30720}));
}

TEST(BarAlign, TagsWithoutTimesSpreadEvenly) {
    std::vector<std::uint64_t> nine;
    for (std::uint64_t i = 0; i < 9; ++i)
        nine.push_back(i * 3840 * 2);
    const auto over_downbeats = derive_sections({"A", "B", "C"}, {}, nine, 20);
    ASSERT_EQ(over_downbeats.size(), 3u);
    EXPECT_EQ(over_downbeats[0].start_ticks, nine[0]);
    EXPECT_EQ(over_downbeats[1].start_ticks, nine[3]);
    EXPECT_EQ(over_downbeats[2].start_ticks, nine[6]);

    const auto over_bars = derive_sections({"A", "B", "C"}, {}, {}, 12);
    ASSERT_EQ(over_bars.size(), 3u);
    EXPECT_EQ(over_bars[0].start_ticks, 0u);
    EXPECT_EQ(over_bars[1].start_ticks, 4u * 3840);
    EXPECT_EQ(over_bars[2].start_ticks, 8u * 3840);

    // One time for two tags: the counts differ, so the time is ignored.
    const auto spread = derive_sections({"A", "B"}, {999999}, {}, 4);
    ASSERT_EQ(spread.size(), 2u);
    EXPECT_EQ(spread[1].start_ticks, 2u * 3840);

    // More tags than bars: one section per distinct bar, the first tag keeps it.
    const auto crowded = derive_sections({"A", "B", "C"}, {}, {}, 2);
    ASSERT_EQ(crowded.size(), 2u);
    EXPECT_EQ(crowded[0].name, "A");
    EXPECT_EQ(crowded[1], (LandingSection{"sec_2", "C", 3840}));
}

TEST(BarAlign, NearestDownbeatTieTakesTheEarlierInTheList) {
    // 7680 is exactly half-way between 3840 and 11520; the list is not sorted.
    const auto s = derive_sections({"X"}, {7680}, {11520, 3840}, 8);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].start_ticks, 11520u / 3840 * 3840);
    EXPECT_EQ(nearest_bar_line(1920), 3840u);
    EXPECT_EQ(nearest_bar_line(1919), 0u);
}

TEST(BarAlign, SortedByStartWithIdsInOrderOfAddition) {
    const auto s = derive_sections({"Late", "Early"}, {40000, 100}, {}, 16);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0], (LandingSection{"sec_2", "Early", 0}));
    EXPECT_EQ(s[1], (LandingSection{"sec_1", "Late", 38400}));
}

}  // namespace
}  // namespace velkor::agent_surface

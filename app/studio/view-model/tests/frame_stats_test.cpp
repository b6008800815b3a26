// Frame statistics: which draws make frame intervals, the rolling limit,
// the summary's windows and percentiles, and the sweep file.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "velkor/studio/view_model/frame_stats.hpp"

namespace velkor::studio {
namespace {

// One draw as a test feeds it. The time given is the finish in seconds, and the start is worked
// back from the cost.
struct Draw {
    double end;  // the clock when the draw finishes
    bool fullRate;
    // Two milliseconds unless a test says otherwise, which is where the 2.0 in the cost
    // expectations comes from.
    double cost = 0.002;
};

// Statistics on a clock the test sets by hand, with a fixed calendar time and an environment
// lookup that finds nothing. The clock lambda holds this object's address, so use the object where
// it was built: a copy would go on reading the first one's clock.
struct FrameStatsClockedStats {
    double clock = 0;
    StudioFrameStats stats{[this] { return clock; }, [] { return 1714564800.0; },
                           [](std::string_view) { return std::nullopt; }};
    void draw(const Draw& d) {
        // The clock has to stand at the end before recordDraw runs, because that call is handed
        // just the start. With the default cost a draw ending at 10.0 is recorded as begun at
        // 9.998.
        clock = d.end;
        stats.recordDraw(d.end - d.cost, d.fullRate);
    }
    // The first draw has nothing before it, so n draws give n - 1 intervals, as long as gap stays
    // above zero and under the idle gap.
    void fullRateRun(int draws, double start, double gap) {
        for (int i = 0; i < draws; ++i)
            draw({start + gap * i, true});
    }
};

std::vector<double> as_vector(const std::deque<double>& d) {
    return {d.begin(), d.end()};
}

TEST(FrameStatsTest, OnlyFullRateDrawsCloseTogetherMakeIntervals) {
    struct Case {
        const char* what;
        std::vector<Draw> draws;
        std::vector<double> intervals;
    };
    // An interval must be shorter than a quarter of a second. From 1.0 to 1.25 adds nothing, yet
    // 1.25 to 1.266 gives 0.016, so the draw after a pause is a new starting point. Both times are
    // exact in binary, so the boundary itself is hit. A draw that is not full rate leaves no
    // starting point: after 1.01 the draw at 1.02 adds nothing, and 1.03 gives 0.01.
    const Case cases[] = {
        {"three full-rate draws", {{1.0, true}, {1.016, true}, {1.048, true}}, {0.016, 0.032}},
        {"a pause of exactly the idle gap adds nothing, the next draw chains on",
         {{1.0, true}, {1.25, true}, {1.266, true}},
         {0.016}},
        {"a longer pause", {{1.0, true}, {2.0, true}, {2.01, true}}, {0.01}},
        {"a draw that is not full rate breaks the chain",
         {{1.0, true}, {1.01, false}, {1.02, true}, {1.03, true}},
         {0.01}},
        {"two draws ending at the same reading", {{1.0, true}, {1.0, true}, {1.01, true}}, {0.01}},
        {"only idle draws", {{1.0, false}, {1.01, false}}, {}},
    };
    for (const auto& c : cases) {
        FrameStatsClockedStats s;
        for (const auto& d : c.draws)
            s.draw(d);
        const auto got = as_vector(s.stats.intervals());
        // A wrong count ends the test here, since the loop below indexes both lists by the size of
        // got.
        ASSERT_EQ(got.size(), c.intervals.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.intervals[i], 1e-9) << c.what;
        // Every draw costs, whatever its rate.
        EXPECT_EQ(s.stats.drawCosts().size(), c.draws.size()) << c.what;
    }
}

TEST(FrameStatsTest, ElevenDrawsSixteenMillisecondsApart) {
    FrameStatsClockedStats s;
    s.fullRateRun(11, 10.0, 0.016);
    const auto sum = s.stats.summary(600);
    ASSERT_TRUE(sum.has_value());
    EXPECT_EQ(sum->samples, 10);
    EXPECT_NEAR(sum->averageMillis, 16.0, 1e-6);
    EXPECT_NEAR(sum->p95Millis, 16.0, 1e-6);
    EXPECT_NEAR(sum->worstMillis, 16.0, 1e-6);
    // The rate follows from the average interval: 1000 / 16 ms = 62.5.
    EXPECT_NEAR(sum->effectiveFPS, 62.5, 1e-6);
    EXPECT_NEAR(sum->drawCostAverageMillis, 2.0, 1e-6);
    EXPECT_NEAR(sum->drawCostP95Millis, 2.0, 1e-6);
}

TEST(FrameStatsTest, FewerThanTenIntervalsGiveNoSummaryThoughCostsExist) {
    FrameStatsClockedStats s;
    s.fullRateRun(10, 10.0, 0.016);  // nine intervals
    EXPECT_EQ(s.stats.drawCosts().size(), 10u);
    // Costs do not count toward the minimum of ten: ten are stored here, but the nine intervals
    // decide.
    EXPECT_FALSE(s.stats.summary(600).has_value());
    // Ends at 10.16, one gap after the run's last draw at 10.144, so it extends the chain to a
    // tenth interval.
    s.draw({10.0 + 0.016 * 10, true});
    EXPECT_TRUE(s.stats.summary(600).has_value());
    // The minimum applies to what the window takes, not to what is stored: a window of 9 sees nine
    // of the ten intervals.
    EXPECT_FALSE(s.stats.summary(9).has_value());
}

TEST(FrameStatsTest, PercentileIsTheSortedElementAtNinetyFivePercent) {
    // Intervals of 1..N tenths of a millisecond in shuffled order: the
    // percentile is the sorted element at min(N-1, floor(N*0.95)), i.e.
    // (index + 1) tenths.
    struct Case {
        int n;
        int p95Tenths;
        int costP95Tenths;  // over the n + 1 costs (the first is 0), newest 600
    };
    // For 20 intervals the index is floor(19.0) = 19, which holds 20 tenths. Their 21 costs start
    // with a 0, so floor(19.95) = 19 holds 19 tenths.
    for (const Case c :
         {Case{10, 10, 10}, Case{20, 20, 19}, Case{100, 96, 95}, Case{600, 571, 571}}) {
        FrameStatsClockedStats s;
        double t = 100.0;
        s.draw({t, true, 0.0});
        for (int i = 0; i < c.n; ++i) {
            // With n = 10 this runs 1, 8, 5, 2 and so on, and each value from 1 to 10 turns up
            // once. In rising order the test would pass even if nothing were sorted.
            const int k = (i * 7) % c.n + 1;  // 7 is prime to every n here
            // The longest step is 600 / 10000 = 0.06 s, well under the idle gap, so no interval is
            // lost.
            t += k / 10000.0;
            // Each draw costs its own interval's length.
            s.draw({t, true, k / 10000.0});
        }
        const auto sum = s.stats.summary(600);
        ASSERT_TRUE(sum.has_value()) << c.n;
        EXPECT_EQ(sum->samples, c.n);
        EXPECT_NEAR(sum->p95Millis, c.p95Tenths / 10.0, 1e-6) << c.n;
        EXPECT_NEAR(sum->worstMillis, c.n / 10.0, 1e-6) << c.n;
        // The mean of 1..n tenths is (n + 1) / 20 ms, so n = 10 gives 0.55 ms. The rate below is
        // 1000 divided by that.
        EXPECT_NEAR(sum->averageMillis, (c.n + 1) / 20.0, 1e-6) << c.n;
        EXPECT_NEAR(sum->effectiveFPS, 20000.0 / (c.n + 1), 1e-6) << c.n;
        // The costs have a window of their own: with n + 1 draws and a
        // window of 600 the free first draw drops out only at n = 600.
        const double costs = c.n * (c.n + 1) / 2.0 / 10.0;
        // For n = 10 the costs add up to 5.5 ms over 11 draws, 0.5 ms on average. At n = 600 the
        // divisor is 600, not 601, and the sum stays the same because the dropped cost is 0.
        const int m = std::min(c.n + 1, 600);
        EXPECT_NEAR(sum->drawCostAverageMillis, costs / m, 1e-6) << c.n;
        EXPECT_NEAR(sum->drawCostP95Millis, c.costP95Tenths / 10.0, 1e-6) << c.n;
    }
}

TEST(FrameStatsTest, TheRecordKeepsTheNewest2400AndWindowsTakeTheNewest) {
    FrameStatsClockedStats s;
    // The first draw has a cost of its own so its loss shows.
    s.draw({1.0, true, 0.5});
    // With the draw above this makes 2401 costs, one over the limit, but exactly 2400 intervals.
    for (int i = 1; i <= 2400; ++i)
        s.draw({1.0 + 0.01 * i, true, 0.001});
    EXPECT_EQ(s.stats.drawCosts().size(), 2400u);
    EXPECT_EQ(s.stats.intervals().size(), 2400u);
    EXPECT_NEAR(s.stats.drawCosts().front(), 0.001, 1e-12);
    // A slower run at the end: the window of 600 sees only that.
    for (int i = 1; i <= 600; ++i)
        s.draw({25.0 + 0.02 * i, true, 0.004});
    // The slow run carries on from the draw at 25.0, so its first interval is 20 ms as well and
    // the newest 600 are all alike.
    const auto sum600 = s.stats.summary(600);
    ASSERT_TRUE(sum600.has_value());
    EXPECT_EQ(sum600->samples, 600);
    EXPECT_NEAR(sum600->averageMillis, 20.0, 1e-6);
    EXPECT_NEAR(sum600->drawCostAverageMillis, 4.0, 1e-6);
    const auto sumAll = s.stats.summary(2400);
    ASSERT_TRUE(sumAll.has_value());
    EXPECT_EQ(sumAll->samples, 2400);
    // The 600 oldest intervals have been pushed out: 1800 of 10 ms and 600 of 20 ms average 12.5
    // ms.
    EXPECT_NEAR(sumAll->averageMillis, (1800 * 10.0 + 600 * 20.0) / 2400, 1e-6);
}

TEST(FrameStatsTest, ResetForgetsSamplesButKeepsTheFlagAndTheSweepSummary) {
    FrameStatsClockedStats s;
    s.fullRateRun(20, 1.0, 0.016);
    s.stats.setHudVisible(true);
    s.stats.setLastSweepSummary(s.stats.summary(2400));
    ASSERT_TRUE(s.stats.lastSweepSummary().has_value());
    s.stats.reset();
    EXPECT_TRUE(s.stats.intervals().empty());
    EXPECT_TRUE(s.stats.drawCosts().empty());
    EXPECT_FALSE(s.stats.lastFullRateDraw().has_value());
    EXPECT_FALSE(s.stats.summary(600).has_value());
    EXPECT_TRUE(s.stats.hudVisible());
    EXPECT_TRUE(s.stats.lastSweepSummary().has_value());
    // The chain starts over: the first draw after the reset adds no interval.
    s.draw({1.5, true});
    // The run ended at 1.304, so the draw at 1.5 comes 0.196 s later, inside the idle gap. Had
    // reset kept the last full-rate draw, an interval would show here.
    EXPECT_TRUE(s.stats.intervals().empty());
}

class FrameStatsFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "velkor-frames-XXXXXX").string();
        // mkdtemp writes the name it chose over the X's in place, so dir can be taken from tmpl
        // only after the call.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        out = (dir / "sweep.json").string();
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string read(const std::string& p) {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::filesystem::path dir;
    std::string out;
};

TEST_F(FrameStatsFileTest, WritesTheNineMembersInSortedOrderOverAnyOldFile) {
    double clock = 0;
    StudioFrameStats stats([&] { return clock; }, [] { return 1714564800.0; },
                           [&](std::string_view n) -> std::optional<std::string> {
                               if (n == "STUDIO_PERF_OUT") return out;
                               return std::nullopt;
                           });
    { std::ofstream(out) << "old contents that must go"; }
    for (int i = 0; i < 11; ++i) {
        clock = 3.0 + 0.016 * i;
        stats.recordDraw(clock - 0.002, true);
    }
    // Without a stored sweep summary the write does nothing, so this has to come first.
    stats.setLastSweepSummary(stats.summary(2400));
    stats.writeSweepResultsIfRequested("a scene");
    const std::string text = read(out);
    const auto j = nlohmann::json::parse(text);
    // The parsed object keeps its keys sorted whatever the file looks like, so this walk proves
    // which names are there. The text search below is what proves the written order.
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"context", "date", "draw_cost_average_ms",
                                              "draw_cost_p95_ms", "effective_fps",
                                              "frame_interval_average_ms", "frame_interval_p95_ms",
                                              "frame_interval_worst_ms", "samples"}));
    // The text itself lists them in that order too.
    size_t last = 0;
    for (const auto& k : keys) {
        const size_t at = text.find("\"" + k + "\"");
        ASSERT_NE(at, std::string::npos) << k;
        EXPECT_GE(at, last) << k;
        last = at;
    }
    EXPECT_EQ(j["context"], "a scene");
    EXPECT_EQ(j["samples"], 10);
    EXPECT_NEAR(j["effective_fps"].get<double>(), 62.5, 1e-6);
    EXPECT_NEAR(j["frame_interval_average_ms"].get<double>(), 16.0, 1e-6);
    EXPECT_NEAR(j["draw_cost_p95_ms"].get<double>(), 2.0, 1e-6);
    EXPECT_EQ(j["date"], "2024-05-01T12:00:00Z");
    // Nothing but the file is left in the folder.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        (void)e;
        ++entries;
    }
    // The old file stood in this folder too, so one entry means it was replaced and no helper file
    // lies beside it.
    EXPECT_EQ(entries, 1);
}

TEST_F(FrameStatsFileTest, NoVariableOrNoSummaryWritesNothing) {
    struct Case {
        const char* what;
        bool variable;
        bool summary;
    };
    // Each row has one of the two things a write needs and lacks the other.
    for (const Case c : {Case{"no variable", false, true}, Case{"no summary", true, false}}) {
        StudioFrameStats stats([] { return 0.0; }, [] { return 0.0; },
                               [&](std::string_view n) -> std::optional<std::string> {
                                   if (c.variable && n == "STUDIO_PERF_OUT") return out;
                                   return std::nullopt;
                               });
        if (c.summary) stats.setLastSweepSummary(StudioFrameStats::Summary{12, 16, 16, 16, 62.5});
        stats.writeSweepResultsIfRequested("scene");
        EXPECT_FALSE(std::filesystem::exists(out)) << c.what;
    }
}

TEST_F(FrameStatsFileTest, AnUnwritablePathIsSkippedQuietly) {
    const std::string nowhere = (dir / "missing-folder" / "sweep.json").string();
    StudioFrameStats stats([] { return 0.0; }, [] { return 0.0; },
                           [&](std::string_view) -> std::optional<std::string> { return nowhere; });
    const StudioFrameStats::Summary sum{12, 16, 16, 16, 62.5, 1, 2};
    stats.setLastSweepSummary(sum);
    stats.writeSweepResultsIfRequested("scene");
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    // The failed write neither throws nor disturbs the stored summary.
    EXPECT_EQ(stats.lastSweepSummary(), sum);
}

}  // namespace
}  // namespace velkor::studio

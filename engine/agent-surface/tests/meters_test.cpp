/*
 * Checks how meter levels and engine counters become reply JSON. Test projects come from
 * project_with, readings from a MeterBank, an InputMeterReading or an EngineStats snapshot, and
 * the results are compared either as exact reply_text strings or member by member. Exact strings
 * pin number formatting and the alphabetical key order as well as the values. Reading a bank
 * through meters_json consumes its peaks, so the order of calls in the live test matters.
 */
#include "velkor/agent_surface/host/meters.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "read_fixtures.hpp"
#include "velkor/agent_surface/json_text.hpp"

namespace {

using namespace velkor::agent_surface;
namespace tc = velkor::timeline_core;
namespace render = velkor::render;
using nlohmann::json;

// Levels follow 20 * log10(x), so 0.5 gives about -6.0206 dB. The floor of -120 dB also catches
// zero, negative and NaN input, which have no usable logarithm and could not be written as JSON
// numbers.
TEST(Meters, LevelConversionAndFloor) {
    EXPECT_EQ(level_db(1.0f), 0.0);
    EXPECT_NEAR(level_db(0.5f), -6.0206, 1e-4);
    EXPECT_NEAR(level_db(0.000001f), -120.0, 1e-4);
    // The float nearest to 0.000001 lies slightly below it, so its plain logarithm would fall just
    // under -120; the bound must hold here too.
    EXPECT_GE(level_db(0.000001f), -120.0);
    EXPECT_EQ(level_db(1e-9f), -120.0);
    EXPECT_EQ(level_db(0.0f), -120.0);
    EXPECT_EQ(level_db(-0.5f), -120.0);
    EXPECT_EQ(level_db(std::numeric_limits<float>::quiet_NaN()), -120.0);
}

// Ids run t0, t1, ... and n0, n1, ..., and the expected JSON in the tests below relies on them.
tc::Project project_with(std::size_t tracks, std::size_t nodes) {
    auto p = test::project();
    for (std::size_t i = 0; i < tracks; ++i) {
        p.tracks.push_back(tc::Track::create("t" + std::to_string(i), "T"));
    }
    for (std::size_t i = 0; i < nodes; ++i) {
        tc::RouteNode n;
        n.id = "n" + std::to_string(i);
        p.routing.nodes.push_back(n);
    }
    return p;
}

// With a null bank every track and node of the project is still listed at the floor, and the
// master carries two members instead of the seven of a live reading.
TEST(Meters, OfflineFormIsTheQuietBaseline) {
    const auto j = meters_json(project_with(2, 1), nullptr, std::nullopt);
    EXPECT_EQ(reply_text(j),
              R"({"input":null,"live":false,"master":{"peakDb":-120.0,"rmsDb":-120.0},)"
              R"("nodes":[{"nodeId":"n0","peakDb":-120.0,"rmsDb":-120.0}],)"
              R"("tracks":[{"peakDb":-120.0,"rmsDb":-120.0,"trackId":"t0"},)"
              R"({"peakDb":-120.0,"rmsDb":-120.0,"trackId":"t1"}]})");
}

TEST(Meters, LiveReadingTakesPeaksAndNullsUnmeasuredLoudness) {
    render::MeterBank bank(2);
    // The two peaks are the channels of one track, and the reply reports the louder: 1.0 gives 0
    // dB, not the -12 dB of 0.25.
    bank.raise_track_peaks(0, 0.25f, 1.0f);
    bank.store_track_rms(0, 0.5f);
    bank.raise_node_peaks(0, 0.5f, 0.1f);
    bank.raise_master_peaks(1.0f, 0.5f);
    bank.store_master_rms(0.1f);
    bank.raise_master_true_peak(1.0f);
    bank.raise_gain_reduction_db(3.5f);
    const auto p = project_with(3, 1);  // one track more than the bank has slots

    const auto j = meters_json(p, &bank, std::nullopt);
    EXPECT_TRUE(j["live"].get<bool>());
    EXPECT_EQ(j["tracks"][0]["peakDb"], 0.0);
    EXPECT_NEAR(j["tracks"][0]["rmsDb"].get<double>(), -6.0206, 1e-4);
    EXPECT_EQ(j["tracks"][1]["peakDb"], -120.0);
    // The third track has no slot in the bank, so it must read as silence rather than index past
    // the two slots.
    EXPECT_EQ(j["tracks"][2], (json{{"peakDb", -120.0}, {"rmsDb", -120.0}, {"trackId", "t2"}}));
    EXPECT_NEAR(j["nodes"][0]["peakDb"].get<double>(), -6.0206, 1e-4);
    const auto& m = j["master"];
    EXPECT_EQ(m.size(), 7u);
    EXPECT_EQ(m["peakDb"], 0.0);
    EXPECT_EQ(m["rmsDb"], -20.0);
    EXPECT_EQ(m["truePeakDb"], 0.0);
    EXPECT_EQ(m["gainReductionDb"], 3.5);
    // Loudness and correlation have no reading yet and must be null, since a number here would
    // pass for a measurement.
    EXPECT_TRUE(m["lufsIntegrated"].is_null());
    EXPECT_TRUE(m["lufsShortTerm"].is_null());
    EXPECT_TRUE(m["correlation"].is_null());

    // The peaks were taken; RMS keeps its stored value.
    bank.store_loudness(-14.0f, -12.5f);
    bank.store_correlation(0.75f);
    // This second read sees no new peaks, so track and master peaks are back at the floor and gain
    // reduction is back at 0. Everything checked in j had to come from the first read.
    const auto k = meters_json(p, &bank, std::nullopt);
    EXPECT_EQ(k["tracks"][0]["peakDb"], -120.0);
    EXPECT_NEAR(k["tracks"][0]["rmsDb"].get<double>(), -6.0206, 1e-4);
    EXPECT_EQ(k["master"]["peakDb"], -120.0);
    EXPECT_EQ(k["master"]["gainReductionDb"], 0.0);
    EXPECT_EQ(k["master"]["lufsIntegrated"], -14.0);
    EXPECT_EQ(k["master"]["lufsShortTerm"], -12.5);
    EXPECT_EQ(k["master"]["correlation"], 0.75);
}

// The input object does not depend on the bank, which is null here.
TEST(Meters, InputObject) {
    InputMeterReading r;
    r.channels = {{0, 1.0f, 0.1f, false}, {1, 0.0f, 0.0f, true}};
    r.captured_frames = 4800;
    r.dropped_frames = 3;
    r.highest_peak = 1.0f;
    r.highest_rms = 0.1f;
    r.any_clip = true;
    r.sample_rate = 44100;
    r.stream_channels = 2;
    // The ring and stream counts differ on purpose: channelCount must be 4, from the ring, while
    // the channels array holds the two entries given above.
    r.ring_channels = 4;
    r.device_name = "Scarlett";
    const auto j = meters_json(project_with(0, 0), nullptr, r)["input"];
    EXPECT_EQ(reply_text(j),
              R"({"capturedFrames":4800,"channelCount":4,"channels":[)"
              R"({"channel":0,"clipLatched":false,"peakDb":0.0,"rmsDb":-20.0},)"
              R"({"channel":1,"clipLatched":true,"peakDb":-120.0,"rmsDb":-120.0}],)"
              R"("clipLatched":true,"deviceName":"Scarlett","dropped":3,"inputOpen":true,)"
              R"("peakDb":0.0,"rmsDb":-20.0,"sampleRate":44100})");
}

TEST(Meters, OfflineStatisticsHaveSevenMembers) {
    EXPECT_EQ(reply_text(engine_stats_offline(3, 42)),
              R"({"callbackP95Ms":0.0,"deviceFramesAudible":0,"live":false,)"
              R"("metronomeClicks":0,"seq":42,"sourceCount":3,"underruns":0})");
}

TEST(Meters, LiveStatisticsFromTheStatsBlock) {
    render::EngineStats stats;
    // 94 fast and 6 slow callbacks put the 95th of 100 among the slow ones. The mean is (94 *
    // 50000 + 6 * 350000) / 100 = 68000 ns, or 0.068 ms.
    for (int i = 0; i < 94; ++i)
        stats.record_render(50000, 256, 48000);
    for (int i = 0; i < 6; ++i)
        stats.record_render(350000, 256, 48000);
    stats.underruns = 2;
    stats.metronome_clicks = 7;
    stats.note_output_start(48000);
    stats.playing = true;
    const auto j = engine_stats_live(stats.snapshot(), "Built-in Output", true, 5, 9);
    EXPECT_EQ(j.size(), 21u);
    EXPECT_EQ(j["callbacks"], 100);
    // The percentile is above the longest recorded time of 0.35 ms, so it is a rounded-up figure
    // and not one of the samples.
    EXPECT_EQ(j["callbackP95Ms"], 0.4);
    EXPECT_EQ(j["callbackMaxMs"], 0.35);
    EXPECT_EQ(j["callbackMeanMs"], 0.068);
    EXPECT_TRUE(j["callbackMeanMs"].is_number_float());
    EXPECT_EQ(j["underruns"], 2);
    EXPECT_EQ(j["metronomeClicks"], 7);
    EXPECT_EQ(j["deviceSampleRate"], 48000);
    EXPECT_EQ(j["playing"], true);
    // 100 callbacks of 256 frames.
    EXPECT_EQ(j["framesRendered"], 25600);
    EXPECT_EQ(j["deviceName"], "Built-in Output");
    EXPECT_EQ(j["audible"], true);
    EXPECT_EQ(j["sourceCount"], 5);
    EXPECT_EQ(j["seq"], 9);
    // Together with the size check, these keep the three names out of the reply.
    EXPECT_FALSE(j.contains("generation"));
    EXPECT_FALSE(j.contains("loudnessDrops"));
    EXPECT_FALSE(j.contains("deviceBufferFrames"));
}

}  // namespace

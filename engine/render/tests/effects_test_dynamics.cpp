// Compressor, gate, true-peak detector and limiter.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "effects_test_util.hpp"

using namespace fxtest;
using vr::FxKindId;

TEST(Follower, AlwaysArrivesAndFlushesTinyCorrections) {
    // A step that rounds to no change moves one float toward the target.
    EXPECT_EQ(vr::follow(1.0f, 0.99999994f, 0.99f), 0.99999994f);
    // A correction below 1e-20 lands on the target.
    EXPECT_EQ(vr::follow(1e-19f, 0.0f, 0.05f), 0.0f);
    // Floats just above 0.5 are about 6e-8 apart. With only 0.0005 of the gap closed per call, a
    // plain step rounds to nothing once the gap is near 6e-5, and the loop would then run to its
    // limit; the one-float move carries it home.
    float y = 1.0f;
    int n = 0;
    while (y != 0.5f && n < 1000000) {
        y = vr::follow(y, 0.5f, 0.9995f);
        ++n;
    }
    EXPECT_EQ(y, 0.5f);
    EXPECT_LT(n, 1000000);
}

TEST(CompressorFx, StaticGainCases) {
    struct Case {
        const char* name;
        float ratio, knee, level_above_threshold_db, expected_db;
    };
    // Above the knee the gain is -(1 - 1/ratio) * over: ratio 4 at 6 dB over gives -0.75 * 6 =
    // -4.5. Within half a knee of the threshold it is -(1 - 1/ratio) * (over + knee/2)^2 / (2 *
    // knee): at the threshold with knee 12, -0.75 * 36 / 24 = -1.125.
    const Case cases[] = {
        {"ratio 1 never compresses", 1, 0, 20, 0},
        {"ratio 4, hard knee, 6 dB over", 4, 0, 6, -4.5f},
        {"ratio 4, hard knee, below", 4, 0, -3, 0},
        {"ratio 4, knee 12, at threshold", 4, 12, 0, -1.125f},
        {"ratio 4, knee 12, 6 dB below", 4, 12, -6, 0},
        {"ratio 4, knee 12, above the knee", 4, 12, 9, -6.75f},
        {"ratio 20, hard knee, 10 dB over", 20, 0, 10, -9.5f},
    };
    for (const auto& c : cases) {
        // Attack 0 ms makes the peak envelope follow the level at once.
        auto u =
            settled_unit(FxKindId::Compressor,
                         {{"threshold", -20}, {"ratio", c.ratio}, {"knee", c.knee}, {"attack", 0}});
        const float x = vr::db_to_gain(-20.0f + c.level_above_threshold_db);
        Frame2 out{};
        // The two sides carry opposite signs, so the checks also show that detection uses the
        // magnitude and that both sides get the same gain.
        for (int i = 0; i < 10; ++i)
            out = u.process_frame({x, -x}, {x, -x});
        EXPECT_NEAR(to_db(out[0] / x), c.expected_db, 1e-3f) << c.name;
        EXPECT_NEAR(to_db(-out[1] / x), c.expected_db, 1e-3f) << c.name;
        // The meter is a linear gain, and reading it clears it: the second read must give 1,
        // meaning no reduction since the last one.
        EXPECT_NEAR(to_db(u.take_block_meter()), c.expected_db, 1e-3f) << c.name;
        EXPECT_EQ(u.take_block_meter(), 1.0f);
    }
}

TEST(CompressorFx, MakeupMixAndSidechainKey) {
    auto u = settled_unit(
        FxKindId::Compressor,
        {{"threshold", -20}, {"ratio", 4}, {"attack", 0}, {"makeup", 6}, {"mix", 0.5f}});
    const float x = 0.1f;                                 // -20 dB: no reduction from its own level
    const Frame2 loud_key{vr::db_to_gain(-14.0f), 0.0f};  // 6 dB over: -4.5 dB
    Frame2 out{};
    // The second argument is the key, and it alone sets the gain. Makeup and reduction add up to
    // +1.5 dB, so wet is 0.1189, and half mix puts the output midway to the dry 0.1, at about
    // 0.1094.
    for (int i = 0; i < 10; ++i)
        out = u.process_frame({x, x}, loud_key);
    const float wet = x * vr::db_to_gain(6.0f) * vr::db_to_gain(-4.5f);
    EXPECT_NEAR(out[0], x + 0.5f * (wet - x), 1e-5f);
}

TEST(CompressorFx, EnvelopeDecaysToExactZero) {
    auto u = settled_unit(FxKindId::Compressor, {{"release", 5}});
    for (const auto& f : noise(2000, 0.9f))
        u.process_frame(f, f);
    auto* c = u.as<vr::CompressorFx>();
    // Without a raised envelope the loop below would end at once and prove nothing.
    ASSERT_GT(c->envelope(), 0.0f);
    int frames = 0;
    // Reaching exactly zero is more than becoming small: repeated scaling by a factor just under 1
    // stalls among the tiniest floats. The frame limit turns such a stall into a failure instead
    // of an endless loop.
    while (c->envelope() != 0.0f && frames < 200000) {
        u.process_frame({0, 0}, {0, 0});
        ++frames;
    }
    EXPECT_EQ(c->envelope(), 0.0f);
    EXPECT_LT(frames, 200000);
}

TEST(CompressorFx, RmsDetectorReadsMeanSquare) {
    // A constant 0.5 on one side only: RMS sqrt(0.5 * 0.25) = 0.354 (-9.03 dB)
    // against a peak reading of 0.5 (-6.02 dB), threshold -12, ratio 2.
    auto peak =
        settled_unit(FxKindId::Compressor, {{"threshold", -12}, {"ratio", 2}, {"attack", 0}});
    auto rms = settled_unit(FxKindId::Compressor,
                            {{"threshold", -12}, {"ratio", 2}, {"attack", 0}, {"detector", 1}});
    Frame2 p{}, r{};
    // The mean square needs time to build up even with attack 0, so a full second is run, and the
    // RMS check has a wider tolerance than the peak one. Expected gains are half the overshoot:
    // 5.98 / 2 = 2.99 dB for peak and 2.97 / 2 = 1.48 dB for RMS.
    for (int i = 0; i < 48000; ++i) {
        p = peak.process_frame({0.5f, 0}, {0.5f, 0});
        r = rms.process_frame({0.5f, 0}, {0.5f, 0});
    }
    EXPECT_NEAR(to_db(p[0] / 0.5f), -0.5f * (20 * std::log10(0.5f) + 12), 1e-3f);
    EXPECT_NEAR(to_db(r[0] / 0.5f), -0.5f * (20 * std::log10(std::sqrt(0.125f)) + 12), 1e-2f);
}

// Hold 10 ms at 48 kHz is 480 frames, counted from the first frame whose envelope is below the
// threshold, 0.1 for -20 dB.
TEST(GateFx, HoldsFor480FramesThenCloses) {
    auto u = settled_unit(FxKindId::Gate, {{"threshold", -20}, {"hold", 10}});
    auto* g = u.as<vr::GateFx>();
    for (int i = 0; i < 1000; ++i)
        u.process_frame({0.5f, 0.5f}, {0.5f, 0.5f});
    ASSERT_EQ(g->gain(), 1.0f);
    // Silence: the envelope falls (5 ms) until it crosses the threshold.
    int below_at = -1;
    // The loop stops right after the crossing frame, so that frame is number 0 of the hold.
    // Running on any further would shift the counts below.
    for (int i = 0; i < 20000 && below_at < 0; ++i) {
        u.process_frame({0, 0}, {0, 0});
        if (g->envelope() < 0.1f) below_at = i;
    }
    ASSERT_GE(below_at, 0);
    EXPECT_EQ(g->gain(), 1.0f);
    for (int i = 1; i < 480; ++i) {
        u.process_frame({0, 0}, {0, 0});
        ASSERT_EQ(g->gain(), 1.0f) << "frame " << i << " of the hold";
    }
    u.process_frame({0, 0}, {0, 0});
    EXPECT_LT(g->gain(), 1.0f);  // frame 480: closing with the release coefficient
    // One release step from 1 toward a closed gain of 0 leaves exactly the coefficient, since it
    // is the share of the old value that is kept.
    EXPECT_NEAR(g->gain(), vr::ms_to_coef(100.0, kSr), 1e-6f);
}

TEST(GateFx, RangeAndThresholdCases) {
    struct Case {
        const char* name;
        // An initializer_list only refers to its values. They live as long as the table because it
        // is initialised in place; Case objects copied out of a temporary would be left with
        // dangling lists.
        std::initializer_list<std::pair<std::string_view, float>> values;
        float expected_closed_gain;
    };
    // A threshold of -96 dB or lower becomes linear 0. The silent key gives an envelope of 0,
    // which is not below 0, so the last case never closes.
    const Case cases[] = {
        {"range -96 closes to silence", {{"range", -96}, {"release", 1}}, 0.0f},
        {"range -20 closes to 0.1", {{"range", -20}, {"release", 1}}, 0.1f},
        {"threshold -100 is -96, open threshold 0: stays open",
         {{"threshold", -100}, {"release", 1}},
         1.0f},
    };
    for (const auto& c : cases) {
        auto u = settled_unit(FxKindId::Gate, c.values);
        for (int i = 0; i < 200; ++i)
            u.process_frame({0.5f, 0.5f}, {0.5f, 0.5f});
        Frame2 out{};
        // The signal stays at 0.001 while the key is silent, so the gate closes but its gain can
        // still be read from the output: range -20 must give 0.001 * 0.1 = 0.0001.
        for (int i = 0; i < 48000; ++i)
            out = u.process_frame({0.001f, 0.001f}, {0, 0});
        EXPECT_NEAR(u.as<vr::GateFx>()->gain(), c.expected_closed_gain, 1e-6f) << c.name;
        EXPECT_NEAR(out[0], 0.001f * c.expected_closed_gain, 1e-8f) << c.name;
        EXPECT_NEAR(u.take_block_meter(), c.expected_closed_gain, 1e-6f) << c.name;
    }
    // Through a frame parameter the threshold never goes above 0 dB.
    auto u = settled_unit(FxKindId::Gate, {});
    // Parameter 0 is the threshold. 12 dB would be 3.98 in linear terms; held to 0 dB it is 1.0, a
    // level that full-scale input still reaches.
    u.set_frame_param(0, 12.0f);
    for (int i = 0; i < 100; ++i)
        u.process_frame({1.0f, 1.0f}, {1.0f, 1.0f});
    EXPECT_EQ(u.as<vr::GateFx>()->gain(), 1.0f);
}

TEST(GateFx, ResetReopens) {
    auto u = settled_unit(FxKindId::Gate, {{"release", 1}, {"hold", 0}});
    for (int i = 0; i < 5000; ++i)
        u.process_frame({0, 0}, {0, 0});
    EXPECT_EQ(u.as<vr::GateFx>()->gain(), 0.0f);
    // Reset must also clear the meter; otherwise the next block would report the closed gain of 0
    // for a gate that is open again.
    u.reset();
    EXPECT_EQ(u.as<vr::GateFx>()->gain(), 1.0f);
    EXPECT_EQ(u.take_block_meter(), 1.0f);
}

TEST(TruePeak, BranchesHaveUnityDcGainAndCatchInterSamplePeaks) {
    // Each branch is a filter for one position between samples. If its coefficients did not sum to
    // 1, a steady level would read too high or too low at that position.
    for (const auto& b : vr::TruePeakDetector::branches()) {
        double sum = 0;
        for (float c : b)
            sum += c;
        EXPECT_NEAR(sum, 1.0, 1e-6);
    }
    vr::TruePeakDetector dc;
    float p = 0;
    // 24 frames push the initial silence out of the filter history. The result is the larger
    // magnitude of the two sides, 0.5 and not 0.25.
    for (int i = 0; i < 24; ++i)
        p = dc.process_frame({0.5f, -0.25f});
    EXPECT_NEAR(p, 0.5f, 1e-5f);
    // A quarter-rate sine sampled 45 degrees off its crests: samples at 0.707, true peak 1.
    vr::TruePeakDetector tp;
    float best = 0, sample_max = 0;
    for (int n = 0; n < 200; ++n) {
        const float x =
            static_cast<float>(std::sin(std::numbers::pi / 2 * n + std::numbers::pi / 4));
        best = std::max(best, tp.process_frame({x, x}));
        sample_max = std::max(sample_max, std::fabs(x));
    }
    EXPECT_NEAR(sample_max, 0.7071f, 1e-3f);
    EXPECT_GT(best, 0.95f);
    EXPECT_LT(best, 1.05f);
}

TEST(Limiter, ImpulseComesOut96FramesLaterScaledDown) {
    auto u = settled_unit(FxKindId::Limiter, {});
    EXPECT_EQ(u.latency_frames(), 96u);
    const float ceiling = vr::db_to_gain(-1.0f);
    // The reported latency must match the real delay, because compensation relies on it. Gain is
    // already reduced when the impulse leaves at frame 96, so it comes out at or under 0.891 (-1
    // dB), and equal on both sides since they share one gain.
    const auto out = run(u, impulse(400));
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i == 96) continue;
        ASSERT_EQ(out[i][0], 0.0f) << i;
        ASSERT_EQ(out[i][1], 0.0f) << i;
    }
    EXPECT_GT(out[96][0], 0.5f);
    EXPECT_LE(out[96][0], ceiling);
    EXPECT_EQ(out[96][0], out[96][1]);
}

TEST(Limiter, BelowTheCeilingIsAnExactDelay) {
    struct Case {
        const char* name;
        std::vector<Frame2> in;
    };
    std::vector<Frame2> sine(5000);
    for (std::size_t n = 0; n < sine.size(); ++n) {
        const float x = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * n / kSr));
        sine[n] = {x, -x};
    }
    const Case cases[] = {{"constant", constant(5000, 0.5f, -0.3f)}, {"sine at -6 dB", sine}};
    for (const auto& c : cases) {
        auto u = settled_unit(FxKindId::Limiter, {});
        const auto out = run(u, c.in);
        for (std::size_t n = 0; n < out.size(); ++n) {
            // Exact equality holds only if the gain is exactly 1 throughout; a gain a single float
            // lower would already change samples.
            const Frame2 expected = n < 96 ? Frame2{0, 0} : c.in[n - 96];
            ASSERT_EQ(out[n], expected) << c.name << " frame " << n;
        }
        u.load_block_targets(*params_for(FxKindId::Limiter, {}), 0, 0.0f);
        EXPECT_EQ(u.take_block_meter(), 1.0f) << c.name;
    }
}

TEST(Limiter, HoldsTheCeilingOnLoudMaterialAndReports) {
    auto u = settled_unit(FxKindId::Limiter, {{"ceiling", -6}});
    u.as<vr::LimiterFx>()->measure_output_peak(true);
    const float ceiling = vr::db_to_gain(-6.0f);
    vr::TruePeakDetector check;
    float worst = 0;
    const auto in = noise(20000, 2.0f);
    for (std::size_t n = 0; n < in.size(); ++n) {
        const auto y = u.process_frame(in[n], in[n]);
        // The first 200 frames are left out of the measurement: 96 of them are the silent latency,
        // the rest lets the gain settle on the loud input.
        if (n > 200) worst = std::max(worst, std::max(std::fabs(y[0]), std::fabs(y[1])));
    }
    EXPECT_LE(worst, ceiling * 1.001f);
    const auto& lim = u.as<vr::LimiterFx>()->limiter();
    EXPECT_GT(lim.input_peak(), 1.5f);
    EXPECT_LE(lim.output_peak(), ceiling * 1.1f);
    u.load_block_targets(*params_for(FxKindId::Limiter, {{"ceiling", -6}}), 0, 0.0f);
    // Peaks above 1.5 against a ceiling of 0.501 need a gain of 0.33 or less, so the block's meter
    // must be below 0.5.
    const float meter = u.take_block_meter();
    EXPECT_LT(meter, 0.5f);
    EXPECT_EQ(u.take_block_meter(), 1.0f);
    EXPECT_EQ(lim.input_peak(), 0.0f);  // cleared with the block
}

TEST(Limiter, ResetReturnsToUnityAtOnce) {
    vr::Limiter lim;
    // Peaks near 4 against a ceiling of 0.5 call for a gain of about 0.125.
    for (const auto& f : noise(5000, 4.0f))
        lim.process_frame(f, 0.5f, 0.9999f);
    EXPECT_LT(lim.min_gain(), 0.2f);
    lim.reset();
    EXPECT_EQ(lim.min_gain(), 1.0f);
    // At a release coefficient of 0.9999 some 97 percent of any leftover reduction would remain
    // after 300 frames, so exact output proves the gain was reset. The 96 leading zeros prove that
    // the delay line was emptied too.
    const auto quiet = noise(300, 0.1f, 5);
    for (std::size_t n = 0; n < quiet.size(); ++n) {
        const auto y = lim.process_frame(quiet[n], 0.5f, 0.9999f);
        const Frame2 expected = n < 96 ? Frame2{0, 0} : quiet[n - 96];
        ASSERT_EQ(y, expected) << n;  // no release tail
    }
}

// Delay, reverb, chorus and the compensation delay line.
#include <gtest/gtest.h>

#include <cmath>

#include "effects_test_util.hpp"
#include "velkor/render/alloc_guard.hpp"

using namespace fxtest;
using vr::FxKindId;

// Conversion is clamp, then ms * rate / 1000 with the fraction dropped. 375 ms at 44100 Hz is
// 16537.5 and must give 16537, so rounding to nearest would fail here.
TEST(DelayTime, MillisecondsToFramesFollowTheKeyRange) {
    struct Case {
        float ms;
        std::uint32_t sr, frames;
    };
    // 5000 ms meets the upper clamp of 2000 ms, hence 96000 frames again. 1 ms at 800 Hz is only
    // 0.8 of a frame and is raised to 1, so the result never becomes a zero-length tap.
    const Case cases[] = {
        {0.5f, 48000, 48},  // below the 1 ms minimum: clamped, not 24 frames
        {0.0f, 48000, 48},      {1.0f, 48000, 48},       {100.0f, 48000, 4800},
        {375.0f, 48000, 18000}, {2000.0f, 48000, 96000}, {5000.0f, 48000, 96000},
        {1.0f, 800, 1},         {375.0f, 44100, 16537},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vr::DelayFx::time_to_frames(c.ms, c.sr), c.frames) << c.ms << " ms";
    // The same through a frame parameter.
    auto u = settled_unit(FxKindId::Delay, {});
    u.set_frame_param(0, 0.5f);
    EXPECT_EQ(u.as<vr::DelayFx>()->delay_target(), 48u);
}

TEST(DelayBus, LengthsAndTapLimits) {
    // The arguments are sample rate, starting delay and crossfade frames. The line holds two
    // seconds, 2 * 48000 = 96000, and the request for 200000 is cut to the longest tap, one frame
    // less than the line.
    vr::DelayBus bus(48000, 200000, 240);
    EXPECT_EQ(bus.length(), 96000u);
    EXPECT_EQ(bus.current_delay(), 95999u);
    EXPECT_EQ(vr::DelayBus(48000, 0, 240).current_delay(), 1u);
    // Two seconds at 8 Hz: 2 * 8 = 16 frames.
    EXPECT_EQ(vr::DelayBus(8, 5, 240).length(), 16u);
    // A delay of 0 passed per frame is raised to 1 just as in the constructor. current_delay()
    // names the new tap at once, even though its crossfade has only begun.
    bus.process_frame({0, 0}, 0, 0.3f, 0.3f);
    EXPECT_EQ(bus.current_delay(), 1u);
}

// An impulse on the left only: each trip round the loop changes side and multiplies by the
// feedback, giving 1, 0.5 and 0.25 at multiples of 4800. The fourth echo would come at 19200,
// beyond the 15000 frames rendered.
TEST(DelayBus, PingPongImpulseLevels) {
    vr::DelayBus bus(48000, 4800, 240);
    bus.reset(4800, 0.5f, 0.0f);  // feedback 0.5, tone 0, settled
    std::vector<Frame2> out;
    for (int n = 0; n < 15000; ++n)
        out.push_back(bus.process_frame(n == 0 ? Frame2{1, 0} : Frame2{0, 0}, 4800, 0.5f, 0));
    const struct {
        int frame, side;
        float level;
    } echoes[] = {{4800, 0, 1.0f}, {9600, 1, 0.5f}, {14400, 0, 0.25f}};
    // Exact comparison works because 0.5 and 0.25 are powers of two, so the products carry no
    // rounding.
    for (const auto& e : echoes)
        EXPECT_EQ(out[e.frame][e.side], e.level) << e.frame;
    for (int n = 0; n < 15000; ++n) {
        if (n == 4800 || n == 9600 || n == 14400) continue;
        ASSERT_EQ(out[n], (Frame2{0, 0})) << n;
    }
    // The loop above skips echo frames as a whole, so the silent opposite side needs its own
    // check.
    EXPECT_EQ(out[4800][1], 0.0f);
    EXPECT_EQ(out[9600][0], 0.0f);
}

TEST(DelayBus, TimeChangesCrossfadeTheTaps) {
    vr::DelayBus bus(48000, 1000, 240);
    for (int i = 0; i < 10; ++i)
        bus.process_frame({0, 0}, 1000, 0.3f, 0.3f);
    bus.process_frame({0, 0}, 2000, 0.3f, 0.3f);
    EXPECT_EQ(bus.current_delay(), 2000u);
    EXPECT_EQ(bus.previous_delay(), 1000u);
    // With the frame that made the change this is 101 of 240 frames, a crossfade position of about
    // 0.42.
    for (int i = 0; i < 100; ++i)
        bus.process_frame({0, 0}, 2000, 0.3f, 0.3f);
    // Under half way: a second change keeps the oldest tap as the fade source.
    bus.process_frame({0, 0}, 3000, 0.3f, 0.3f);
    EXPECT_EQ(bus.previous_delay(), 1000u);
    EXPECT_EQ(bus.current_delay(), 3000u);
    // The count starts at 1 because the frame that asked for 3000 already advanced the fade.
    // Reaching 240 shows that the second change restarted the fade from zero; carrying on from
    // 0.42 would have ended after about 139 frames.
    int frames = 1;
    while (bus.crossfade() < 1.0f && frames < 1000) {
        bus.process_frame({0, 0}, 3000, 0.3f, 0.3f);
        ++frames;
    }
    EXPECT_EQ(frames, 240);
    // Past half way the current tap becomes the source.
    for (int i = 0; i < 150; ++i)
        bus.process_frame({0, 0}, 4000, 0.3f, 0.3f);
    // 150 of 240 frames is 0.625, past the half-way point, so 4000 and not 3000 is now the louder
    // tap and becomes the source.
    bus.process_frame({0, 0}, 5000, 0.3f, 0.3f);
    EXPECT_EQ(bus.previous_delay(), 4000u);
}

TEST(DelayBus, CrossfadeBlendsOldAndNewEchoes) {
    // A steady tone through a 100-frame tap, then the tap moves: the output
    // glides between the two taps instead of jumping.
    vr::DelayBus bus(48000, 100, 240);
    // With feedback and tone at 0 the output is purely the delayed ramp, so its value tells
    // directly which delay is in effect.
    bus.reset(100, 0.0f, 0.0f);
    std::vector<float> y;
    for (int n = 0; n < 2000; ++n) {
        const float x = static_cast<float>(n) * 1e-3f;  // ramp input: output = ramp delayed
        y.push_back(bus.process_frame({x, x}, n < 1000 ? 100 : 300, 0.0f, 0.0f)[0]);
    }
    // Moving from 100 to 300 frames lowers the output by 200 * 0.001 = 0.2. Spread over 240 frames
    // that is about 0.0008 per frame against the ramp's own 0.001, well inside the limit.
    float max_step = 0;
    for (int n = 1001; n < 2000; ++n)
        max_step = std::max(max_step, std::fabs(y[n] - y[n - 1]));
    EXPECT_LT(max_step, 0.002f);  // the plain ramp moves 0.001 per frame; a jump would be 0.2
    EXPECT_NEAR(y[1999], 1.999f - 0.3f, 1e-4f);
}

TEST(DelayFx, HighFeedbackDecaysToExactZeros) {
    auto u = settled_unit(FxKindId::Delay,
                          {{"time", 1}, {"feedback", 0.95f}, {"tone", 0.99f}, {"mix", 1}});
    // For input within 1 and feedback 0.95 the repeats sum to at most 1 / (1 - 0.95) = 20, which
    // is where the bound comes from.
    for (const auto& f : noise(2000, 1.0f)) {
        const auto y = u.process_frame(f, f);
        ASSERT_TRUE(std::isfinite(y[0]) && std::fabs(y[0]) < 20.0f);
    }
    Frame2 last{};
    // A 1 ms tap is 48 frames, so this is over 8000 trips round the loop. Repeated multiplication
    // by 0.95 alone would stall at the smallest floats, which round back to themselves; exact zero
    // needs tiny values to be flushed.
    for (int n = 0; n < 400000; ++n) {
        last = u.process_frame({0, 0}, {0, 0});
        ASSERT_TRUE(std::isfinite(last[0]) && std::isfinite(last[1]));
    }
    EXPECT_EQ(last, (Frame2{0, 0}));
}

TEST(DelayFx, MixAndResetInPlace) {
    // 10 ms is 480 frames. Further echoes follow at 960 and 1440, so one is still waiting in the
    // line when the 1000-frame run ends and the reset has something to clear.
    auto u = settled_unit(FxKindId::Delay, {{"time", 10}, {"feedback", 0.5f}, {"mix", 0.5f}});
    const auto out = run(u, impulse(1000, {1, 1}));
    EXPECT_EQ(out[0][0], 0.5f);    // dry half
    EXPECT_EQ(out[480][0], 0.5f);  // first echo, wet half
    EXPECT_EQ(out[481][0], 0.0f);
    // Reset on the audio thread: silences the lines without allocating.
    const auto before = vr::thread_alloc_violations();
    {
        // The scope covers the reset alone, and the counter is compared with its earlier value, so
        // violations counted before this point do not matter.
        vr::AudioThreadScope scope;
        u.reset();
    }
    EXPECT_EQ(vr::thread_alloc_violations(), before);
    for (int n = 0; n < 2000; ++n)
        ASSERT_EQ(u.process_frame({0, 0}, {0, 0}), (Frame2{0, 0}));
}

TEST(ReverbBus, LineLengthsBySampleRate) {
    struct Case {
        std::uint32_t sr;
        std::uint32_t combs[4], allpasses[2];
    };
    const Case cases[] = {
        {48000, {1425, 1780, 1972, 2097}, {240, 81}},
        {44100, {1309, 1636, 1812, 1927}, {220, 74}},
    };
    // Lengths are derived for each rate separately, not rescaled from the 48 kHz set: 1780 * 44100
    // / 48000 is 1635.4, yet 1636 is expected. The right side adds 23 frames to combs and 7 to
    // all-passes, unscaled at both rates.
    for (const auto& c : cases) {
        vr::ReverbBus bus(c.sr, 240);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(bus.comb_length(0, i), c.combs[i]) << c.sr;
            EXPECT_EQ(bus.comb_length(1, i), c.combs[i] + 23) << c.sr;
        }
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(bus.allpass_length(0, i), c.allpasses[i]) << c.sr;
            EXPECT_EQ(bus.allpass_length(1, i), c.allpasses[i] + 7) << c.sr;
        }
    }
}

TEST(ReverbFx, FirstReflectionArrivesAtTheShortestCombAtAQuarter) {
    auto u = settled_unit(FxKindId::Reverb, {{"mix", 1}});
    // 1500 frames end before the second left comb at 1780, so only the shortest comb on each side
    // can sound. Mix 1 removes the dry impulse, which would otherwise appear at frame 0.
    const auto out = run(u, impulse(1500, {1, 1}));
    for (int n = 0; n < 1425; ++n)
        ASSERT_EQ(out[n], (Frame2{0, 0})) << n;
    EXPECT_EQ(out[1425][0], 0.25f);  // left: comb 1425 read back at 1/4, through both all-passes
    EXPECT_EQ(out[1425][1], 0.0f);   // right combs are 23 frames longer
    EXPECT_EQ(out[1448][1], 0.25f);
}

TEST(ReverbFx, TailDecaysAndResetSilencesInPlace) {
    auto u = settled_unit(FxKindId::Reverb, {{"mix", 1}, {"size", 0.98f}, {"damping", 0}});
    for (const auto& f : noise(4800, 1.0f))
        u.process_frame(f, f);
    Frame2 y{};
    for (int n = 0; n < 48000; ++n)
        y = u.process_frame({0, 0}, {0, 0});
    EXPECT_NE(y, (Frame2{0, 0}));  // size 0.98 still rings after a second
    EXPECT_TRUE(std::isfinite(y[0]));
    const auto before = vr::thread_alloc_violations();
    {
        vr::AudioThreadScope scope;
        u.reset();
    }
    EXPECT_EQ(vr::thread_alloc_violations(), before);
    // The longest comb is 2097 + 23 = 2120 frames, so 5000 frames read every line out completely
    // and would reveal anything the reset left behind.
    for (int n = 0; n < 5000; ++n)
        ASSERT_EQ(u.process_frame({0, 0}, {0, 0}), (Frame2{0, 0}));
}

// The line is 60 ms long, 2880 frames at 48 kHz. At 800 Hz that would be 48 frames, and the
// minimum of 64 applies.
TEST(ChorusFx, LineLengths) {
    EXPECT_EQ(vr::ChorusFx(800, 240).length(), 64u);
    EXPECT_EQ(vr::ChorusFx(48000, 240).length(), 2880u);
}

TEST(ChorusFx, ModulationCases) {
    // A ramp input makes the interpolated read equal to the read position, so
    // each side's delay is (frame - output / k).
    const float k = 1e-3f;
    const float centre = 480.0f;  // 10 ms at 48 kHz
    struct Case {
        const char* name;
        float depth, spread;
    };
    const Case cases[] = {{"depth 0: fixed 10 ms", 0, 0.25f},
                          {"spread 0: same on both sides", 3, 0},
                          {"spread 0.5: opposite phases", 3, 0.5f}};
    for (const auto& c : cases) {
        auto u = settled_unit(FxKindId::Chorus,
                              {{"depth", c.depth}, {"spread", c.spread}, {"mix", 1}, {"rate", 20}});
        float max_mod = 0;
        for (int n = 0; n < 6000; ++n) {
            const float x = static_cast<float>(n) * k;
            const auto y = u.process_frame({x, x}, {x, x});
            // The longest read reaches back 480 + 144 = 624 frames; before that the line still
            // returns the silence from before the ramp. The 5000 frames left span two full cycles
            // at 20 Hz (2400 frames each), so the extremes are visited.
            if (n < 1000) continue;
            const float dl = static_cast<float>(n) - y[0] / k;
            const float dr = static_cast<float>(n) - y[1] / k;
            max_mod = std::max(max_mod, std::fabs(dl - centre));
            if (c.depth == 0) {
                ASSERT_NEAR(dl, centre, 0.05f) << c.name << n;
                ASSERT_NEAR(dr, centre, 0.05f) << c.name << n;
            } else if (c.spread == 0) {
                ASSERT_EQ(y[0], y[1]) << c.name << n;
            } else {
                // Half a cycle apart, one side's delay rises by what the other's falls, so the two
                // deviations cancel.
                ASSERT_NEAR((dl - centre) + (dr - centre), 0.0f, 0.1f) << c.name << n;
            }
        }
        if (c.depth > 0) {
            EXPECT_NEAR(max_mod, 144.0f, 1.0f) << c.name;  // 3 ms = 144 frames
        }
    }
}

TEST(CompDelay, LagsByExactlyNFrames) {
    vr::CompDelay d(5);
    vr::CompDelay none(0);
    for (int n = 0; n < 20; ++n) {
        // Input counts from 1 so that the first real frame differs from the initial silence: at n
        // = 5 the output must be 1, the input of n = 0. Opposite signs would show swapped
        // channels.
        const Frame2 x{static_cast<float>(n + 1), -static_cast<float>(n + 1)};
        const Frame2 expected =
            n < 5 ? Frame2{0, 0} : Frame2{static_cast<float>(n - 4), -static_cast<float>(n - 4)};
        EXPECT_EQ(d.process(x), expected) << n;
        EXPECT_EQ(none.process(x), x);
    }
}

#include "velkor/render/loudness.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "io_test_util.hpp"
#include "velkor/media/loudness.hpp"

namespace vr = velkor::render;
using namespace iotest;

TEST(IntegratedLufs, SilenceIsMinusInfinityAndASineAgreesWithTheMediaMeter) {
    EXPECT_EQ(vr::integrated_lufs(std::vector<Frame2>(48000), 48000),
              -std::numeric_limits<float>::infinity());
    EXPECT_EQ(vr::integrated_lufs({}, 48000), -std::numeric_limits<float>::infinity());
    const auto s = sine(2 * 48000, 1000.0, 0.25, 48000);
    const auto m = velkor::media::measure_loudness(s, 48000);
    ASSERT_TRUE(m);
    EXPECT_NEAR(vr::integrated_lufs(s, 48000), m->integrated_lufs, 1e-4);
}

// Frames measured as a render writes them, on another thread, a block at a
// time: the follower's figure is integrated_lufs of the finished frames, bit
// for bit, for any block size, rate and signal (gated quiet parts included).
TEST(LoudnessFollower, GivesTheWholeBuffersFigureWhileItIsWritten) {
    struct Case {
        const char* name;
        std::vector<Frame2> frames;
        std::uint32_t rate;
    };
    auto varied = [](std::size_t n, std::uint32_t rate) {
        std::vector<Frame2> f = sine(n, 440.0, 0.5, rate);
        std::uint32_t x = 12345;
        for (std::size_t i = 0; i < n; ++i) {
            x = x * 1664525u + 1013904223u;
            const float noise = static_cast<float>(x >> 8) / 16777216.0f - 0.5f;
            // A loud second, a very quiet one (gated away), and so on.
            const float level = (i / rate) % 2 == 0 ? 1.0f : 0.001f;
            f[i] = {level * (f[i][0] + 0.2f * noise), level * 0.7f * f[i][1]};
        }
        return f;
    };
    const std::vector<Case> cases = {
        {"silence", std::vector<Frame2>(96000), 48000},
        {"under one gating block", sine(14400, 1000.0, 0.25, 48000), 48000},
        {"loud and quiet seconds", varied(48000 * 7 + 123, 48000), 48000},
        {"at 44.1 kHz", varied(44100 * 3, 44100), 44100},
        {"no frames", {}, 48000},
        {"no rate", sine(4800, 1000.0, 0.25, 48000), 0},
    };
    for (const Case& c : cases) {
        const float whole = vr::integrated_lufs(c.frames, c.rate);
        for (std::size_t block : {1u, 512u, 48001u, 1u << 30}) {
            SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(block));
            std::vector<Frame2> out(c.frames.size(), Frame2{9.0f, 9.0f});
            vr::LoudnessFollower follower(out, c.rate);
            std::thread writer([&] {
                for (std::size_t at = 0; at < out.size(); at += block) {
                    const std::size_t end = std::min(out.size(), at + block);
                    std::copy(c.frames.begin() + static_cast<std::ptrdiff_t>(at),
                              c.frames.begin() + static_cast<std::ptrdiff_t>(end),
                              out.begin() + static_cast<std::ptrdiff_t>(at));
                    follower.advance(end);
                }
            });
            writer.join();
            const float got = follower.result();
            EXPECT_EQ(std::memcmp(&got, &whole, sizeof got), 0) << got << " against " << whole;
        }
    }
}

// A render that fails before its end drops its follower with frames still
// to come: the follower's thread ends without them.
TEST(LoudnessFollower, IsDroppedBeforeItsFramesAreFinal) {
    const auto s = sine(96000, 1000.0, 0.25, 48000);
    for (std::uint64_t ready : {0u, 1000u, 95999u}) {
        vr::LoudnessFollower follower(s, 48000);
        follower.advance(ready);
    }
}

namespace {

// Feeds `frames` frames of a sine before the meter starts, closes the
// channel, and stops the meter once it has read them all.
std::pair<std::uint64_t, vr::MeterSnapshot> meter_after(std::size_t frames) {
    auto meters = std::make_shared<vr::MeterBank>(1);
    auto q = std::make_shared<vr::LoudnessQueue>(frames + 1);
    for (const auto& f : sine(frames, 1000.0, 0.5, 48000))
        EXPECT_TRUE(q->try_enqueue(f));
    auto meter = vr::LoudnessMeter::spawn(48000, std::move(q), meters);
    // Frames waiting are all read before the thread looks at the stop flag.
    meter.stop();
    return {meter.publications(), meters->snapshot(0)};
}

}  // namespace

TEST(LoudnessMeter, PublishesAfterEachTenthOfASecondFed) {
    auto [none, before] = meter_after(4799);
    EXPECT_EQ(none, 0u);
    EXPECT_TRUE(std::isnan(before.integrated_lufs));
    EXPECT_TRUE(std::isnan(before.short_term_lufs));

    auto [one, after] = meter_after(4800);
    EXPECT_EQ(one, 1u);
    // Less than one 400 ms block: nothing to gate yet.
    EXPECT_EQ(after.integrated_lufs, -std::numeric_limits<float>::infinity());

    // Two seconds in batches of 8192 frames: one publication per batch.
    auto [many, two_s] = meter_after(96000);
    EXPECT_EQ(many, 12u);
    const auto ref = velkor::media::measure_loudness(sine(96000, 1000.0, 0.5, 48000), 48000);
    EXPECT_NEAR(two_s.integrated_lufs, ref->integrated_lufs, 0.01);
    EXPECT_TRUE(std::isfinite(two_s.short_term_lufs));
}

TEST(LoudnessMeter, EndsWhenTheChannelClosesAndStopsWithSendersAlive) {
    auto meters = std::make_shared<vr::MeterBank>(1);
    {
        auto q = std::make_shared<vr::LoudnessQueue>(16);
        auto meter = vr::LoudnessMeter::spawn(48000, q, meters);
        // Dropping the meter with a sender still holding the channel and
        // nothing flowing returns.
    }
    auto q = std::make_shared<vr::LoudnessQueue>(16);
    auto meter = vr::LoudnessMeter::spawn(48000, q, meters);
    EXPECT_TRUE(q->try_enqueue({0.0f, 0.0f}));
    q.reset();  // the last sender goes: the thread reads what is left and ends
    meter.stop();
    EXPECT_EQ(meter.publications(), 0u);
    EXPECT_TRUE(std::isnan(meters->snapshot(0).integrated_lufs));
}

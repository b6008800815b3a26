#include "velkor/render/loudness.hpp"

#include <gtest/gtest.h>

#include <cmath>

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

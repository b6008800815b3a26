#include "velkor/media/loudness.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace velkor::media {
namespace {

StereoFrames sine_frames(double left_amp, double right_amp, int rate, double seconds) {
    StereoFrames f(static_cast<std::size_t>(rate * seconds));
    for (std::size_t i = 0; i < f.size(); ++i) {
        const double s = std::sin(2 * std::numbers::pi * 997.0 * double(i) / rate);
        f[i] = {float(left_amp * s), float(right_amp * s)};
    }
    return f;
}

TEST(Loudness, SilenceAndNothingAtAll) {
    for (const StereoFrames& frames : {StereoFrames(48000, StereoFrame{0, 0}), StereoFrames{}}) {
        auto m = measure_loudness(frames, 48000);
        ASSERT_TRUE(m.has_value()) << m.error().message();
        EXPECT_TRUE(std::isinf(m->integrated_lufs) && m->integrated_lufs < 0);
        EXPECT_DOUBLE_EQ(m->true_peak_dbtp, -240.0);
    }
}

TEST(Loudness, FullScaleSine) {
    auto m = measure_loudness(sine_frames(1.0, 1.0, 48000, 3.0), 48000);
    ASSERT_TRUE(m.has_value());
    EXPECT_NEAR(m->true_peak_dbtp, 0.0, 0.1);
    // A 0 dBFS sine measures -3.01 LUFS in one channel; in both, the two powers add to 0 LUFS.
    EXPECT_NEAR(m->integrated_lufs, 0.0, 0.1);
}

TEST(Loudness, OneChannelOnlyGivesThatChannelsPeak) {
    auto m = measure_loudness(sine_frames(0.5, 0.0, 44100, 2.0), 44100);
    ASSERT_TRUE(m.has_value());
    EXPECT_NEAR(m->true_peak_dbtp, 20.0 * std::log10(0.5), 0.1);
}

// The integrated value alone is the one the full measurement gives, to the bit.
TEST(Loudness, IntegratedAloneIsTheFullMeasurementsValue) {
    StereoFrames frames = sine_frames(0.3, 0.7, 48000, 4.0);
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i][0] *= float(0.5 + 0.5 * std::sin(double(i) * 1e-4));
    for (const StereoFrames& f : {frames, StereoFrames(48000, StereoFrame{0, 0}), StereoFrames{}}) {
        auto full = measure_loudness(f, 48000);
        auto alone = measure_integrated_loudness(f, 48000);
        ASSERT_TRUE(full.has_value());
        ASSERT_TRUE(alone.has_value());
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*alone),
                  std::bit_cast<std::uint64_t>(full->integrated_lufs));
    }
    auto refused = measure_integrated_loudness(frames, 0);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "loudness error: cannot create a stereo meter at 0 Hz");
}

TEST(Loudness, PeakConversion) {
    EXPECT_DOUBLE_EQ(peak_to_db(1.0), 0.0);
    EXPECT_NEAR(peak_to_db(0.5), -6.0206, 1e-4);
    EXPECT_DOUBLE_EQ(peak_to_db(0.0), -240.0);
    EXPECT_DOUBLE_EQ(peak_to_db(1e-13), -240.0);
    EXPECT_NEAR(peak_to_db(2.0), 6.0206, 1e-4);
}

TEST(Loudness, MeterFailureIsALoudnessError) {
    auto m = measure_loudness(StereoFrames(10, StereoFrame{0.1f, 0.1f}), 0);
    ASSERT_FALSE(m.has_value());
    EXPECT_EQ(m.error().kind(), MediaError::Kind::Loudness);
    EXPECT_EQ(m.error().message(), "loudness error: cannot create a stereo meter at 0 Hz");
}

}  // namespace
}  // namespace velkor::media

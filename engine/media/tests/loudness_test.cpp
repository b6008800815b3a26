#include "velkor/media/loudness.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>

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

// A tone, a noise burst, then silence long enough for the meter's filters to decay into
// denormal values, which the meter clears at the end of each run it filters.
StereoFrames burst_then_silence(int rate) {
    StereoFrames f = sine_frames(0.4, 0.2, rate, 1.3);
    std::uint32_t x = 12345;
    for (int i = 0; i < rate / 2; ++i) {
        x = x * 1664525u + 1013904223u;
        const float v = float(int(x >> 8) - (1 << 23)) / float(1 << 23);
        f.push_back({0.6f * v, -0.3f * v});
    }
    f.resize(f.size() + std::size_t(rate) * 9, StereoFrame{0, 0});
    f.push_back({0.9f, 0.9f});
    f.resize(f.size() + std::size_t(rate) / 3 + 17, StereoFrame{0, 0});
    return f;
}

// Fed piece by piece, however the pieces are cut, the stream's value is the whole buffer's, to
// the bit.
TEST(Loudness, StreamedInPiecesIsTheWholeBuffersValue) {
    struct Case {
        int rate;
        std::size_t piece;
    };
    const Case cases[] = {{48000, 1},    {48000, 7},     {48000, 4799},      {48000, 4800},
                          {48000, 4801}, {48000, 19199}, {48000, 32768},     {44100, 1153},
                          {44100, 4410}, {22050, 333},   {48000, 10'000'000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << " Hz, pieces of " << c.piece);
        const StereoFrames frames = burst_then_silence(c.rate);
        const auto whole = measure_integrated_loudness(frames, c.rate);
        ASSERT_TRUE(whole.has_value());
        auto stream = LoudnessStream::open(static_cast<std::uint32_t>(c.rate));
        ASSERT_TRUE(stream.has_value());
        // Pieces of changing size around the case's own, so that no cut repeats a pattern.
        std::size_t at = 0, turn = 0;
        while (at < frames.size()) {
            const std::size_t n =
                std::min(frames.size() - at, c.piece + (turn++ % 3) * (c.piece / 3));
            ASSERT_TRUE(stream->add(std::span(frames).subspan(at, n)).has_value());
            at += n;
        }
        ASSERT_TRUE(stream->add({}).has_value());
        const auto streamed = stream->finish();
        ASSERT_TRUE(streamed.has_value());
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*streamed), std::bit_cast<std::uint64_t>(*whole));
        EXPECT_FALSE(stream->finish().has_value());
    }
    // Nothing at all, and a rate the meter refuses.
    auto empty = LoudnessStream::open(48000);
    ASSERT_TRUE(empty.has_value());
    const auto none = empty->finish();
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(std::isinf(*none) && *none < 0);
    auto refused = LoudnessStream::open(0);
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

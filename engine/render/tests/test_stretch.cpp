/*
 * Stretches sine tones by known ratios and checks that the length follows the ratio while pitch
 * and level hold. Both stretchers get the same input, so the length table shows where their rules
 * part. The measuring helpers assume 48000 frames per second, as the tone generator does. The
 * cache test hands in a factory that counts its calls, and its steps build on one another: one
 * cache is filled, pruned and emptied in that order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <vector>

#include "velkor/render/stretch.hpp"
#include "velkor/render/warp.hpp"

namespace vr = velkor::render;

namespace {

std::vector<vr::Frame2> sine(std::size_t n, double hz, float amp = 0.5f) {
    std::vector<vr::Frame2> f(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float v = amp * static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / 48000.0));
        f[i] = {v, v};
    }
    return f;
}

// Averages the power of both channels over [from, to) before taking the root. The default end is
// cut to the buffer size; an empty range divides 0 by 0 and gives NaN.
double rms(const std::vector<vr::Frame2>& f, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    to = std::min(to, f.size());
    double s = 0;
    for (std::size_t i = from; i < to; ++i)
        s += (double(f[i][0]) * f[i][0] + double(f[i][1]) * f[i][1]) / 2;
    return std::sqrt(s / double(to - from));
}

// Rising zero crossings per second of the left channel over a middle stretch.
double frequency(const std::vector<vr::Frame2>& f) {
    // One crossing more or less sets the resolution: 72000 frames leave a window of 36000, or 1.33
    // Hz per crossing, and 24000 frames leave 4 Hz, still inside the tests' 5 Hz tolerance.
    const std::size_t from = f.size() / 4, to = 3 * f.size() / 4;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        crossings += f[i - 1][0] < 0 && f[i][0] >= 0;
    return crossings * 48000.0 / double(to - from);
}

}  // namespace

TEST(Stretch, OutputLengthsOfBothStretchers) {
    struct Case {
        std::size_t n;
        double ratio;
        std::size_t wsola, rubberband;
    };
    // Ratios are held to 0.25 to 4, so 10 gives 4000 frames and 0.1 gives 250. Lengths round to
    // the nearest frame, 500.5 going up to 501, but one frame never shrinks to none. NaN keeps the
    // input length. At 4 frames the two differ: WSOLA hands the input back, Rubber Band doubles
    // it.
    const Case cases[] = {
        {1000, 10.0, 4000, 4000},
        {1000, 0.1, 250, 250},
        {1000, 0.0003, 250, 250},
        {1000, 1.5, 1500, 1500},
        {1001, 0.5, 501, 501},
        {1000, 1.00005, 1000, 1000},
        {1000, 1.0001, 1000, 1000},
        {4, 2.0, 4, 8},
        {0, 2.0, 0, 0},
        {1, 0.25, 1, 1},
        {3000, std::nan(""), 3000, 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " x " << c.ratio);
        const auto in = sine(c.n, 440);
        vr::WsolaStretcher w;
        vr::RubberBandStretcher rb(48000);
        EXPECT_EQ(w.stretch(in, c.ratio).size(), c.wsola);
        EXPECT_EQ(rb.stretch(in, c.ratio).size(), c.rubberband);
    }
    EXPECT_EQ(vr::stretched_length(1000, 10), 4000u);
}

TEST(Stretch, NearUnityReturnsTheInputAndJustOffUnityStretches) {
    const auto in = sine(6000, 440);
    vr::RubberBandStretcher rb(48000);
    vr::WsolaStretcher w;
    EXPECT_EQ(rb.stretch(in, 1.00005), in);
    EXPECT_EQ(w.stretch(in, 1.00005), in);
    EXPECT_NE(rb.stretch(in, 1.0001), in);
    const auto tiny = sine(4, 440);
    EXPECT_EQ(w.stretch(tiny, 2.0), tiny);  // fewer than 8 frames
}

TEST(Stretch, WsolaKeepsPitchAndLevel) {
    const auto in = sine(48000, 440);
    const auto out = vr::WsolaStretcher().stretch(in, 1.5);
    ASSERT_EQ(out.size(), 72000u);
    EXPECT_NEAR(rms(out) / rms(in), 1.0, 1e-4);
    EXPECT_NEAR(frequency(out), 440.0, 5.0);
    const auto fast = vr::WsolaStretcher().stretch(in, 0.5);
    ASSERT_EQ(fast.size(), 24000u);
    EXPECT_NEAR(frequency(fast), 440.0, 5.0);
}

TEST(Stretch, RubberBandKeepsPitch) {
    const auto in = sine(48000, 440);
    const auto out = vr::RubberBandStretcher(48000).stretch(in, 1.5);
    ASSERT_EQ(out.size(), 72000u);
    EXPECT_NEAR(frequency(out), 440.0, 5.0);
    // Level is measured away from both ends and only to within 25 %, far looser than the WSOLA
    // check.
    EXPECT_NEAR(rms(out, 10000, 60000) / rms(in), 1.0, 0.25);
}

TEST(Stretch, StretcherChoiceAroundTwo) {
    // 2.0 itself still goes to Rubber Band; the switch comes just above it.
    EXPECT_EQ(vr::make_stretcher(2.0, 48000)->name(), "rubberband");
    EXPECT_EQ(vr::make_stretcher(1.5, 48000)->name(), "rubberband");
    EXPECT_EQ(vr::make_stretcher(2.0001, 48000)->name(), "wsola");
    EXPECT_EQ(vr::make_stretcher(4.0, 48000)->name(), "wsola");
}

TEST(WarpCache, OneStretchPerKeyAndRetainKeys) {
    std::atomic<int> stretches{0};
    std::vector<std::string> names;
    // Runs when the cache has to stretch, so the counter tells hits from misses. Unlike the
    // counter, names is not atomic, so these calls must not overlap.
    vr::WarpCache cache([&](double r, std::uint32_t sr) {
        ++stretches;
        auto s = vr::make_stretcher(r, sr);
        names.emplace_back(s->name());
        return s;
    });
    const auto src = sine(3000, 220);
    const auto k1 = vr::WarpKey::make("aa", 0, 3000, 1.5);
    const auto k2 = vr::WarpKey::make("aa", 0, 3000, 3.0);
    // Start and length match the span passed for this key: skipping 10 of 3000 frames leaves 2990.
    const auto k3 = vr::WarpKey::make("bb", 10, 2990, 1.5);
    auto a = cache.resolve(k1, src, 48000, 1.5);
    auto b = cache.resolve(k1, src, 48000, 1.5);
    EXPECT_EQ(a, b);
    EXPECT_EQ(stretches.load(), 1);
    EXPECT_EQ(a->source, "warp@1.500000");
    EXPECT_EQ(a->frame_count(), 4500u);
    cache.resolve(k2, src, 48000, 3.0);
    cache.resolve(k3, std::span(src).subspan(10), 48000, 1.5);
    EXPECT_EQ(stretches.load(), 3);
    EXPECT_EQ(names, (std::vector<std::string>{"rubberband", "wsola", "rubberband"}));
    EXPECT_EQ(cache.size(), 3u);

    cache.retain_keys({k1, k3});
    EXPECT_EQ(cache.size(), 2u);
    cache.resolve(k1, src, 48000, 1.5);
    EXPECT_EQ(stretches.load(), 3);  // still cached
    cache.retain_keys({});
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(a->frame_count(), 4500u);  // a held buffer outlives its entry

    // The ratio is compared bit for bit.
    EXPECT_FALSE(vr::WarpKey::make("x", 0, 1, 0.0) == vr::WarpKey::make("x", 0, 1, -0.0));
    EXPECT_TRUE(vr::WarpKey::make("x", 0, 1, 1.5) == vr::WarpKey::make("x", 0, 1, 1.5));
}

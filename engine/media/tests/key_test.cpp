/*
 * Tests key estimation from the bottom up, then the Fourier transform on its own. Hand-made chroma
 * vectors go straight to key_from_chroma, so the choice of key is checked without audio; whole
 * signals then go through estimate_key. The transform is compared with a directly summed DFT and
 * with a sine whose peak is known in advance.
 */
#include "velkor/media/key.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "velkor/media/fft.hpp"

namespace velkor::media {
namespace {

// Builds a chroma with 1.0 at the given pitch classes and zero elsewhere. Classes count semitones
// up from C, so {9, 0, 4} is A, C, E. Each must lie in 0 to 11, as the index is not checked.
Chroma with(std::initializer_list<int> classes) {
    Chroma c{};
    for (int p : classes)
        c[static_cast<std::size_t>(p)] = 1.0;
    return c;
}

struct ChromaCase {
    const char* name;
    Chroma chroma;
    const char* tonic;
    bool minor;
    double confidence;
};

class KeyFromChroma : public ::testing::TestWithParam<ChromaCase> {};

TEST_P(KeyFromChroma, PicksTheProfileKey) {
    const auto& c = GetParam();
    const KeyEstimate k = key_from_chroma(c.chroma);
    EXPECT_EQ(k.tonic, c.tonic) << c.name;
    EXPECT_EQ(k.minor, c.minor) << c.name;
    EXPECT_NEAR(k.confidence, c.confidence, 5e-5) << c.name;
}

// The confidences fit (r + 1) / 2, where r is the correlation with the best profile. A lone A has
// r of about 0.6845, giving 0.8422. The flat chroma has no variance, so r is 0 and the result 0.5.
// The last row is the major profile turned to start at D, so r is 1.
INSTANTIATE_TEST_SUITE_P(Cases, KeyFromChroma,
                         ::testing::Values(ChromaCase{"a_only", with({9}), "A", false, 0.8422},
                                           ChromaCase{"c_major_scale", with({0, 2, 4, 5, 7, 9, 11}),
                                                      "C", false, 0.8782},
                                           ChromaCase{"c_e_g", with({0, 4, 7}), "C", false, 0.9169},
                                           ChromaCase{"a_c_e", with({9, 0, 4}), "A", true, 0.9443},
                                           ChromaCase{"flat", Chroma{}, "C", false, 0.5},
                                           ChromaCase{"d_major_profile",
                                                      Chroma{2.29, 2.88, 6.35, 2.23, 3.48, 2.33,
                                                             4.38, 4.09, 2.52, 5.19, 2.39, 3.66},
                                                      "D", false, 1.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Key, PearsonBounds) {
    const std::array<double, 12> p = kMajorProfile;
    std::array<double, 12> inverted{};
    for (std::size_t i = 0; i < 12; ++i)
        inverted[i] = -p[i];
    EXPECT_NEAR(pearson(p, p), 1.0, 1e-12);
    EXPECT_NEAR(pearson(p, inverted), -1.0, 1e-12);
    // Twelve equal values have zero variance, where the plain formula would divide zero by zero;
    // the result must be exactly 0.
    EXPECT_EQ(pearson(p, std::array<double, 12>{}), 0.0);
}

TEST(Key, TooShortOrSilentSignalIsCMajorAtHalfConfidence) {
    // Not silent, so only its length can cause the fallback; the second signal is long enough but
    // all zeros.
    const std::vector<float> short_signal(8191, 0.3f);
    const std::vector<float> silence(20000, 0.0f);
    for (const auto* s : {&short_signal, &silence}) {
        const KeyEstimate k = estimate_key(*s, 48000);
        EXPECT_EQ(k, (KeyEstimate{"C", 0.5, false}));
    }
}

// A, C and E as pure tones. C major shares two of these notes, so the test shows that the A
// decides both tonic and mode.
TEST(Key, AMinorTriadIsAMinor) {
    const int rate = 48000;
    std::vector<float> s(rate * 2);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / rate;
        s[i] = float(0.3 * (std::sin(2 * std::numbers::pi * 220.0 * t) +
                            std::sin(2 * std::numbers::pi * 261.63 * t) +
                            std::sin(2 * std::numbers::pi * 329.63 * t)));
    }
    const KeyEstimate k = estimate_key(s, rate);
    EXPECT_EQ(k.tonic, "A");
    EXPECT_TRUE(k.minor);
    EXPECT_GT(k.confidence, 0.85);
}

// Every bin's magnitude is that bin's own, against a plain DFT of the windowed frame in double:
// sizes whose bin counts end on a group of four and between groups, a frame of tones whose
// neighbouring bins differ by far more than the float transform's error.
TEST(Fft, MagnitudesAreEachBinsOwn) {
    // The bin counts are 5, 8, 33 and 1025: size 14 fills two groups of four exactly, and the
    // others leave one bin over.
    for (const std::size_t n : {std::size_t{8}, std::size_t{14}, std::size_t{64}, std::size_t{2048}}) {
        SCOPED_TRACE(n);
        PlannedFft fft(n);
        std::vector<float> frame(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double t = 2 * std::numbers::pi * double(i) / double(n);
            frame[i] = float(0.7 * std::sin(3 * t) + 0.2 * std::cos(5 * t + 0.3) +
                             0.05 * double((i * 7919) % 13) / 13.0);
        }
        const auto mags = fft.magnitude(frame);
        ASSERT_EQ(mags.size(), n / 2 + 1);
        const auto& w = fft.window();
        for (std::size_t k = 0; k < mags.size(); ++k) {
            double re = 0.0, im = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
                const double x = double(frame[i] * w[i]);
                // Reducing k * i modulo n before scaling keeps the angle within one turn, so the
                // sine and cosine lose no accuracy at high bins.
                const double a = 2 * std::numbers::pi * double(k * i % n) / double(n);
                re += x * std::cos(a);
                im -= x * std::sin(a);
            }
            // Magnitudes are not divided by n, so the tolerance grows with it: 8e-5 at size 8,
            // about 0.02 at 2048.
            EXPECT_NEAR(mags[k], std::hypot(re, im), 1e-5 * double(n)) << "bin " << k;
        }
    }
}

TEST(Fft, WindowAndSizes) {
    PlannedFft one(1);
    // The Hann formula gives 0 for a single point, which would wipe out the sample, so size 1 has
    // a window of 1.
    EXPECT_EQ(one.window(), std::vector<float>{1.0f});
    const auto w = hann_window(4);
    // Dividing by n - 1 would give 0, 0.75, 0.75, 0 instead.
    EXPECT_EQ(w, (std::vector<float>{0.0f, 0.5f, 1.0f, 0.5f}));  // periodic: divided by n

    PlannedFft fft(8192);
    std::vector<float> frame(8192);
    // Exactly 100 cycles fit in the frame, so the peak falls on bin 100 and not between two bins.
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = float(std::sin(2 * std::numbers::pi * 100.0 * double(i) / 8192.0));
    const auto mags = fft.magnitude(frame);
    ASSERT_EQ(mags.size(), 4097u);
    const auto peak = std::max_element(mags.begin(), mags.end()) - mags.begin();
    EXPECT_EQ(peak, 100);
    // Unnormalised: a unit sine under a Hann window peaks at n / 4.
    EXPECT_NEAR(mags[100], 8192.0 / 4.0, 1.0);
    // The buffer is reused: the same frame gives the same spectrum again.
    EXPECT_EQ(fft.magnitude(frame), mags);
    // A frame of the wrong length gives an empty result.
    EXPECT_TRUE(fft.magnitude(std::vector<float>(100)).empty());
}

}  // namespace
}  // namespace velkor::media

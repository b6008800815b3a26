/*
 * Estimates the musical key of a run of samples. key_chroma adds up spectrum magnitudes by pitch
 * class over overlapping frames, and key_from_chroma correlates that sum with major and minor
 * profiles turned to each of the twelve tonics. The best match gives the tonic, the mode and a
 * score from 0 to 1.
 */
#include "velkor/media/key.hpp"

#include <algorithm>
#include <cmath>

#include "velkor/media/fft.hpp"

namespace velkor::media {
namespace {

constexpr std::size_t kKeyFrame = 8192;
// Half a frame, so neighbouring frames overlap by half.
constexpr std::size_t kKeyHop = 4096;
constexpr float kLowHz = 80.0f;
constexpr float kHighHz = 4000.0f;
constexpr const char* kTonics[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                     "F#", "G",  "G#", "A",  "A#", "B"};

// Moves the profile's first entry to the tonic: for tonic 9, out[9] is profile[0]. Adding 12 keeps
// the unsigned subtraction from wrapping.
std::array<double, 12> rotated(const std::array<double, 12>& profile, std::size_t tonic) {
    std::array<double, 12> out{};
    for (std::size_t p = 0; p < 12; ++p)
        out[p] = profile[(p + 12 - tonic) % 12];
    return out;
}

}  // namespace

double pearson(const std::array<double, 12>& a, const std::array<double, 12>& b) {
    double ma = 0.0, mb = 0.0;
    for (std::size_t i = 0; i < 12; ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= 12.0;
    mb /= 12.0;
    double saa = 0.0, sbb = 0.0, sab = 0.0;
    for (std::size_t i = 0; i < 12; ++i) {
        const double da = a[i] - ma, db = b[i] - mb;
        saa += da * da;
        sbb += db * db;
        sab += da * db;
    }
    // A flat list has no variance to divide by, so it correlates as 0. The negated tests also
    // catch NaN.
    if (!(saa > 0.0) || !(sbb > 0.0)) return 0.0;
    return sab / (std::sqrt(saa) * std::sqrt(sbb));
}

// Fewer than 8192 samples give an all-zero chroma, and a tail too short for a whole frame is not
// read.
Chroma key_chroma(std::span<const float> samples, std::uint32_t sample_rate) {
    Chroma chroma{};
    if (samples.size() < kKeyFrame) return chroma;
    PlannedFft fft(kKeyFrame);
    const float bin_hz = static_cast<float>(sample_rate) / static_cast<float>(kKeyFrame);
    // Pitch class of every bin is fixed by the rate; work it out once (-1: outside the band).
    std::vector<int> pitch_class(kKeyFrame / 2 + 1, -1);
    for (std::size_t k = 0; k < pitch_class.size(); ++k) {
        const float f = bin_hz * static_cast<float>(k);
        // Bin 0 is dropped here too, so log2 below never sees zero.
        if (f < kLowHz || f > kHighHz) continue;
        // At 44100 Hz, bin 82 lies near 441.4 Hz, which gives about 69.06, rounds to 69 and falls
        // in class 9, "A".
        const double midi = 12.0 * std::log2(double(f) / 440.0) + 69.0;
        const auto note = static_cast<long long>(std::round(midi));
        pitch_class[k] = static_cast<int>(((note % 12) + 12) % 12);
    }
    for (std::size_t start = 0; start + kKeyFrame <= samples.size(); start += kKeyHop) {
        const auto mags = fft.magnitude(samples.subspan(start, kKeyFrame));
        for (std::size_t k = 0; k < mags.size(); ++k)
            if (pitch_class[k] >= 0) chroma[static_cast<std::size_t>(pitch_class[k])] += mags[k];
    }
    return chroma;
}

// Tries 24 keys. The strict comparison leaves a tie with the earlier one: lower tonic first, major
// before minor. `first` lets a negative correlation stand as the initial best. An all-zero chroma
// correlates as 0 everywhere and so yields C major at 0.5.
KeyEstimate key_from_chroma(const Chroma& chroma) {
    double best = 0.0;
    std::size_t best_tonic = 0;
    bool best_minor = false;
    bool first = true;
    for (std::size_t t = 0; t < 12; ++t) {
        for (bool minor : {false, true}) {
            const double r = pearson(chroma, rotated(minor ? kMinorProfile : kMajorProfile, t));
            if (first || r > best) {
                best = r;
                best_tonic = t;
                best_minor = minor;
                first = false;
            }
        }
    }
    // Maps a correlation from [-1, 1] to [0, 1], so 0.8 becomes 0.9; the clamp absorbs rounding
    // just outside the range.
    return KeyEstimate{kTonics[best_tonic], std::clamp((best + 1.0) * 0.5, 0.0, 1.0), best_minor};
}

KeyEstimate estimate_key(std::span<const float> samples, std::uint32_t sample_rate) {
    return key_from_chroma(key_chroma(samples, sample_rate));
}

}  // namespace velkor::media

#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace velkor::media {

struct KeyEstimate {
    std::string tonic;        // "C", "C#", ..., "B" (sharps only)
    double confidence = 0.0;  // 0..1
    bool minor = false;
    bool operator==(const KeyEstimate&) const = default;
};

using Chroma = std::array<double, 12>;  // pitch class 0 is C

// Krumhansl-Kessler key profiles, from the tonic upwards.
inline constexpr std::array<double, 12> kMajorProfile = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09,
                                                         2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
inline constexpr std::array<double, 12> kMinorProfile = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53,
                                                         2.54, 4.75, 3.98, 2.69, 3.34, 3.17};

// Pearson correlation of two 12-value vectors; 0 when either is flat.
double pearson(const std::array<double, 12>& a, const std::array<double, 12>& b);

// Chroma of a mono signal: magnitudes of 8192-point frames (hop 4096), bins from 80 Hz to
// 4000 Hz folded to pitch classes. Zero when the signal is shorter than one frame.
Chroma key_chroma(std::span<const float> samples, std::uint32_t sample_rate);

// The best of the 24 keys for a chroma (ties go to the earlier key in the order C major,
// C minor, C# major, ...), with confidence (correlation + 1) / 2.
KeyEstimate key_from_chroma(const Chroma& chroma);

// key_from_chroma(key_chroma(samples, sample_rate)). Never fails.
KeyEstimate estimate_key(std::span<const float> samples, std::uint32_t sample_rate);

}  // namespace velkor::media

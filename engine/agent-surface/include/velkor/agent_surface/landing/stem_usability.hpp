#pragma once
// Whether a stem is usable alone: how much of it is exact silence and how
// much of its energy sits at 18 kHz and above. A decimated stand-in stem is
// mostly zeros and screeching aliases; a real separation is neither.

#include <cstddef>
#include <span>

#include <nlohmann/json.hpp>

#include "velkor/render/frame.hpp"

namespace velkor::agent_surface {

struct StemUsability {
    double zero_ratio = 0.0;          // share of sample values exactly 0.0
    double high_band_fraction = 0.0;  // share of spectral energy in bins 768..1024

    // {"highBandFraction", "zeroRatio"}.
    nlohmann::json to_json() const;

    friend bool operator==(const StemUsability&, const StemUsability&) = default;
};

namespace stem_usability {

inline constexpr std::size_t kFftSize = 2048;
inline constexpr std::size_t kHop = 1024;
inline constexpr std::size_t kFirstHighBin = 768;  // 18000 Hz at 48000 frames per second

// The number of whole 2048-sample FFT frames at hop 1024 in `frames` samples.
std::size_t fft_frame_count(std::size_t frames) noexcept;

StemUsability measure(std::span<const render::Frame2> frames);

}  // namespace stem_usability

}  // namespace velkor::agent_surface

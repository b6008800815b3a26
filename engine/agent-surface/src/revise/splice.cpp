/*
 * Blends generated audio into a copy of the source, with an equal-power fade at both edges, and
 * works out the fade length. region_crossfade_frames turns milliseconds into a frame count that
 * suits the region, and splice_region limits it again to the frames that really fit.
 */
#include "velkor/agent_surface/revise/splice.hpp"

#include <algorithm>
#include <cmath>

namespace velkor::agent_surface::revise {

std::vector<render::Frame2> splice_region(std::span<const render::Frame2> source,
                                          std::span<const render::Frame2> generated,
                                          std::uint64_t start, std::uint64_t crossfade_frames) {
    std::vector<render::Frame2> out(source.begin(), source.end());
    // Leaves the source unchanged when there is nothing to place, and keeps the subtraction below
    // from wrapping.
    if (generated.empty() || start >= source.size()) return out;
    const std::uint64_t n = std::min<std::uint64_t>(generated.size(), source.size() - start);
    // Half the length at most, so the two fades cannot overlap. With 1000 source frames, start 900
    // and 200 generated, n is 100 and a fade of 80 becomes 50.
    const std::uint64_t a = std::min(crossfade_frames, n / 2);
    if (a == 0) {
        std::copy_n(generated.begin(), n, out.begin() + static_cast<std::ptrdiff_t>(start));
        return out;
    }
    constexpr float kHalfPi = 1.5707964f;
    const auto fa = static_cast<float>(a);
    for (std::uint64_t j = 0; j < n; ++j) {
        const render::Frame2& g = generated[j];
        const render::Frame2& o = source[start + j];
        render::Frame2& dst = out[start + j];
        if (j < a) {
            // Sine and cosine gains keep the summed power constant. At j = 0 the source plays
            // alone, so the region starts without a jump.
            const float theta = std::min(static_cast<float>(j) / fa, 1.0f) * kHalfPi;
            const float s = std::sin(theta), c = std::cos(theta);
            for (int ch = 0; ch < 2; ++ch)
                dst[ch] = g[ch] * s + o[ch] * c;
        } else if (j < n - a) {
            dst = g;
        } else {
            // Mirror of the fade-in: it opens on pure generated audio and leads back to the
            // source.
            const float theta = std::min(static_cast<float>(j - (n - a)) / fa, 1.0f) * kHalfPi;
            const float s = std::sin(theta), c = std::cos(theta);
            for (int ch = 0; ch < 2; ++ch)
                dst[ch] = g[ch] * c + o[ch] * s;
        }
    }
    return out;
}

std::uint64_t crossfade_frames_for_ms(double ms) noexcept {
    // std::round rounds halves away from zero.
    const double frames =
        std::round(std::max(ms, kCrossfadeFloorMs) / 1000.0 * kCrossfadeFrameRate);
    // Written as a negation so that NaN also lands here, since casting NaN or a value of 2^64 or
    // more to an integer is undefined.
    if (!(frames < 18446744073709551615.0)) return UINT64_MAX;
    return std::max<std::uint64_t>(std::max<std::uint64_t>(static_cast<std::uint64_t>(frames), 1),
                                   kCrossfadeMinFrames);
}

// A one-frame region still yields 1, which splice_region then cuts to 0 and copies hard; an empty
// region yields 0.
std::uint64_t region_crossfade_frames(double ms, std::uint64_t region_frames) noexcept {
    const std::uint64_t c = std::min(crossfade_frames_for_ms(ms), region_frames / 2);
    return region_frames > 0 ? std::max<std::uint64_t>(c, 1) : c;
}

}  // namespace velkor::agent_surface::revise

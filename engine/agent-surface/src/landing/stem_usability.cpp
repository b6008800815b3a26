// Zero ratio and high-band energy of one stem.
#include "velkor/agent_surface/landing/stem_usability.hpp"

#include <vector>

#include "velkor/media/fft.hpp"

namespace velkor::agent_surface {

// Measures how much of a stem is exact digital silence and how much of its spectral energy lies in
// the high bins, and gives both as JSON. Silence is counted per channel sample, while the spectrum
// comes from overlapping or adjacent windows of the mono average. Empty input leaves both figures
// at their defaults.
nlohmann::json StemUsability::to_json() const {
    return {{"highBandFraction", high_band_fraction}, {"zeroRatio", zero_ratio}};
}

namespace stem_usability {

// Only full windows count: kFftSize frames give 1, kFftSize + kHop give 2, and a shorter tail is
// left out. The early return also keeps the unsigned subtraction from wrapping.
std::size_t fft_frame_count(std::size_t frames) noexcept {
    if (frames < kFftSize) return 0;
    return (frames - kFftSize) / kHop + 1;
}

StemUsability measure(std::span<const render::Frame2> frames) {
    StemUsability out;
    const std::size_t n = frames.size();
    if (n == 0) return out;

    std::size_t zeros = 0;
    for (const auto& f : frames)
        zeros += (f[0] == 0.0f ? 1 : 0) + (f[1] == 0.0f ? 1 : 0);
    out.zero_ratio = static_cast<double>(zeros) / (2.0 * static_cast<double>(n));

    const std::size_t count = fft_frame_count(n);
    if (count == 0) return out;
    std::vector<float> mono(n);
    for (std::size_t i = 0; i < n; ++i)
        mono[i] = (frames[i][0] + frames[i][1]) * 0.5f;
    media::PlannedFft fft(kFftSize);
    double total = 0.0, high = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        const auto mags = fft.magnitude(std::span<const float>(mono).subspan(k * kHop, kFftSize));
        for (std::size_t bin = 0; bin < mags.size(); ++bin) {
            const double e = static_cast<double>(mags[bin]) * static_cast<double>(mags[bin]);
            total += e;
            if (bin >= kFirstHighBin) high += e;
        }
    }
    // A fully silent stem has no energy, so the test avoids 0 / 0 and reports 0.
    out.high_band_fraction = total > 0.0 ? high / total : 0.0;
    return out;
}

}  // namespace stem_usability

}  // namespace velkor::agent_surface

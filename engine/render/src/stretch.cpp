/*
 * Changes the length of stereo audio while keeping its pitch, in one of two ways. The WSOLA form
 * overlaps windowed grains, choosing each by how well it correlates with earlier output. The other
 * form hands the audio to the Rubber Band library in offline mode. Both return the input unchanged
 * for a ratio close to 1, clamp other ratios to the same limits and aim for the length that
 * stretched_length() gives. make_stretcher() picks the form by ratio.
 */
#include "velkor/render/stretch.hpp"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velkor::render {

// A NaN or infinite ratio also counts as no stretch, so the callers' clamp never meets one.
bool stretch_is_identity(double ratio) noexcept {
    // 1.0001 as a double lies just below 1.0001, so a plain "< 0.0001" would
    // take it for unity; the tolerance keeps 1.0001 a real stretch.
    return !std::isfinite(ratio) || std::fabs(ratio - 1.0) < 0.0001 - 1e-12;
}

// Never returns 0, even for no input. Halves round away from zero: with 1.5 inside the limits, 3
// frames make 4.5 and so 5.
std::uint64_t stretched_length(std::uint64_t n, double ratio) noexcept {
    const double r = std::isfinite(ratio) ? std::clamp(ratio, kMinStretch, kMaxStretch) : 1.0;
    const double l = std::round(r * static_cast<double>(n));
    return l < 1.0 ? 1 : static_cast<std::uint64_t>(l);
}

// ---- WSOLA -------------------------------------------------------------------

std::vector<Frame2> WsolaStretcher::stretch(std::span<const Frame2> in, double ratio) {
    const std::size_t n = in.size();
    // Very short input comes back at its own length. The window can be no longer than the input,
    // and one under 4 frames would make the hop Hs zero, so the main loop would never end.
    if (stretch_is_identity(ratio) || n < 8) return {in.begin(), in.end()};
    const double r = std::clamp(ratio, kMinStretch, kMaxStretch);
    const std::size_t L = static_cast<std::size_t>(stretched_length(n, r));

    // With a full window, grains of 1024 frames are laid down every 256 output frames, so
    // neighbours share 768. At ratio 2 the read position moves 128 input frames per grain, and the
    // search reaches 128 frames to either side.
    const std::size_t W = std::min<std::size_t>(n, 1024);
    const std::size_t Hs = W / 4;
    const std::size_t O = W - Hs;
    const double Ha = std::max(static_cast<double>(Hs) / r, 1.0);
    const std::size_t R = std::max<std::size_t>(W / 8, 16);

    // The W extra frames let the last grain, which starts before L, run past the end without a
    // bounds test; they are cut off after normalizing.
    std::vector<Frame2> sum(L + W, Frame2{0.0f, 0.0f});
    std::vector<float> weight(L + W, 0.0f);
    std::vector<float> hann(W);
    for (std::size_t j = 0; j < W; ++j)
        hann[j] = static_cast<float>(
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(j) /
                                 static_cast<double>(W - 1)));

    // Mean power of the input, kept so that the output can be brought back to the same loudness at
    // the end.
    float pin = 0.0f;
    for (const Frame2& f : in)
        pin += (f[0] * f[0] + f[1] * f[1]) / 2.0f;
    pin /= static_cast<float>(n);

    std::vector<float> mono(n);
    for (std::size_t i = 0; i < n; ++i)
        mono[i] = (in[i][0] + in[i][1]) / 2.0f;
    std::vector<float> x(O);

    double a = 0.0;
    for (std::size_t k = 0, o = 0; o < L; ++k, o += Hs, a += Ha) {
        // Last start from which a whole window still fits in the input.
        const std::size_t max_start = n > W ? n - W : 0;
        const std::size_t c0 = std::min(static_cast<std::size_t>(std::round(a)), max_start);
        std::size_t c = 0;
        if (k > 0) {
            // Early grains have less output behind them: with a full window, m is 256, 512 and
            // then 768 from there on.
            const std::size_t m = std::min(O, o);
            float sxx = 0.0f;
            for (std::size_t j = 0; j < m; ++j) {
                const Frame2& s = sum[o - m + j];
                x[j] = (s[0] + s[1]) / 2.0f;
                sxx += x[j] * x[j];
            }
            const std::size_t lo = c0 > R ? c0 - R : 0;
            // Stopping at max_start also keeps the comparison inside mono, since m never exceeds
            // W.
            const std::size_t hi = std::min(c0 + R, max_start);
            float best = -3.4028235e38f;
            c = lo;
            for (std::size_t cand = lo; cand <= hi; ++cand) {
                const float* y = mono.data() + cand;
                float sxy = 0.0f, syy = 0.0f;
                for (std::size_t j = 0; j < m; ++j) {
                    sxy += x[j] * y[j];
                    syy += y[j] * y[j];
                }
                // Normalized correlation between -1 and 1, so a loud candidate does not win by
                // level alone. Silence on either side scores -1, which avoids a division by zero.
                const float score =
                    sxx > 0.0f && syy > 0.0f ? sxy / (std::sqrt(sxx) * std::sqrt(syy)) : -1.0f;
                // The strict test keeps the earliest of equal candidates.
                if (score > best) {
                    best = score;
                    c = cand;
                }
            }
        }
        for (std::size_t j = 0; j < W && c + j < n; ++j) {
            const float w = hann[j];
            sum[o + j][0] += in[c + j][0] * w;
            sum[o + j][1] += in[c + j][1] * w;
            weight[o + j] += w;
        }
    }
    // Divides out the summed windows, whose total varies near the ends. A frame with no weight
    // stays silent, as frame 0 does, because the window starts at 0.
    for (std::size_t i = 0; i < sum.size(); ++i) {
        if (weight[i] > 0.0f) {
            sum[i][0] /= weight[i];
            sum[i][1] /= weight[i];
        }
    }
    sum.resize(L);
    float pout = 0.0f;
    for (const Frame2& f : sum)
        pout += (f[0] * f[0] + f[1] * f[1]) / 2.0f;
    pout /= static_cast<float>(std::max<std::size_t>(L, 1));
    // Matches the output's mean power to the input's: powers of 0.04 in and 0.01 out give a gain
    // of 2. Silence on either side skips it, as the ratio would be useless or divide by zero.
    if (pin > 0.0f && pout > 0.0f) {
        const float g = std::sqrt(pin) / std::sqrt(pout);
        for (Frame2& f : sum) {
            f[0] *= g;
            f[1] *= g;
        }
    }
    sum.shrink_to_fit();
    return sum;
}

// ---- Rubber Band ---------------------------------------------------------------

struct RubberBandStretcher::Impl {
    // Offline mode needs the whole input studied before it is processed, hence the two passes in
    // stretch(). The channel count is fixed at two, as in Frame2.
    explicit Impl(std::uint32_t sr)
        : rb(std::max<std::uint32_t>(sr, 1), 2,
             RubberBand::RubberBandStretcher::OptionProcessOffline |
                 RubberBand::RubberBandStretcher::OptionEngineFiner) {}
    RubberBand::RubberBandStretcher rb;
};

RubberBandStretcher::RubberBandStretcher(std::uint32_t sr) : impl_(std::make_unique<Impl>(sr)) {}
RubberBandStretcher::~RubberBandStretcher() = default;

std::vector<Frame2> RubberBandStretcher::stretch(std::span<const Frame2> in, double ratio) {
    const std::size_t n = in.size();
    if (stretch_is_identity(ratio) || n == 0) return {in.begin(), in.end()};
    const double r = std::clamp(ratio, kMinStretch, kMaxStretch);
    const std::size_t L = static_cast<std::size_t>(stretched_length(n, r));
    auto& rb = impl_->rb;
    // The library object is reused between calls, so its old state is cleared first. In offline
    // mode the ratio has to be set before studying begins.
    rb.reset();
    rb.setTimeRatio(r);
    rb.setExpectedInputDuration(n);
    constexpr std::size_t kChunk = 4096;
    rb.setMaxProcessSize(kChunk);

    std::vector<float> left(kChunk), right(kChunk);
    auto load = [&](std::size_t at, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            left[i] = in[at + i][0];
            right[i] = in[at + i][1];
        }
    };
    float* chans[2] = {left.data(), right.data()};

    // First pass, analysis only. 10000 frames go in as 4096, 4096 and 1808, with the last chunk
    // marked final.
    for (std::size_t at = 0; at < n; at += kChunk) {
        const std::size_t count = std::min(kChunk, n - at);
        load(at, count);
        rb.study(chans, count, at + count >= n);
    }

    std::vector<Frame2> out;
    out.reserve(L);
    std::vector<float> ol, orr;
    auto drain = [&] {
        // available() drops to 0 when more input is needed and to -1 when all output has been
        // read; both end the loop. Frames beyond L are still retrieved, but thrown away.
        for (int avail = rb.available(); avail > 0; avail = rb.available()) {
            const auto want = static_cast<std::size_t>(avail);
            ol.resize(want);
            orr.resize(want);
            float* outs[2] = {ol.data(), orr.data()};
            const std::size_t got = rb.retrieve(outs, want);
            for (std::size_t i = 0; i < got && out.size() < L; ++i)
                out.push_back({ol[i], orr[i]});
            if (got == 0) break;
        }
    };
    for (std::size_t at = 0; at < n; at += kChunk) {
        const std::size_t count = std::min(kChunk, n - at);
        load(at, count);
        rb.process(chans, count, at + count >= n);
        drain();
    }
    drain();
    out.resize(L, Frame2{0.0f, 0.0f});  // pad with silence or keep the exact length
    return out;
}

std::unique_ptr<Stretcher> make_stretcher(double ratio, std::uint32_t sample_rate) {
    // Exactly 2.0 still goes to Rubber Band. So does NaN, which fails the comparison, and
    // stretch() then returns the input unchanged.
    if (ratio > 2.0) return std::make_unique<WsolaStretcher>();
    return std::make_unique<RubberBandStretcher>(sample_rate);
}

}  // namespace velkor::render

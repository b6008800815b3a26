#pragma once

// The converter as it was first written: one kernel interpolated per output frame, one chunk of
// input per call. Kept here as the reference that the whole-buffer converter must match.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "velkor/media/resample.hpp"

namespace velkor::media::reference {

namespace sinc_reference_detail {

constexpr double kMinRatio = 1.0 / 256.0;
constexpr double kMaxRatio = 256.0;
constexpr std::int64_t kHalf = static_cast<std::int64_t>(kSincLength / 2);  // 64

// Blackman-Harris window on u in [0, 1], squared.
inline double blackman_harris2(double u) {
    constexpr double a0 = 0.35875, a1 = 0.48829, a2 = 0.14128, a3 = 0.01168;
    const double w = 2.0 * std::numbers::pi * u;
    const double v = a0 - a1 * std::cos(w) + a2 * std::cos(2.0 * w) - a3 * std::cos(3.0 * w);
    return v * v;
}

inline double sinc(double x) {
    if (x == 0.0) return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

using v4sf = float __attribute__((vector_size(16)));

// Dot product of 128 taps; four lanes, two accumulators.
inline float dot128(const float* a, const float* b) {
    v4sf acc0 = {0, 0, 0, 0}, acc1 = {0, 0, 0, 0};
    for (std::size_t i = 0; i < kSincLength; i += 8) {
        v4sf x0, x1, y0, y1;
        std::memcpy(&x0, a + i, sizeof x0);
        std::memcpy(&x1, a + i + 4, sizeof x1);
        std::memcpy(&y0, b + i, sizeof y0);
        std::memcpy(&y1, b + i + 4, sizeof y1);
        acc0 += x0 * y0;
        acc1 += x1 * y1;
    }
    const v4sf s = acc0 + acc1;
    return (s[0] + s[1]) + (s[2] + s[3]);
}

}  // namespace sinc_reference_detail

using namespace sinc_reference_detail;

class SincResampler {
  public:
    // ratio = target rate / source rate. Fails with a reason text for a ratio that is not finite
    // or lies outside [1/256, 256].
    static std::expected<SincResampler, std::string> create(double ratio, std::size_t channels,
                                                            std::size_t chunk_frames);

    // Output delay in output frames: floor(sinc length * ratio / 2). Output frame m lies at
    // input position (m - delay) / ratio.
    std::size_t delay() const { return delay_; }

    // Feeds one chunk: `frames` input frames per channel (at most the chunk size; the rest of
    // the chunk is silence, so an empty call runs on silence) and appends every output frame
    // whose filter window is now complete to `out` (one list per channel).
    std::expected<void, std::string> process(std::span<const float* const> in, std::size_t frames,
                                             std::span<std::vector<float>> out);

    const std::vector<float>& table_row(std::size_t phase) const { return table_[phase]; }

  private:
    SincResampler() = default;
    double ratio_ = 1.0;
    std::size_t delay_ = 0;
    std::size_t channels_ = 0;
    std::size_t chunk_ = 0;
    std::vector<std::vector<float>> table_;    // kSincOversampling + 1 rows of kSincLength taps
    std::vector<std::vector<float>> history_;  // per channel, input from history_start_ on
    std::int64_t history_start_ = 0;
    std::int64_t received_ = 0;  // input frames taken so far, padding included
    std::int64_t next_out_ = 0;
    std::vector<float> kernel_;
};

inline std::expected<SincResampler, std::string> SincResampler::create(double ratio,
                                                                       std::size_t channels,
                                                                       std::size_t chunk_frames) {
    if (!std::isfinite(ratio) || ratio < kMinRatio || ratio > kMaxRatio)
        return std::unexpected("conversion ratio " + std::to_string(ratio) +
                               " outside 1/256 to 256");
    if (channels == 0) return std::unexpected(std::string("no channels"));
    if (chunk_frames == 0) return std::unexpected(std::string("chunk size 0"));

    SincResampler r;
    r.ratio_ = ratio;
    r.delay_ = static_cast<std::size_t>(double(kSincLength) * ratio / 2.0);
    r.channels_ = channels;
    r.chunk_ = chunk_frames;

    // One row of taps per table phase; row p is the kernel for an output lying p / 256 of an
    // input frame after tap 63. Each row sums to 1, so every phase passes DC unchanged.
    const double cutoff = kSincCutoff * std::min(1.0, ratio);
    r.table_.assign(kSincOversampling + 1, std::vector<float>(kSincLength));
    for (std::size_t p = 0; p <= kSincOversampling; ++p) {
        std::vector<double> row(kSincLength);
        double sum = 0.0;
        for (std::size_t k = 0; k < kSincLength; ++k) {
            const double t = double(p) / double(kSincOversampling) + double(kHalf - 1) - double(k);
            const double u = (t + double(kHalf)) / double(kSincLength);
            row[k] = cutoff * sinc(cutoff * t) * blackman_harris2(u);
            sum += row[k];
        }
        for (std::size_t k = 0; k < kSincLength; ++k)
            r.table_[p][k] = float(row[k] / sum);
    }

    // Input before the first frame is silence.
    r.history_start_ = -static_cast<std::int64_t>(kSincLength);
    r.history_.assign(channels, std::vector<float>(kSincLength, 0.0f));
    r.kernel_.assign(kSincLength, 0.0f);
    return r;
}

inline std::expected<void, std::string> SincResampler::process(std::span<const float* const> in,
                                                               std::size_t frames,
                                                               std::span<std::vector<float>> out) {
    if (in.size() != channels_ || out.size() != channels_)
        return std::unexpected("expected " + std::to_string(channels_) + " channels");
    if (frames > chunk_)
        return std::unexpected("chunk of " + std::to_string(frames) + " frames exceeds " +
                               std::to_string(chunk_));

    for (std::size_t ch = 0; ch < channels_; ++ch) {
        auto& h = history_[ch];
        if (frames > 0) h.insert(h.end(), in[ch], in[ch] + frames);
        h.resize(h.size() + (chunk_ - frames), 0.0f);
    }
    received_ += static_cast<std::int64_t>(chunk_);

    const auto delay = static_cast<std::int64_t>(delay_);
    for (;;) {
        const double x = double(next_out_ - delay) / ratio_;
        const double fl = std::floor(x);
        const auto i0 = static_cast<std::int64_t>(fl);
        if (i0 + kHalf >= received_) break;
        const double phase = (x - fl) * double(kSincOversampling);
        const auto p0 = std::min(static_cast<std::size_t>(phase), kSincOversampling - 1);
        const auto pf = static_cast<float>(phase - double(p0));
        const float* r0 = table_[p0].data();
        const float* r1 = table_[p0 + 1].data();
        for (std::size_t k = 0; k < kSincLength; ++k)
            kernel_[k] = r0[k] + pf * (r1[k] - r0[k]);
        const auto offset = static_cast<std::size_t>(i0 - (kHalf - 1) - history_start_);
        for (std::size_t ch = 0; ch < channels_; ++ch)
            out[ch].push_back(dot128(history_[ch].data() + offset, kernel_.data()));
        ++next_out_;
    }

    // Keep only the input that later outputs still reach.
    const double x_next = double(next_out_ - delay) / ratio_;
    const std::int64_t keep_from = static_cast<std::int64_t>(std::floor(x_next)) - (kHalf - 1);
    if (keep_from > history_start_) {
        const auto drop = static_cast<std::size_t>(keep_from - history_start_);
        for (auto& h : history_)
            h.erase(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(drop));
        history_start_ = keep_from;
    }
    return {};
}

inline std::expected<StereoFrames, MediaError> reference_resample(
    std::span<const StereoFrame> frames, std::uint32_t source_rate, std::uint32_t target_rate) {
    if (frames.empty()) return StereoFrames{};
    if (source_rate == 0 || target_rate == 0)
        return std::unexpected(MediaError::resampler_init("sample rate must be above 0"));

    const double ratio = double(target_rate) / double(source_rate);
    auto conv = SincResampler::create(ratio, 2, kResampleChunk);
    if (!conv) return std::unexpected(MediaError::resampler_init(conv.error()));

    const std::size_t n = frames.size();
    const std::size_t e = velkor::media::resampled_length(n, source_rate, target_rate);
    const std::size_t d = conv->delay();

    std::vector<float> left(n), right(n);
    for (std::size_t i = 0; i < n; ++i) {
        left[i] = frames[i][0];
        right[i] = frames[i][1];
    }
    std::vector<float> out_store[2];
    for (auto& o : out_store)
        o.reserve(e + d + kResampleChunk);
    std::span<std::vector<float>> out(out_store, 2);

    std::size_t pos = 0;
    while (n - pos >= kResampleChunk) {
        const float* in[2] = {left.data() + pos, right.data() + pos};
        if (auto r = conv->process(in, kResampleChunk, out); !r)
            return std::unexpected(MediaError::resample(r.error()));
        pos += kResampleChunk;
    }
    if (pos < n) {
        const float* in[2] = {left.data() + pos, right.data() + pos};
        if (auto r = conv->process(in, n - pos, out); !r)
            return std::unexpected(MediaError::resample_tail(r.error()));
    }
    while (out_store[0].size() < e + d) {
        const std::size_t before = out_store[0].size();
        const float* in[2] = {nullptr, nullptr};
        if (auto r = conv->process(in, 0, out); !r)
            return std::unexpected(MediaError::resample_flush(r.error()));
        if (out_store[0].size() == before) break;
    }

    StereoFrames result;
    result.reserve(e);
    const std::size_t produced = out_store[0].size();
    for (std::size_t i = d; i < std::min(produced, e + d); ++i)
        result.push_back({out_store[0][i], out_store[1][i]});
    result.resize(e, StereoFrame{0.0f, 0.0f});
    return result;
}

}  // namespace velkor::media::reference

#pragma once

// The windowed-sinc converter behind resample_stereo_sinc: fixed input chunks, variable output.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace velkor::media::detail {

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
    std::vector<std::vector<float>> table_;  // kSincOversampling + 1 rows of kSincLength taps
    std::vector<std::vector<float>> history_;  // per channel, input from history_start_ on
    std::int64_t history_start_ = 0;
    std::int64_t received_ = 0;  // input frames taken so far, padding included
    std::int64_t next_out_ = 0;
    std::vector<float> kernel_;
};

}  // namespace velkor::media::detail

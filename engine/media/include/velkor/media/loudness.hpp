#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>

#include "velkor/media/audio.hpp"
#include "velkor/media/error.hpp"

namespace velkor::media {

struct LoudnessMeasurement {
    double integrated_lufs = 0.0;  // -infinity when nothing rises above the absolute gate
    double true_peak_dbtp = 0.0;   // floored at -240 dBTP
};

// EBU R128 integrated loudness and true peak of stereo frames. Errors are of the Loudness case,
// the meter's own message as their detail.
std::expected<LoudnessMeasurement, MediaError> measure_loudness(std::span<const StereoFrame> frames,
                                                                std::uint32_t sample_rate);

// The integrated loudness alone, the same value measure_loudness gives, without the cost of the
// true-peak meter.
std::expected<double, MediaError> measure_integrated_loudness(std::span<const StereoFrame> frames,
                                                              std::uint32_t sample_rate);

// The integrated loudness of frames handed over piece by piece, as they are decoded: the value
// measure_integrated_loudness gives for all of them at once, bit for bit. The meter is fed in
// whole tenths of a second (its block step), so that its filters meet the same runs of frames
// however the pieces are cut; up to a tenth of a second is held between pieces.
class LoudnessStream {
  public:
    LoudnessStream(const LoudnessStream&) = delete;
    LoudnessStream& operator=(const LoudnessStream&) = delete;
    LoudnessStream(LoudnessStream&&) noexcept;
    LoudnessStream& operator=(LoudnessStream&&) noexcept;
    ~LoudnessStream();

    // Errors as measure_integrated_loudness's.
    static std::expected<LoudnessStream, MediaError> open(std::uint32_t sample_rate);

    std::expected<void, MediaError> add(std::span<const StereoFrame> frames);
    // The integrated loudness of every frame added. Once only.
    std::expected<double, MediaError> finish();

  private:
    struct State;
    explicit LoudnessStream(std::unique_ptr<State> state) noexcept;
    std::unique_ptr<State> state_;
};

// 20 log10 of a linear peak, with the linear value floored at 1e-12 (so -240 dB at most down).
double peak_to_db(double linear);

}  // namespace velkor::media

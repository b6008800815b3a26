#include "velkor/media/loudness.hpp"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace velkor::media {
namespace {

std::string meter_error_text(int code) {
    switch (code) {
        case EBUR128_ERROR_NOMEM:
            return "out of memory";
        case EBUR128_ERROR_INVALID_MODE:
            return "invalid mode";
        case EBUR128_ERROR_INVALID_CHANNEL_INDEX:
            return "invalid channel index";
        case EBUR128_ERROR_NO_CHANGE:
            return "no change";
        default:
            return "meter error " + std::to_string(code);
    }
}

struct MeterDeleter {
    void operator()(ebur128_state* st) const { ebur128_destroy(&st); }
};

}  // namespace

double peak_to_db(double linear) {
    return 20.0 * std::log10(std::max(linear, 1e-12));
}

namespace {

using Meter = std::unique_ptr<ebur128_state, MeterDeleter>;

// A stereo meter of `mode` that has taken every frame.
std::expected<Meter, MediaError> metered(std::span<const StereoFrame> frames,
                                         std::uint32_t sample_rate, int mode) {
    Meter meter(ebur128_init(2, sample_rate, mode));
    if (!meter)
        return std::unexpected(MediaError::loudness("cannot create a stereo meter at " +
                                                    std::to_string(sample_rate) + " Hz"));
    if (!frames.empty()) {
        // StereoFrame is two packed floats, so the frames already are the interleaved list.
        static_assert(sizeof(StereoFrame) == 2 * sizeof(float));
        const int r = ebur128_add_frames_float(meter.get(), frames.data()->data(), frames.size());
        if (r != EBUR128_SUCCESS) return std::unexpected(MediaError::loudness(meter_error_text(r)));
    }
    return meter;
}

std::expected<double, MediaError> integrated(ebur128_state* meter) {
    double value = 0.0;
    if (int r = ebur128_loudness_global(meter, &value); r != EBUR128_SUCCESS)
        return std::unexpected(MediaError::loudness(meter_error_text(r)));
    return value;
}

}  // namespace

std::expected<LoudnessMeasurement, MediaError> measure_loudness(std::span<const StereoFrame> frames,
                                                                std::uint32_t sample_rate) {
    auto meter = metered(frames, sample_rate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    if (!meter) return std::unexpected(std::move(meter.error()));
    auto lufs = integrated(meter->get());
    if (!lufs) return std::unexpected(std::move(lufs.error()));
    double peak_l = 0.0, peak_r = 0.0;
    if (int r = ebur128_true_peak(meter->get(), 0, &peak_l); r != EBUR128_SUCCESS)
        return std::unexpected(MediaError::loudness(meter_error_text(r)));
    if (int r = ebur128_true_peak(meter->get(), 1, &peak_r); r != EBUR128_SUCCESS)
        return std::unexpected(MediaError::loudness(meter_error_text(r)));
    return LoudnessMeasurement{*lufs, peak_to_db(std::max(peak_l, peak_r))};
}

std::expected<double, MediaError> measure_integrated_loudness(std::span<const StereoFrame> frames,
                                                              std::uint32_t sample_rate) {
    // The gating blocks come from the same K-weighted energies whether or not peaks are kept.
    auto meter = metered(frames, sample_rate, EBUR128_MODE_I);
    if (!meter) return std::unexpected(std::move(meter.error()));
    return integrated(meter->get());
}

}  // namespace velkor::media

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

int add_to_meter(ebur128_state* meter, std::span<const StereoFrame> frames) {
    // StereoFrame is two packed floats, so the frames already are the interleaved list.
    static_assert(sizeof(StereoFrame) == 2 * sizeof(float));
    return ebur128_add_frames_float(meter, frames.data()->data(), frames.size());
}

// A stereo meter of `mode` that has taken every frame.
std::expected<Meter, MediaError> metered(std::span<const StereoFrame> frames,
                                         std::uint32_t sample_rate, int mode) {
    Meter meter(ebur128_init(2, sample_rate, mode));
    if (!meter)
        return std::unexpected(MediaError::loudness("cannot create a stereo meter at " +
                                                    std::to_string(sample_rate) + " Hz"));
    if (!frames.empty()) {
        const int r = add_to_meter(meter.get(), frames);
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

// The meter filters each run it is given to its end, and clears the filters' denormal states
// there; its own runs end at every tenth of a second from the fourth on. Fed only up to such
// ends, every run it filters is one it filters when given all the frames at once.
struct LoudnessStream::State {
    Meter meter;
    std::size_t step = 0;   // frames in a tenth of a second
    std::uint64_t fed = 0;  // frames the meter has taken, always at one of its run ends
    StereoFrames held;      // the frames after `fed`, short of the next run end
    bool finished = false;

    // The first run end after `fed`.
    std::uint64_t next_end() const noexcept {
        return std::max<std::uint64_t>(4 * step, (fed / step + 1) * step);
    }
};

LoudnessStream::LoudnessStream(std::unique_ptr<State> state) noexcept : state_(std::move(state)) {}
LoudnessStream::LoudnessStream(LoudnessStream&&) noexcept = default;
LoudnessStream& LoudnessStream::operator=(LoudnessStream&&) noexcept = default;
LoudnessStream::~LoudnessStream() = default;

std::expected<LoudnessStream, MediaError> LoudnessStream::open(std::uint32_t sample_rate) {
    auto meter = metered({}, sample_rate, EBUR128_MODE_I);
    if (!meter) return std::unexpected(std::move(meter.error()));
    auto state = std::make_unique<State>();
    state->meter = std::move(*meter);
    // The meter's own step: (rate + 5) / 10 frames.
    state->step = std::max<std::size_t>((std::size_t{sample_rate} + 5) / 10, 1);
    state->held.reserve(4 * state->step);
    return LoudnessStream(std::move(state));
}

std::expected<void, MediaError> LoudnessStream::add(std::span<const StereoFrame> frames) {
    State& s = *state_;
    auto feed = [&](std::span<const StereoFrame> run) -> std::expected<void, MediaError> {
        if (run.empty()) return {};
        if (const int r = add_to_meter(s.meter.get(), run); r != EBUR128_SUCCESS)
            return std::unexpected(MediaError::loudness(meter_error_text(r)));
        s.fed += run.size();
        return {};
    };
    // Complete the held run first; it goes to the meter only when it reaches a run end.
    const std::uint64_t first_end = s.next_end();
    const std::uint64_t short_of = first_end - s.fed - s.held.size();
    if (frames.size() < short_of) {
        s.held.insert(s.held.end(), frames.begin(), frames.end());
        return {};
    }
    if (!s.held.empty()) {
        s.held.insert(s.held.end(), frames.begin(), frames.begin() + short_of);
        frames = frames.subspan(short_of);
        if (auto ok = feed(s.held); !ok) return ok;
        s.held.clear();
    }
    // From a run end, every whole tenth at once; the rest is held.
    const std::size_t whole = frames.size() / s.step * s.step;
    if (auto ok = feed(frames.first(whole)); !ok) return ok;
    s.held.assign(frames.begin() + whole, frames.end());
    return {};
}

std::expected<double, MediaError> LoudnessStream::finish() {
    State& s = *state_;
    if (s.finished) return std::unexpected(MediaError::loudness("the measurement has ended"));
    s.finished = true;
    if (!s.held.empty()) {
        if (const int r = add_to_meter(s.meter.get(), s.held); r != EBUR128_SUCCESS)
            return std::unexpected(MediaError::loudness(meter_error_text(r)));
        s.held.clear();
    }
    return integrated(s.meter.get());
}

}  // namespace velkor::media
